/* A keyboard for the Wayland tests: one zwp_virtual_keyboard_v1 with a full
 * US keymap that stays for the whole session (a client per key press loses
 * keys and confuses the keymap of Qt programs). Reads one command a line from
 * stdin and answers "ok" once the compositor has it:
 *
 *   key ctrl+shift+v     presses and releases the keys of the combination
 *   type text            types the text (US keyboard characters) */
#define _GNU_SOURCE
#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

// main and the registry callback fill these five once, before the first key is sent. find_key,
// mod_mask and press use them without checking for null, so nothing may call those three before
// the keymap and keyboard exist.
static struct wl_seat* seat;
static struct zwp_virtual_keyboard_manager_v1* manager;
static struct xkb_keymap* keymap;
static struct zwp_virtual_keyboard_v1* keyboard;
static struct wl_display* display;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    (void)data;
    (void)version;
    // The first seat announced is kept and later ones are ignored.
    if (strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        manager = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
}

// Nothing is done on removal, but libwayland needs a handler for the event.
static void global_remove(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = { global, global_remove };

// The 32-bit result wraps after about 49.7 days, so only differences between two times mean
// anything.
static uint32_t now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

/* The key and the shift level that give the keysym. */
static int find_key(xkb_keysym_t sym, xkb_keycode_t* code, int* shifted)
{
    // Keycodes are tried in rising order, and the unshifted level before the shifted one, so a
    // keysym found on several keys gives the lowest keycode. Only layout 0 is searched. In the US
    // keymap "a" gives its key with shifted 0, and "A" the same key with shifted 1. On failure
    // code and shifted are left unset.
    for (xkb_keycode_t k = xkb_keymap_min_keycode(keymap); k <= xkb_keymap_max_keycode(keymap); ++k) {
        for (xkb_level_index_t level = 0; level < 2; ++level) {
            const xkb_keysym_t* syms;
            int n = xkb_keymap_key_get_syms_by_level(keymap, k, 0, level, &syms);
            for (int i = 0; i < n; ++i) {
                if (syms[i] == sym) {
                    *code = k;
                    *shifted = level == 1;
                    return 1;
                }
            }
        }
    }
    return 0;
}

// Turns a modifier's index into its bit: index 2 gives 1 << 2 = 4. A name the keymap lacks gives 0
// and so adds nothing to a mask.
static uint32_t mod_mask(const char* name)
{
    xkb_mod_index_t i = xkb_keymap_mod_get_index(keymap, name);
    return i == XKB_MOD_INVALID ? 0 : 1u << i;
}

static void press(xkb_keycode_t code, uint32_t mods)
{
    // Modifiers go out as a mask, not as presses of their own keys, and must precede the key they
    // apply to.
    zwp_virtual_keyboard_v1_modifiers(keyboard, mods, 0, 0, 0);
    // XKB keycodes are the evdev codes plus 8, and the protocol wants the evdev one: 38 is sent as
    // 30.
    zwp_virtual_keyboard_v1_key(keyboard, now_ms(), code - 8, WL_KEYBOARD_KEY_STATE_PRESSED);
    zwp_virtual_keyboard_v1_key(keyboard, now_ms(), code - 8, WL_KEYBOARD_KEY_STATE_RELEASED);
    // Clears the mask so that no modifier stays held for the next key.
    zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0);
    // Waits until the compositor has handled the requests, which is what lets main answer "ok"
    // afterwards.
    wl_display_roundtrip(display);
}

/* "ctrl+shift+v": modifiers by name, then one key by its keysym name. */
static int combination(char* keys)
{
    uint32_t mods = 0;
    char* key = NULL;
    // strtok cuts the string in place, so keys must be writable. With several parts that are no
    // modifiers the last one wins: "a+b" presses b.
    for (char* part = strtok(keys, "+"); part; part = strtok(NULL, "+")) {
        if (strcasecmp(part, "ctrl") == 0)
            mods |= mod_mask(XKB_MOD_NAME_CTRL);
        else if (strcasecmp(part, "shift") == 0)
            mods |= mod_mask(XKB_MOD_NAME_SHIFT);
        else if (strcasecmp(part, "alt") == 0)
            mods |= mod_mask(XKB_MOD_NAME_ALT);
        else if (strcasecmp(part, "super") == 0)
            mods |= mod_mask(XKB_MOD_NAME_LOGO);
        else
            key = part;
    }
    if (!key)
        return 0;
    xkb_keysym_t sym = xkb_keysym_from_name(key, XKB_KEYSYM_CASE_INSENSITIVE);
    xkb_keycode_t code;
    int shifted;
    if (sym == XKB_KEY_NoSymbol || !find_key(sym, &code, &shifted))
        return 0;
    // A keysym on the shifted level brings its own Shift: "ctrl+plus" is sent as Ctrl and Shift
    // with the "=" key.
    press(code, mods | (shifted ? mod_mask(XKB_MOD_NAME_SHIFT) : 0));
    return 1;
}

// Stops at the first character the keymap lacks; those before it have already been typed.
static int type(const char* text)
{
    for (const char* c = text; *c; ++c) {
        // The cast keeps a byte above 127 from becoming a negative number.
        xkb_keysym_t sym = *c == '\n' ? XKB_KEY_Return : xkb_utf32_to_keysym((unsigned char)*c);
        xkb_keycode_t code;
        int shifted;
        if (!find_key(sym, &code, &shifted))
            return 0;
        press(code, shifted ? mod_mask(XKB_MOD_NAME_SHIFT) : 0);
    }
    return 1;
}

int main(void)
{
    display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "virtual_keyboard: no Wayland display\n");
        return 2;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    // The globals are announced during this roundtrip, so seat and manager can be judged only
    // after it.
    wl_display_roundtrip(display);
    if (!seat || !manager) {
        fprintf(stderr, "virtual_keyboard: the compositor offers no virtual keyboard\n");
        return 2;
    }
    struct xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    struct xkb_rule_names names = { "evdev", "pc105", "us", "", "" };
    keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : NULL;
    if (!text) {
        fprintf(stderr, "virtual_keyboard: no US keymap\n");
        return 2;
    }
    // The size counts the terminating null byte, which is written to the file too.
    size_t size = strlen(text) + 1;
    int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text, size) != (ssize_t)size)
        return 2;
    keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
    // The keymap has to reach the compositor before any key; the protocol makes a key without one
    // an error.
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, (uint32_t)size);
    wl_display_roundtrip(display);
    close(fd);
    free(text);
    // The seat takes our keymap with our first key, and its clients may
    // drop that key: make it a Shift that types nothing.
    xkb_keycode_t shift;
    int shifted;
    if (find_key(XKB_KEY_Shift_L, &shift, &shifted))
        press(shift, 0);
    // A roundtrip waits for the compositor alone, so the pause gives its other clients time to
    // take the keymap in.
    usleep(200 * 1000);
    wl_display_roundtrip(display);
    printf("ready\n");
    fflush(stdout);

    char line[4096];
    while (fgets(line, sizeof line, stdin)) {
        line[strcspn(line, "\n")] = 0;
        // Stays 0 for a blank or unknown command, which is then answered with "error".
        int done = 0;
        if (strncmp(line, "key ", 4) == 0)
            done = combination(line + 4);
        else if (strncmp(line, "type ", 5) == 0)
            done = type(line + 5);
        printf(done ? "ok\n" : "error\n");
        fflush(stdout);
        // A display error is fatal to the connection, so no later command could work.
        if (wl_display_get_error(display))
            return 1;
    }
    return 0;
}
