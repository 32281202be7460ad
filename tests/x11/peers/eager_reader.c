/* A clipboard history tool of no known name: reads the text of every new
 * owner of CLIPBOARD DELAY_MS after it appears, as such tools do, with
 * CurrentTime (or, with --change-time, the time of the owner change). Prints
 * "ready" once it listens, then one line per read: "read " and the text.
 * With --keep it then takes the clipboard over with a text it read that is
 * new to it, and serves it, as managers that keep every copy do.
 *
 *   eager_reader DELAY_MS [--change-time | --keep] */
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

/* Waits for the server's reply and creates the atom if it does not exist yet. Returns XCB_NONE if
   the request fails. */
static xcb_atom_t intern(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(name), name), NULL);
    xcb_atom_t a = r ? r->atom : XCB_NONE;
    free(r);
    return a;
}

/* What a keeping reader holds and serves. */
static char* kept;
/* -1 means nothing is held, which differs from an empty text of length 0. */
static int kept_length = -1;

/* Answers one request: the data goes onto the requestor's window first, then the event tells it to
   look there. An event with property XCB_NONE is a refusal. */
static void serve(xcb_connection_t* c, const xcb_selection_request_event_t* r, xcb_atom_t targets, xcb_atom_t utf8)
{
    xcb_selection_notify_event_t n = { 0 };
    n.response_type = XCB_SELECTION_NOTIFY;
    n.time = r->time;
    n.requestor = r->requestor;
    n.selection = r->selection;
    n.target = r->target;
    /* Old clients may name no property; the convention is then to use the target's atom as the
       property. */
    n.property = r->property != XCB_NONE ? r->property : r->target;
    if (r->target == targets) {
        xcb_atom_t list[] = { targets, utf8 };
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, n.property, XCB_ATOM_ATOM, 32, 2, list);
    } else if (r->target == utf8 && kept_length >= 0) {
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, n.property, utf8, 8, kept_length, kept);
    } else {
        n.property = XCB_NONE;
    }
    /* The event struct is shorter than 32 bytes, and xcb_send_event reads the full 32 from its
       pointer, so a padded copy is sent. */
    char event[32] = { 0 }; /* the server takes events of 32 bytes */
    memcpy(event, &n, sizeof n);
    xcb_send_event(c, 0, r->requestor, XCB_EVENT_MASK_NO_EVENT, event);
    xcb_flush(c);
}

/* Monotonic, so setting the wall clock cannot shift a read that is due. */
static long long now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

/* Owner changes waiting for their read: when, and the change's time. */
#define QUEUE 256
static long long due[QUEUE];
static xcb_timestamp_t stamp[QUEUE];
/* A ring: head is the next read, tail the next free slot, and equal means empty. One slot stays
   unused to tell full from empty, so it holds 255 changes. */
static int head, tail;

int main(int argc, char** argv)
{
    int delay = argc > 1 ? atoi(argv[1]) : 20;
    int change_time = argc > 2 && strcmp(argv[2], "--change-time") == 0;
    int keep = argc > 2 && strcmp(argv[2], "--keep") == 0;
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c))
        return 2;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, 0, NULL);
    xcb_atom_t clipboard = intern(c, "CLIPBOARD"), utf8 = intern(c, "UTF8_STRING"), property = intern(c, "EAGER_READ");
    xcb_atom_t targets = intern(c, "TARGETS");
    free(xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 1, 0), NULL));
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present)
        return 2;
    xcb_xfixes_select_selection_input(
        c, screen->root, clipboard, XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
    /* A round trip: once this reply is back the server has handled the selection request above, so
       no owner change after "ready" is missed. */
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
    printf("ready\n");
    fflush(stdout);

    /* Set while a conversion is unanswered. Reads share one property on one window, so the next
       waits for SelectionNotify. */
    int reading = 0;
    for (;;) {
        int wait = -1;
        if (!reading && head != tail) {
            /* With a delay of 20, a change seen at 1000 is due at 1020; at 1005 the poll below may
               sleep 15 ms. With nothing due, wait stays -1 and poll sleeps until the connection
               has data. */
            long long left = due[head] - now_ms();
            if (left <= 0) {
                xcb_convert_selection(c, w, clipboard, utf8, property, change_time ? stamp[head] : XCB_CURRENT_TIME);
                xcb_flush(c);
                head = (head + 1) % QUEUE;
                reading = 1;
                continue;
            }
            wait = (int)left;
        }
        /* Take queued events before sleeping: xcb may already have read them off the socket, where
           poll would not see them. */
        xcb_generic_event_t* e = xcb_poll_for_event(c);
        if (!e) {
            if (xcb_connection_has_error(c))
                return 1;
            struct pollfd fd = { xcb_get_file_descriptor(c), POLLIN, 0 };
            poll(&fd, 1, wait);
            continue;
        }
        /* The top bit marks events sent by another client. An owner's SelectionNotify comes that
           way, and would match no type below with the bit left on. */
        int type = e->response_type & 0x7f;
        if (type == xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY) {
            xcb_xfixes_selection_notify_event_t* n = (xcb_xfixes_selection_notify_event_t*)e;
            /* Skips a cleared selection, this program's own takeover, which would make it read
               itself, and changes that find the ring full. */
            if (n->owner != XCB_NONE && n->owner != w && (tail + 1) % QUEUE != head) {
                due[tail] = now_ms() + delay;
                stamp[tail] = n->timestamp;
                tail = (tail + 1) % QUEUE;
            }
        } else if (type == XCB_SELECTION_REQUEST) {
            serve(c, (xcb_selection_request_event_t*)e, targets, utf8);
        } else if (type == XCB_SELECTION_NOTIFY) {
            xcb_selection_notify_event_t* n = (xcb_selection_notify_event_t*)e;
            /* Cleared for a refusal too, or the reads still queued would never start. */
            reading = 0;
            if (n->property != XCB_NONE) {
                xcb_get_property_reply_t* r = xcb_get_property_reply(
                    c, xcb_get_property(c, 1, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 16), NULL);
                if (r) {
                    const char* text = xcb_get_property_value(r);
                    int length = xcb_get_property_value_length(r);
                    printf("read ");
                    fwrite(text, 1, length, stdout);
                    printf("\n");
                    fflush(stdout);
                    /* On the first read kept_length is -1, so the lengths differ and memcmp never
                       sees the null kept. A text equal to the held one is not taken over again. */
                    if (keep && (length != kept_length || memcmp(text, kept, length) != 0)) {
                        free(kept);
                        /* The extra byte keeps the size above zero for an empty text. */
                        kept = malloc(length + 1);
                        memcpy(kept, text, length);
                        kept_length = length;
                        xcb_set_selection_owner(c, w, clipboard, XCB_CURRENT_TIME);
                        xcb_flush(c);
                        printf("kept\n");
                        fflush(stdout);
                    }
                    free(r);
                }
            }
        }
        free(e);
    }
}
