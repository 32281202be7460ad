/* Watches the seat's clipboard through data control for the tests and never
 * reads it, so a program that judges its readers sees no one.
 *
 *   selection_watch
 *
 * Prints one line per selection, the first being the one at start:
 * "selection" followed by the offer's types, each after a space (none when
 * the clipboard is empty). Exits when the compositor goes. */
#include "wlr-data-control-unstable-v1-client.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-client.h>

static struct zwlr_data_control_manager_v1* manager;
static struct wl_seat* seat;

/* The types of the offer being introduced, printed when it becomes the
 * selection. */
static char types[8192];

static void on_global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    (void)data;
    (void)version;
    if (!strcmp(interface, "zwlr_data_control_manager_v1"))
        manager = wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1);
    else if (!strcmp(interface, "wl_seat") && !seat)
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
}

static void on_global_remove(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = { on_global, on_global_remove };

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

static void on_data_offer(void* data, struct zwlr_data_control_device_v1* device, struct zwlr_data_control_offer_v1* offer)
{
    (void)data;
    (void)device;
    types[0] = '\0';
    zwlr_data_control_offer_v1_add_listener(offer, &offer_listener, NULL);
}

static void on_selection(void* data, struct zwlr_data_control_device_v1* device, struct zwlr_data_control_offer_v1* offer)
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

static void on_primary_selection(void* data, struct zwlr_data_control_device_v1* device,
    struct zwlr_data_control_offer_v1* offer)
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
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (!manager || !seat) {
        fprintf(stderr, "selection_watch: no data control\n");
        return 1;
    }
    struct zwlr_data_control_device_v1* device = zwlr_data_control_manager_v1_get_data_device(manager, seat);
    zwlr_data_control_device_v1_add_listener(device, &device_listener, NULL);
    while (wl_display_dispatch(display) >= 0) { }
    return 0;
}
