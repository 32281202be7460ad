// Recognises the X clients that read every new clipboard owner at once
// (clipboard managers and history tools), so that their reads are not taken
// for pastes.
#pragma once

#include <cstdint>
#include <string>

struct xcb_connection_t;

namespace morunata {

class ClipboardManagers {
public:
    explicit ClipboardManagers(xcb_connection_t* connection);

    // Whether the client that made window is a clipboard manager: it owns
    // the CLIPBOARD_MANAGER selection, or its program is a known one.
    bool IsManager(std::uint32_t window) const;

    // Whether a program name (process name or WM_CLASS) is a known manager.
    static bool IsManagerName(const std::string& name);

private:
    std::uint32_t ClientBase(std::uint32_t window) const { return window & ~FResourceMask; }
    bool OwnsManagerSelection(std::uint32_t window) const;
    std::string ProcessName(std::uint32_t window) const;
    bool ClientWindowsNameManager(std::uint32_t window) const;
    std::string ClassOf(std::uint32_t window) const;

    xcb_connection_t* FConnection;
    std::uint32_t FResourceMask = 0;
    std::uint32_t FManagerSelection = 0;
    std::uint32_t FWmClass = 0;
    bool FHasXRes = false;
};

} // namespace morunata
