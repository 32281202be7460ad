// The floor of the X11 paste figure beside the program: a Qt program whose
// window thread owns CLIPBOARD on an X connection of its own and reads it
// itself, answering UTF8_STRING with the text it was given at once. Prints
// "ready" once it owns the clipboard.
//
//   x11_direct_owner TEXT
#include <QGuiApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <xcb/xcb.h>

namespace {

xcb_atom_t Intern(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t { XCB_NONE };
    std::free(r);
    return atom;
}

// The text, or a refusal (no property) for any other target.
void Answer(xcb_connection_t* c, const xcb_selection_request_event_t& request, xcb_atom_t utf8, const std::string& text)
{
    xcb_atom_t property = request.property != XCB_NONE ? request.property : request.target;
    if (request.target == utf8)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, request.requestor, property, utf8, 8,
            static_cast<std::uint32_t>(text.size()), text.data());
    else
        property = XCB_NONE;
    xcb_selection_notify_event_t notice {};
    notice.response_type = XCB_SELECTION_NOTIFY;
    notice.time = request.time;
    notice.requestor = request.requestor;
    notice.selection = request.selection;
    notice.target = request.target;
    notice.property = property;
    char event[32] = {};
    std::memcpy(event, &notice, sizeof notice);
    xcb_send_event(c, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, event);
    xcb_flush(c);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc != 2)
        return 2;
    const std::string text = argv[1];
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    // PropertyChange: a change of our own property brings a server time to
    // own the clipboard with.
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t clipboard = Intern(c, "CLIPBOARD"), utf8 = Intern(c, "UTF8_STRING");
    xcb_change_property(c, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c);
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY)
            time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
        std::free(event);
        if (time != XCB_CURRENT_TIME)
            break;
    }
    xcb_set_selection_owner(c, window, clipboard, time);
    xcb_get_selection_owner_reply_t* owner
        = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
    const bool owns = owner && owner->owner == window;
    std::free(owner);
    if (!owns)
        return 1;
    std::puts("ready");
    std::fflush(stdout);

    QSocketNotifier notifier(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const int type = event->response_type & 0x7f;
            if (type == XCB_SELECTION_REQUEST)
                Answer(c, *reinterpret_cast<xcb_selection_request_event_t*>(event), utf8, text);
            std::free(event);
            if (type == XCB_SELECTION_CLEAR)
                QCoreApplication::quit();
        }
        if (xcb_connection_has_error(c))
            QCoreApplication::quit();
    });
    const int status = app.exec();
    xcb_disconnect(c);
    return status;
}
