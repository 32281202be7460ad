/*
 * Takes an unset or empty WAYLAND_DISPLAY as an X11 session; otherwise tries the native clipboard
 * inside a wrapper that can still switch to X11 later.
 */
#include "app/session_clipboard.h"

#include "app/failover_clipboard.h"
#include "wayland/wayland_clipboard.h"
#include "x11/x11_clipboard.h"

#include <cstdio>
#include <cstdlib>
#include <string>

std::unique_ptr<morunata::ClipboardSystem> CreateSessionClipboard()
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland && *wayland) {
        auto failover = std::make_unique<FailoverClipboard>([] { return CreateX11ClipboardSystem(); });
        std::string whyNot;
        // The raw pointer stays good after the return: moving a unique_ptr leaves its object in
        // place.
        if (std::unique_ptr<morunata::ClipboardSystem> native
            = CreateWaylandClipboardSystem(whyNot, [to = failover.get()](const std::string& why) { to->Lost(why); })) {
            failover->Use(std::move(native));
            return failover;
        }
        std::fprintf(stderr, "morunata: %s on %s; the clipboard goes through XWayland.\n", whyNot.c_str(), wayland);
    }
    return CreateX11ClipboardSystem();
}
