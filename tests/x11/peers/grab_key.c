/* A second X client for the hot key tests.
 *
 *   grab_key grab KEYSYM MASK   grabs KEYSYM's key on the root window with the
 *                               modifier MASK (X bits, decimal or 0x...);
 *                               prints "grabbed" or "refused", then holds the
 *                               grab until stdin closes
 *   grab_key focus              maps a window of its own and gives it the
 *                               input focus; prints "focused WINDOW", then,
 *                               until stdin closes, "press KEYCODE NS" for
 *                               each key press it gets (NS: the monotonic
 *                               clock)
 *   grab_key remap KEYCODE KEYSYM
 *                               puts KEYSYM on KEYCODE (every column) and
 *                               prints "remapped"
 *   grab_key keycode KEYSYM     prints the first keycode carrying KEYSYM, or 0
 *
 * KEYSYM is a number (0xffbe is F1). */
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

static xcb_keycode_t keycode_of(xcb_connection_t* c, xcb_keysym_t keysym)
{
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(c);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    xcb_keycode_t code = codes ? codes[0] : 0;
    free(codes);
    xcb_key_symbols_free(symbols);
    return code;
}

static void wait_for_eof(void)
{
    char buf[256];
    while (fread(buf, 1, sizeof buf, stdin) > 0)
        ;
}

static int grab(xcb_connection_t* c, xcb_window_t root, xcb_keysym_t keysym, unsigned mask)
{
    xcb_keycode_t code = keycode_of(c, keysym);
    xcb_generic_error_t* error = code
        ? xcb_request_check(
            c, xcb_grab_key_checked(c, 0, root, (uint16_t)mask, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC))
        : NULL;
    int ok = code && !error;
    free(error);
    printf(ok ? "grabbed\n" : "refused\n");
    fflush(stdout);
    wait_for_eof();
    return ok ? 0 : 1;
}

static int focus(xcb_connection_t* c, xcb_screen_t* screen)
{
    xcb_window_t window = xcb_generate_id(c);
    uint32_t values[] = { screen->white_pixel, XCB_EVENT_MASK_KEY_PRESS };
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 600, 500, 200, 100, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 9, "grab_key!");
    xcb_map_window(c, window);
    /* Without a window manager the window is viewable once mapped. */
    free(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), NULL));
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));
    printf("focused %u\n", window);
    fflush(stdout);
    struct pollfd fds[2] = { { STDIN_FILENO, POLLIN, 0 }, { xcb_get_file_descriptor(c), POLLIN, 0 } };
    for (;;) {
        xcb_generic_event_t* event;
        while ((event = xcb_poll_for_event(c))) {
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
                struct timespec now;
                clock_gettime(CLOCK_MONOTONIC, &now);
                printf("press %u %lld\n", ((xcb_key_press_event_t*)event)->detail,
                    (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
                fflush(stdout);
            }
            free(event);
        }
        if (xcb_connection_has_error(c) || poll(fds, 2, -1) < 0)
            return 1;
        if (fds[0].revents) {
            char buf[256];
            if (read(STDIN_FILENO, buf, sizeof buf) <= 0)
                return 0;
        }
    }
}

static int remap(xcb_connection_t* c, xcb_keycode_t code, xcb_keysym_t keysym)
{
    xcb_get_keyboard_mapping_reply_t* map
        = xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, code, 1), NULL);
    if (!map)
        return 1;
    int per = map->keysyms_per_keycode;
    free(map);
    xcb_keysym_t syms[16];
    for (int i = 0; i < per && i < 16; ++i)
        syms[i] = keysym;
    xcb_generic_error_t* error
        = xcb_request_check(c, xcb_change_keyboard_mapping_checked(c, 1, code, (uint8_t)per, syms));
    int ok = !error;
    free(error);
    printf(ok ? "remapped\n" : "failed\n");
    return ok ? 0 : 1;
}

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    int screen_number;
    xcb_connection_t* c = xcb_connect(NULL, &screen_number);
    if (xcb_connection_has_error(c))
        return 2;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screen_number; ++i)
        xcb_screen_next(&it);
    xcb_screen_t* screen = it.data;
    int result = 2;
    if (!strcmp(argv[1], "grab") && argc == 4)
        result = grab(c, screen->root, (xcb_keysym_t)strtoul(argv[2], NULL, 0), (unsigned)strtoul(argv[3], NULL, 0));
    else if (!strcmp(argv[1], "focus"))
        result = focus(c, screen);
    else if (!strcmp(argv[1], "remap") && argc == 4)
        result = remap(c, (xcb_keycode_t)strtoul(argv[2], NULL, 0), (xcb_keysym_t)strtoul(argv[3], NULL, 0));
    else if (!strcmp(argv[1], "keycode") && argc == 3) {
        printf("%u\n", keycode_of(c, (xcb_keysym_t)strtoul(argv[2], NULL, 0)));
        result = 0;
    }
    xcb_disconnect(c);
    return result;
}
