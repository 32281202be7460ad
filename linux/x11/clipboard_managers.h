// Tells the X clients that read our offers by their role: the compositor's
// X window manager, which relays the pastes of native Wayland programs
// under XWayland, and clipboard managers, which copy every new owner.
#pragma once

#include "clip/paste_rule.h"

#include <cstdint>
#include <map>
#include <string>
#include <xcb/res.h>
#include <xcb/xcb.h>

namespace morunata {

struct Reader {
    std::uint32_t client = 0; // the base of its resource ids
    // 0 when unknown (a remote client, one newer than the offer); from the
    // moment of the offer, so possibly an older client's.
    std::uint32_t pid = 0;
    ReaderKind kind = ReaderKind::Other;
};

class ClipboardManagers {
public:
    explicit ClipboardManagers(xcb_connection_t* connection);

    // A new offer: asks, without waiting, who holds the window manager's and
    // the clipboard manager's selections and which process each client is,
    // so that the reads of this offer are told apart with no round trip.
    void Refresh();
    // Takes the answers to Refresh() in, and the process names of the clients
    // not met before, so that Identify() needs neither; waits only for
    // answers not here yet (once Qt has taken the clipboard, with its own
    // round trip, they all are).
    void Collect();

    Reader Identify(std::uint32_t window);

    // The process of the client that made window, asked now (a round trip):
    // the answers of Refresh() name the clients of the moment of the offer.
    std::uint32_t ProcessOf(std::uint32_t window) const;

    // Whether a program name (process name or WM_CLASS) is a known manager.
    static bool IsManagerName(const std::string& name);

private:
    std::uint32_t ClientBase(std::uint32_t window) const { return window & ~FResourceMask; }
    bool IsManagerProcess(std::uint32_t pid);
    bool ClientWindowsNameManager(std::uint32_t window) const;
    std::string ClassOf(std::uint32_t window) const;

    xcb_connection_t* FConnection;
    std::uint32_t FResourceMask = 0;
    std::uint32_t FManagerSelection = 0;
    std::uint32_t FWmSelection = 0;
    bool FHasXRes = false;

    // The answers for the current offer, asked for by Refresh().
    bool FAsked = false;
    xcb_get_selection_owner_cookie_t FWmCookie {};
    xcb_get_selection_owner_cookie_t FManagerCookie {};
    xcb_res_query_client_ids_cookie_t FPidsCookie {};
    std::uint32_t FRelayClient = 0;
    std::uint32_t FManagerClient = 0;
    std::map<std::uint32_t, std::uint32_t> FPids; // client base -> pid
    // Once per process: whether its name is a known manager's.
    std::map<std::uint32_t, bool> FManagerPids;
};

} // namespace morunata
