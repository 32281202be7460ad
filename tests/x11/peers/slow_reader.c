/* A paste that takes its time: asks CLIPBOARD for UTF8_STRING and, when the
 * owner answers INCR, waits before asking for each next piece. Writes what
 * it received to stdout; exit status 1 when the transfer broke off.
 *
 *   slow_reader PAUSE_MS */
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xcb/xcb.h>

static xcb_atom_t intern(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(name), name), NULL);
    xcb_atom_t a = r ? r->atom : XCB_NONE;
    free(r);
    return a;
}

/* The next event of the given type for our window, or NULL after 10 s. */
static xcb_generic_event_t* wait_for(xcb_connection_t* c, int type, xcb_atom_t property)
{
    for (int waited = 0; waited < 10000;) {
        xcb_generic_event_t* e = xcb_poll_for_event(c);
        if (!e) {
            struct pollfd fd = { xcb_get_file_descriptor(c), POLLIN, 0 };
            poll(&fd, 1, 100);
            waited += 100;
            continue;
        }
        int t = e->response_type & 0x7f;
        if (t == type
            && (type != XCB_PROPERTY_NOTIFY
                || (((xcb_property_notify_event_t*)e)->atom == property
                    && ((xcb_property_notify_event_t*)e)->state == XCB_PROPERTY_NEW_VALUE)))
            return e;
        free(e);
    }
    return NULL;
}

/* Reads and deletes the property; its bytes go to stdout unless it is the
 * INCR header. */
static long take(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t incr, xcb_atom_t* type)
{
    long total = 0;
    uint32_t offset = 0;
    for (;;) {
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, offset, 1 << 20), NULL);
        if (!r)
            return -1;
        int len = xcb_get_property_value_length(r);
        *type = r->type;
        if (r->type != incr)
            fwrite(xcb_get_property_value(r), 1, len, stdout);
        total += len;
        offset += len / 4;
        int more = r->bytes_after != 0;
        free(r);
        if (!more)
            break;
    }
    xcb_delete_property(c, w, property);
    xcb_flush(c);
    return total;
}

/* The whole transfer into window w: 0 when it came whole, 1 when it broke
 * off. */
static int transfer(xcb_connection_t* c, xcb_window_t w, int pause_ms)
{
    xcb_atom_t clipboard = intern(c, "CLIPBOARD"), utf8 = intern(c, "UTF8_STRING");
    xcb_atom_t incr = intern(c, "INCR"), property = intern(c, "SLOW_READER");
    xcb_convert_selection(c, w, clipboard, utf8, property, XCB_CURRENT_TIME);
    xcb_flush(c);

    xcb_generic_event_t* e = wait_for(c, XCB_SELECTION_NOTIFY, property);
    int refused = !e || ((xcb_selection_notify_event_t*)e)->property == XCB_NONE;
    free(e);
    if (refused)
        return 1;
    xcb_atom_t type;
    if (take(c, w, property, incr, &type) < 0)
        return 1;
    if (type != incr)
        return 0; /* it came in one piece (the INCR header is not text) */
    for (;;) {
        struct timespec pause = { pause_ms / 1000, (pause_ms % 1000) * 1000000L };
        nanosleep(&pause, NULL);
        e = wait_for(c, XCB_PROPERTY_NOTIFY, property);
        if (!e)
            return 1;
        free(e);
        long got = take(c, w, property, incr, &type);
        if (got < 0)
            return 1;
        if (got == 0)
            return 0;
    }
}

int main(int argc, char** argv)
{
    int pause_ms = argc > 1 ? atoi(argv[1]) : 200;
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return 2;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t w = xcb_generate_id(c);
    uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    int status = transfer(c, w, pause_ms);
    /* Every way out lets go of the connection: a sanitizer that checks this
     * peer for leaks must see it end clean, however the transfer went. */
    fflush(stdout);
    xcb_disconnect(c);
    return status;
}
