/*
 * Tells what kind of client a window belongs to: the window manager that relays pastes, a
 * clipboard manager, or neither. Refresh sends its questions without waiting; Collect takes the
 * answers once, at the next Identify or Refresh, and keeps them as the state that Identify judges
 * by. Clients that own neither selection are judged by the process name behind their X-Resource
 * PID, or by their window classes when the server cannot give PIDs. ProcessOf stands apart and
 * asks the server directly.
 */
#include "x11/clipboard_managers.h"

#include "x11/xcb_connection.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

namespace morunata {

namespace {

std::string Lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return s;
}

} // namespace

ClipboardManagers::ClipboardManagers(xcb_connection_t* connection)
    : FConnection(connection)
{
    if (!FConnection)
        return;
    // The mask covers the id bits a client picks for itself. With 0x1fffff, windows 0x2400007 and
    // 0x2400010 both belong to the client with base 0x2400000.
    FResourceMask = xcb_get_setup(FConnection)->resource_id_mask;
    // XWayland has one screen.
    std::vector<xcb_atom_t> atoms = InternAtoms(FConnection, { "CLIPBOARD_MANAGER", "WM_S0" });
    FManagerSelection = atoms[0];
    FWmSelection = atoms[1];
    // No reply, as when the server lacks X-Resource, leaves FHasXRes false, and Identify then
    // falls back on window classes.
    XcbReply<xcb_res_query_version_reply_t> version(
        xcb_res_query_version_reply(FConnection, xcb_res_query_version(FConnection, 1, 2), nullptr));
    // Client ids (and with them the PID) came with version 1.2.
    FHasXRes = version && (version->server_major > 1 || (version->server_major == 1 && version->server_minor >= 2));
}

bool ClipboardManagers::IsManagerName(const std::string& name)
{
    // Process names are cut to 15 bytes by the kernel.
    static const char* const kKnown[] = {
        "copyq",
        "klipper",
        "parcellite",
        "clipit",
        "diodon",
        "xfce4-clipman",
        "gpaste-daemon",
        "clipman",
        "glipper",
        "qlipper",
        "greenclip",
        "clipmenud",
        "xclipboard",
        "clipcatd",
    };
    // Case is dropped because window classes are tested here as well as process names: "CopyQ"
    // becomes "copyq" and matches. The whole name has to match, so "copyq-helper" does not.
    std::string lower = Lower(name);
    for (const char* known : kKnown) {
        std::string k = known;
        if (lower == k || (lower.size() == 15 && k.compare(0, 15, lower) == 0))
            return true;
    }
    return false;
}

void ClipboardManagers::Refresh()
{
    if (!FConnection)
        return;
    // Replies still outstanding from the Refresh before are taken first; overwriting their cookies
    // would leave them unclaimed in xcb.
    Collect();
    if (FWmSelection)
        FWmCookie = xcb_get_selection_owner(FConnection, FWmSelection);
    if (FManagerSelection)
        FManagerCookie = xcb_get_selection_owner(FConnection, FManagerSelection);
    if (FHasXRes) {
        // Client None asks for every client.
        xcb_res_client_id_spec_t all { XCB_NONE, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID };
        FPidsCookie = xcb_res_query_client_ids(FConnection, 1, &all);
    }
    // Sent now, the requests can be answered while the program does other work, so a later Collect
    // has less to wait for.
    xcb_flush(FConnection);
    FAsked = true;
}

void ClipboardManagers::Collect()
{
    if (!FAsked)
        return;
    // A cookie yields its reply once, so further calls return at once and Identify works from the
    // stored answers until the next Refresh. Those are cleared first: a request that fails leaves
    // no stale owner or PID behind.
    FAsked = false;
    FRelayClient = FManagerClient = 0;
    FPids.clear();
    if (FWmSelection) {
        XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(FConnection, FWmCookie, nullptr));
        if (owner && owner->owner != XCB_NONE)
            FRelayClient = ClientBase(owner->owner);
    }
    if (FManagerSelection) {
        XcbReply<xcb_get_selection_owner_reply_t> owner(
            xcb_get_selection_owner_reply(FConnection, FManagerCookie, nullptr));
        if (owner && owner->owner != XCB_NONE)
            FManagerClient = ClientBase(owner->owner);
    }
    if (!FHasXRes)
        return;
    XcbReply<xcb_res_query_client_ids_reply_t> ids(xcb_res_query_client_ids_reply(FConnection, FPidsCookie, nullptr));
    if (!ids)
        return;
    for (auto it = xcb_res_query_client_ids_ids_iterator(ids.get()); it.rem; xcb_res_client_id_value_next(&it)) {
        // Each value begins with the id it answers.
        xcb_res_client_id_spec_t answered;
        std::memcpy(&answered, it.data, sizeof answered);
        // The length is in bytes and a PID takes four; a shorter value has none to read.
        if (!(answered.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) || it.data->length < 4)
            continue;
        FPids[ClientBase(answered.client)] = *xcb_res_client_id_value_value(it.data);
    }
    // Called for its cache: the names are read from /proc here, so that Identify finds them in
    // FManagerPids.
    for (const auto& client : FPids)
        IsManagerProcess(client.second);
}

Reader ClipboardManagers::Identify(std::uint32_t window)
{
    Reader reader;
    if (!FConnection || window == 0)
        return reader;
    Collect();
    reader.client = ClientBase(window);
    auto pid = FPids.find(reader.client);
    if (pid != FPids.end())
        reader.pid = pid->second;
    // Under XWayland the compositor's window manager may own
    // CLIPBOARD_MANAGER too; the pastes it relays come first.
    if (FRelayClient && reader.client == FRelayClient)
        reader.kind = ReaderKind::Relay;
    else if (FManagerClient && reader.client == FManagerClient)
        reader.kind = ReaderKind::Manager;
    else if (reader.pid ? IsManagerProcess(reader.pid) : (!FHasXRes && ClientWindowsNameManager(window)))
        reader.kind = ReaderKind::Manager;
    return reader;
}

// Waits for a round trip of its own and leaves the state of Refresh and Collect alone, so it can
// also answer for a client that connected since. Zero means unknown.
std::uint32_t ClipboardManagers::ProcessOf(std::uint32_t window) const
{
    if (!FConnection || !FHasXRes)
        return 0;
    xcb_res_client_id_spec_t wanted { window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID };
    XcbReply<xcb_res_query_client_ids_reply_t> reply(
        xcb_res_query_client_ids_reply(FConnection, xcb_res_query_client_ids(FConnection, 1, &wanted), nullptr));
    if (!reply)
        return 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem; xcb_res_client_id_value_next(&it)) {
        xcb_res_client_id_spec_t answered;
        std::memcpy(&answered, it.data, sizeof answered);
        if ((answered.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) && it.data->length >= 4)
            return *xcb_res_client_id_value_value(it.data);
    }
    return 0;
}

bool ClipboardManagers::IsManagerProcess(std::uint32_t pid)
{
    auto known = FManagerPids.find(pid);
    if (known != FManagerPids.end())
        return known->second;
    // A client of another machine or PID namespace has no name here.
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    // A file that cannot be opened or read counts as no manager, and that answer is cached too.
    bool manager = std::getline(comm, name) && IsManagerName(name);
    // A process id is reused only after its process ended; keep the cache
    // from growing without end all the same.
    if (FManagerPids.size() > 4096)
        FManagerPids.clear();
    // The map reaches 4097 entries at most: the next unknown PID empties it and becomes its single
    // entry.
    FManagerPids[pid] = manager;
    return manager;
}

std::string ClipboardManagers::ClassOf(std::uint32_t window) const
{
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        FConnection, xcb_get_property(FConnection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
    if (!reply)
        return {};
    const char* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
    int length = xcb_get_property_value_length(reply.get());
    // WM_CLASS holds instance and class, each NUL-terminated; the class counts.
    std::string both(value, static_cast<std::size_t>(std::max(length, 0)));
    // With "a", NUL, "B", NUL the split is at 1, the rest is "B" and a NUL, and "B" is returned.
    // With "a" and one NUL the rest is empty, so the instance "a" is returned.
    std::size_t split = both.find('\0');
    if (split == std::string::npos)
        return both;
    std::string cls = both.substr(split + 1);
    if (!cls.empty() && cls.back() == '\0')
        cls.pop_back();
    return cls.empty() ? both.substr(0, split) : cls;
}

bool ClipboardManagers::ClientWindowsNameManager(std::uint32_t window) const
{
    // Without the client's PID: the WM_CLASS of its windows (the reading
    // window itself is often bare, its top-level windows are not).
    if (IsManagerName(ClassOf(window)))
        return true;
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
    XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, root), nullptr));
    if (!tree)
        return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i) {
        // The client test comes before ClassOf, which waits for a reply, so windows of other
        // clients cost no round trip. The window itself was tested above.
        if (children[i] != window && ClientBase(children[i]) == ClientBase(window)
            && IsManagerName(ClassOf(children[i])))
            return true;
    }
    return false;
}

} // namespace morunata
