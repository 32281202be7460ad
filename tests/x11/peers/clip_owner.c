/* A clipboard owner for the tests, for the owners that xclip and xsel cannot
 * play: it serves the text read from stdin as UTF8_STRING, optionally with a
 * second target of the same owner (a password manager's mark), or it fails
 * the reader on purpose.
 *
 *   clip_owner [--mark VALUE] [--log FILE] [FAULT] < text
 *
 * --mark VALUE  also offers x-kde-passwordManagerHint with VALUE
 * --log FILE    appends the name of every target asked for to FILE, a line
 *               each, written before the request is answered
 * FAULT, one of:
 * --vanish      exits, unanswered, at the first request for the text
 * --hang        never answers a request for the text
 * --silent      never answers any request, TARGETS included
 * --refuse      lists the text but refuses every request for it
 * --wrong-type TYPE  answers the text with a property of type TYPE: its
 *               bytes, or for INTEGER the number 42
 * --incr BYTES  sends the text in INCR pieces of 64 KiB, announcing BYTES
 *               as its size ("size": its real size; the announcement is
 *               only a lower bound)
 *
 * Prints "ready" once it owns CLIPBOARD; exits when another owner takes it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>

enum fault { NONE, VANISH, HANG, SILENT, REFUSE, WRONG_TYPE, INCR };

static const size_t piece_bytes = 65536;

static xcb_atom_t intern(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(name), name), NULL);
    xcb_atom_t a = r ? r->atom : XCB_NONE;
    free(r);
    return a;
}

static void log_target(xcb_connection_t* c, FILE* log, xcb_atom_t target)
{
    if (!log)
        return;
    xcb_get_atom_name_reply_t* r = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, target), NULL);
    if (r)
        fprintf(log, "%.*s\n", xcb_get_atom_name_name_length(r), xcb_get_atom_name_name(r));
    else
        fprintf(log, "atom %u\n", (unsigned)target);
    fflush(log);
    free(r);
}

static char* read_all(FILE* f, size_t* size)
{
    size_t cap = 65536, len = 0;
    char* buf = malloc(cap);
    size_t n;
    while (buf && (n = fread(buf + len, 1, cap - len, f)) > 0) {
        len += n;
        if (len == cap)
            buf = realloc(buf, cap *= 2);
    }
    *size = len;
    return buf;
}

/* One INCR transfer in progress (one at a time is enough for the tests). */
struct incr {
    xcb_window_t requestor;
    xcb_atom_t property;
    size_t sent;
    int active;
};

int main(int argc, char** argv)
{
    const char* mark = NULL;
    FILE* log = NULL;
    enum fault fault = NONE;
    const char* announce = NULL;
    const char* wrong_type = NULL;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--mark") && i + 1 < argc)
            mark = argv[++i];
        else if (!strcmp(argv[i], "--log") && i + 1 < argc) {
            if (!(log = fopen(argv[++i], "a"))) {
                perror("clip_owner: --log");
                return 1;
            }
        } else if (!strcmp(argv[i], "--vanish"))
            fault = VANISH;
        else if (!strcmp(argv[i], "--hang"))
            fault = HANG;
        else if (!strcmp(argv[i], "--silent"))
            fault = SILENT;
        else if (!strcmp(argv[i], "--refuse"))
            fault = REFUSE;
        else if (!strcmp(argv[i], "--wrong-type") && i + 1 < argc) {
            fault = WRONG_TYPE;
            wrong_type = argv[++i];
        } else if (!strcmp(argv[i], "--incr") && i + 1 < argc) {
            fault = INCR;
            announce = argv[++i];
        } else {
            fprintf(stderr,
                "usage: clip_owner [--mark VALUE] [--log FILE] [--vanish | --hang | --silent | "
                "--refuse | --wrong-type TYPE | --incr BYTES] < text\n");
            return 2;
        }
    }
    size_t size;
    char* text = read_all(stdin, &size);
    if (!text)
        return 1;

    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "clip_owner: cannot open display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_window_t w = xcb_generate_id(c);
    uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        screen->root_visual, XCB_CW_EVENT_MASK, &mask);
    xcb_atom_t clipboard = intern(c, "CLIPBOARD"), targets = intern(c, "TARGETS");
    xcb_atom_t utf8 = intern(c, "UTF8_STRING"), hint = intern(c, "x-kde-passwordManagerHint");
    xcb_atom_t incr_atom = intern(c, "INCR");

    /* A timestamp for the ownership: a zero-length append to our window. */
    xcb_change_property(c, XCB_PROP_MODE_APPEND, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, "");
    xcb_flush(c);
    xcb_timestamp_t now = XCB_CURRENT_TIME;
    xcb_generic_event_t* e;
    while ((e = xcb_wait_for_event(c))) {
        int type = e->response_type & 0x7f;
        if (type == XCB_PROPERTY_NOTIFY)
            now = ((xcb_property_notify_event_t*)e)->time;
        free(e);
        if (type == XCB_PROPERTY_NOTIFY)
            break;
    }
    xcb_set_selection_owner(c, w, clipboard, now);
    xcb_get_selection_owner_reply_t* o = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), NULL);
    if (!o || o->owner != w) {
        fprintf(stderr, "clip_owner: cannot own CLIPBOARD\n");
        return 1;
    }
    free(o);
    printf("ready\n");
    fflush(stdout);

    struct incr incr = { 0, 0, 0, 0 };
    while ((e = xcb_wait_for_event(c))) {
        int type = e->response_type & 0x7f;
        if (type == XCB_SELECTION_CLEAR) {
            free(e);
            break;
        }
        if (type == XCB_PROPERTY_NOTIFY && incr.active) {
            /* The reader deleted the last piece: the next one, or the empty
             * piece that ends the transfer. */
            xcb_property_notify_event_t* p = (xcb_property_notify_event_t*)e;
            if (p->window == incr.requestor && p->atom == incr.property && p->state == XCB_PROPERTY_DELETE) {
                size_t n = size - incr.sent < piece_bytes ? size - incr.sent : piece_bytes;
                xcb_change_property(
                    c, XCB_PROP_MODE_REPLACE, incr.requestor, incr.property, utf8, 8, n, text + incr.sent);
                incr.sent += n;
                incr.active = n > 0;
                xcb_flush(c);
            }
        }
        if (type != XCB_SELECTION_REQUEST) {
            free(e);
            continue;
        }
        xcb_selection_request_event_t* req = (xcb_selection_request_event_t*)e;
        log_target(c, log, req->target);
        if (fault == SILENT) {
            free(e);
            continue;
        }
        xcb_selection_notify_event_t reply;
        memset(&reply, 0, sizeof reply);
        reply.response_type = XCB_SELECTION_NOTIFY;
        reply.time = req->time;
        reply.requestor = req->requestor;
        reply.selection = req->selection;
        reply.target = req->target;
        reply.property = req->property ? req->property : req->target;
        if (req->target == targets) {
            xcb_atom_t list[3] = { targets, utf8, hint };
            xcb_change_property(
                c, XCB_PROP_MODE_REPLACE, req->requestor, reply.property, XCB_ATOM_ATOM, 32, mark ? 3 : 2, list);
        } else if (req->target == utf8) {
            if (fault == VANISH)
                return 0;
            if (fault == HANG) {
                free(e);
                continue;
            }
            if (fault == REFUSE) {
                reply.property = XCB_NONE;
            } else if (fault == WRONG_TYPE && !strcmp(wrong_type, "INTEGER")) {
                uint32_t number = 42;
                xcb_change_property(
                    c, XCB_PROP_MODE_REPLACE, req->requestor, reply.property, XCB_ATOM_INTEGER, 32, 1, &number);
            } else if (fault == WRONG_TYPE) {
                xcb_change_property(
                    c, XCB_PROP_MODE_REPLACE, req->requestor, reply.property, intern(c, wrong_type), 8, size, text);
            } else if (fault == INCR) {
                uint32_t bound = !strcmp(announce, "size") ? (uint32_t)size : (uint32_t)strtoul(announce, NULL, 10);
                uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
                xcb_change_window_attributes(c, req->requestor, XCB_CW_EVENT_MASK, &events);
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, req->requestor, reply.property, incr_atom, 32, 1, &bound);
                incr.requestor = req->requestor;
                incr.property = reply.property;
                incr.sent = 0;
                incr.active = 1;
            } else {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, req->requestor, reply.property, utf8, 8, size, text);
            }
        } else if (mark && req->target == hint) {
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, req->requestor, reply.property, utf8, 8, strlen(mark), mark);
        } else {
            reply.property = XCB_NONE;
        }
        xcb_send_event(c, 0, req->requestor, XCB_EVENT_MASK_NO_EVENT, (const char*)&reply);
        xcb_flush(c);
        free(e);
    }
    xcb_disconnect(c);
    free(text);
    return 0;
}
