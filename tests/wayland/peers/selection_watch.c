/* Watches the seat's clipboard through data control for the tests and never
 * reads it, so a program that judges its readers sees no one.
 *
 *   selection_watch
 *
 * Prints one line per selection, the first being the one at start:
 * "selection" followed by the offer's types, each after a space (none when
 * the clipboard is empty). Exits when the compositor goes. */
#include "data_control_globals.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-client.h>

static struct data_control_globals globals;

/* The types of the offer being introduced, printed when it becomes the
 * selection. */
static char types[8192];

static void on_offer_type(void* data, struct zwlr_data_control_offer_v1* offer, const char* mime_type)
{
    (void)data;
    (void)offer;
    size_t used = strlen(types);
    if (used + strlen(mime_type) + 2 < sizeof types) {
        types[used] = ' ';
        strcpy(types + used + 1, mime_type);
    }
}

static const struct zwlr_data_control_offer_v1_listener offer_listener = { on_offer_type };

static void on_data_offer(
    void* data, struct zwlr_data_control_device_v1* device, struct zwlr_data_control_offer_v1* offer)
{
    (void)data;
    (void)device;
    types[0] = '\0';
    zwlr_data_control_offer_v1_add_listener(offer, &offer_listener, NULL);
}

static void on_selection(
    void* data, struct zwlr_data_control_device_v1* device, struct zwlr_data_control_offer_v1* offer)
{
    (void)data;
    (void)device;
    static struct zwlr_data_control_offer_v1* current;
    if (current)
        zwlr_data_control_offer_v1_destroy(current);
    current = offer;
    printf("selection%s\n", offer ? types : "");
    fflush(stdout);
}

static void on_finished(void* data, struct zwlr_data_control_device_v1* device)
{
    (void)data;
    (void)device;
    exit(0);
}

static void on_primary_selection(
    void* data, struct zwlr_data_control_device_v1* device, struct zwlr_data_control_offer_v1* offer)
{
    (void)data;
    (void)device;
    if (offer)
        zwlr_data_control_offer_v1_destroy(offer);
}

static const struct zwlr_data_control_device_v1_listener device_listener
    = { on_data_offer, on_selection, on_finished, on_primary_selection };

int main(void)
{
    struct wl_display* display = wl_display_connect(NULL);
    if (!display)
        return 1;
    if (!data_control_bind(display, &globals)) {
        fprintf(stderr, "selection_watch: no data control\n");
        return 1;
    }
    struct zwlr_data_control_device_v1* device
        = zwlr_data_control_manager_v1_get_data_device(globals.manager, globals.seat);
    zwlr_data_control_device_v1_add_listener(device, &device_listener, NULL);
    while (wl_display_dispatch(display) >= 0) { }
    return 0;
}
