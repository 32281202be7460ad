/* The owner's part of a paste, without a reader's start-up: one X client
 * that, for each line on stdin, asks CLIPBOARD for UTF8_STRING at
 * CurrentTime (as `xclip -o` does), waits for the answer and reads it, and
 * prints the microseconds from the request to the text in hand, then the
 * text's length and its first bytes (up to 32, non-printing ones as '.').
 * A refusal prints "-1 0 -"; no answer within 5 s ends the program.
 *
 *   paste_timer < lines */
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

static long long now_us(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

static xcb_selection_notify_event_t* wait_notify(xcb_connection_t* c)
{
    long long deadline = now_us() + 5000000;
    for (;;) {
        xcb_generic_event_t* e = xcb_poll_for_event(c);
        if (e) {
            if ((e->response_type & 0x7f) == XCB_SELECTION_NOTIFY)
                return (xcb_selection_notify_event_t*)e;
            free(e);
            continue;
        }
        if (xcb_connection_has_error(c))
            return NULL;
        long long left = deadline - now_us();
        if (left <= 0)
            return NULL;
        struct pollfd fd = { xcb_get_file_descriptor(c), POLLIN, 0 };
        poll(&fd, 1, (int)(left / 1000) + 1);
    }
}

int main(void)
{
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c))
        return 2;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
        XCB_COPY_FROM_PARENT, 0, NULL);
    xcb_atom_t clipboard = intern(c, "CLIPBOARD"), utf8 = intern(c, "UTF8_STRING");
    xcb_atom_t property = intern(c, "PASTE_TIMER");
    char line[64];
    while (fgets(line, sizeof line, stdin)) {
        long long started = now_us();
        xcb_convert_selection(c, w, clipboard, utf8, property, XCB_CURRENT_TIME);
        xcb_flush(c);
        xcb_selection_notify_event_t* notice = wait_notify(c);
        if (!notice)
            return 1;
        int refused = notice->property == XCB_NONE;
        free(notice);
        if (refused) {
            printf("-1 0 -\n");
            fflush(stdout);
            continue;
        }
        xcb_get_property_reply_t* r = xcb_get_property_reply(
            c, xcb_get_property(c, 1, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), NULL);
        long long took = now_us() - started;
        if (!r)
            return 1;
        int length = xcb_get_property_value_length(r);
        const char* value = xcb_get_property_value(r);
        char shown[33];
        int n = length < 32 ? length : 32;
        for (int i = 0; i < n; ++i)
            shown[i] = value[i] > ' ' && value[i] < 127 ? value[i] : '.';
        shown[n] = 0;
        printf("%lld %d %s\n", took, length, n ? shown : "-");
        fflush(stdout);
        free(r);
    }
    return 0;
}
