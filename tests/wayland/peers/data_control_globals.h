/* The data-control manager and the first seat of the compositor a client
 * is connected to: the one setup of the data-control clients of the tests
 * and the benchmarks. */
#ifndef DATA_CONTROL_GLOBALS_H
#define DATA_CONTROL_GLOBALS_H

#include "wlr-data-control-unstable-v1-client.h"

#include <string.h>
#include <wayland-client.h>

struct data_control_globals {
    struct zwlr_data_control_manager_v1* manager;
    struct wl_seat* seat;
};

static void data_control_on_global(
    void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
    struct data_control_globals* globals = data;
    (void)version;
    if (!strcmp(interface, "zwlr_data_control_manager_v1"))
        globals->manager = wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1);
    else if (!strcmp(interface, "wl_seat") && !globals->seat)
        globals->seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
}

static void data_control_on_global_remove(void* data, struct wl_registry* registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

/* Both, after one roundtrip; 0 when the compositor lacks either. */
static int data_control_bind(struct wl_display* display, struct data_control_globals* globals)
{
    static const struct wl_registry_listener listener = { data_control_on_global, data_control_on_global_remove };
    wl_registry_add_listener(wl_display_get_registry(display), &listener, globals);
    wl_display_roundtrip(display);
    return globals->manager && globals->seat;
}

#endif
