/*
 * Decides whether an X window belongs to a clipboard manager by asking the X server anew on every
 * call. The constructor first gathers what those queries need: the resource id mask, the manager
 * selection's atom and whether the server can report PIDs. IsManager then tries selection
 * ownership, the process name and, only when no process name was found, the window classes. Each
 * request waits for its reply at once, so one check can block for several round trips.
 */
#include "clipboard_managers.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <xcb/res.h>
#include <xcb/xcb.h>

namespace morunata {

namespace {

// xcb allocates replies with malloc and leaves them to the caller, so they need free rather than
// delete.
struct FreeReply {
    void operator()(void* p) const { std::free(p); }
};
template <class T> using Reply = std::unique_ptr<T, FreeReply>;

std::uint32_t Intern(xcb_connection_t* c, const char* name)
{
    // The 0 is only_if_exists: the atom is created when nobody has used the name yet, so a manager
    // that starts later is still found under it.
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : 0;
}

std::string Lower(std::string s)
{
    // tolower is undefined for negative values, hence the unsigned char for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return s;
}

} // namespace

ClipboardManagers::ClipboardManagers(xcb_connection_t* connection)
    : FConnection(connection)
{
    if (!FConnection)
        return;
    // The mask covers the id bits a client picks itself; the rest tell clients apart. With mask
    // 0x1fffff, window 0x2400007 has the base 0x2400000, as has every other window of that client.
    FResourceMask = xcb_get_setup(FConnection)->resource_id_mask;
    FManagerSelection = Intern(FConnection, "CLIPBOARD_MANAGER");
    FWmClass = XCB_ATOM_WM_CLASS;
    Reply<xcb_res_query_version_reply_t> version(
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
    std::string lower = Lower(name);
    for (const char* known : kKnown) {
        std::string k = known;
        if (lower == k || (lower.size() == 15 && k.compare(0, 15, lower) == 0))
            return true;
    }
    return false;
}

bool ClipboardManagers::IsManager(std::uint32_t window) const
{
    if (!FConnection || window == 0)
        return false;
    if (OwnsManagerSelection(window))
        return true;
    std::string process = ProcessName(window);
    // A process name settles the matter either way; the window classes are not asked after a "no".
    if (!process.empty())
        return IsManagerName(process);
    return ClientWindowsNameManager(window);
}

bool ClipboardManagers::OwnsManagerSelection(std::uint32_t window) const
{
    if (!FManagerSelection)
        return false;
    Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(FConnection, xcb_get_selection_owner(FConnection, FManagerSelection), nullptr));
    // The owner is often another window of the same client than the one reading, so the bases are
    // compared, not the windows.
    return reply && reply->owner != XCB_NONE && ClientBase(reply->owner) == ClientBase(window);
}

std::string ClipboardManagers::ProcessName(std::uint32_t window) const
{
    if (!FHasXRes)
        return {};
    // Any resource id of a client identifies it here, so the window itself will do.
    xcb_res_client_id_spec_t wanted { window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID };
    Reply<xcb_res_query_client_ids_reply_t> reply(
        xcb_res_query_client_ids_reply(FConnection, xcb_res_query_client_ids(FConnection, 1, &wanted), nullptr));
    if (!reply)
        return {};
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem; xcb_res_client_id_value_next(&it)) {
        // Each value begins with the id it answers.
        xcb_res_client_id_spec_t answered;
        std::memcpy(&answered, it.data, sizeof answered);
        if (!(answered.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) || it.data->length < 4)
            continue;
        std::uint32_t pid = *xcb_res_client_id_value_value(it.data);
        // A client of another machine or PID namespace has no name here.
        std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        if (std::getline(comm, name))
            return name;
    }
    return {};
}

std::string ClipboardManagers::ClassOf(std::uint32_t window) const
{
    // The length counts 4-byte units: at most 1024 bytes are read.
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        FConnection, xcb_get_property(FConnection, 0, window, FWmClass, XCB_ATOM_STRING, 0, 256), nullptr));
    if (!reply)
        return {};
    const char* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
    int length = xcb_get_property_value_length(reply.get());
    // WM_CLASS holds instance and class, each NUL-terminated; the class counts.
    std::string both(value, static_cast<std::size_t>(std::max(length, 0)));
    // For "copyq\0CopyQ\0" the split is at 5, and the rest loses its final NUL to give "CopyQ". An
    // empty class falls back to the instance.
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
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(FConnection, xcb_query_tree(FConnection, root), nullptr));
    if (!tree)
        return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    int count = xcb_query_tree_children_length(tree.get());
    for (int i = 0; i < count; ++i) {
        // The base test needs no round trip, so it comes before ClassOf, which costs one per
        // window. The window itself was checked above.
        if (children[i] != window && ClientBase(children[i]) == ClientBase(window)
            && IsManagerName(ClassOf(children[i])))
            return true;
    }
    return false;
}

} // namespace morunata
