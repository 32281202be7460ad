/* The owner's part of a Wayland paste, without a reader's start-up: one
 * data-control client (as a clipboard tool reads) that, for each line on
 * stdin, takes in the events that came, asks the selection for
 * text/plain;charset=utf-8, reads the pipe to its end, and prints the
 * microseconds from the request to the text in hand, then the text's length
 * and its first bytes (up to 32, non-printing ones as '.'). With no text
 * selection it prints "-1 0 -"; a pipe that stays open 5 s ends the program.
 *
 *   wayland_paste_timer < lines */
#include "data_control_globals.h"

#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

static const char* const kType = "text/plain;charset=utf-8";

static struct data_control_globals globals;
/* The latest offer and whether it lists kType; the selection, once named. */
static struct zwlr_data_control_offer_v1* latest;
static int latest_has_text;
static struct zwlr_data_control_offer_v1* selection;
static int selection_has_text;

static long long now_us(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

static void on_offer_type(void* data, struct zwlr_data_control_offer_v1* offer, const char* mime_type)
{
    (void)data;
    if (offer == latest && !strcmp(mime_type, kType))
        latest_has_text = 1;
}

static const struct zwlr_data_control_offer_v1_listener offer_listener = { on_offer_type };

static void on_data_offer(
    void* data, struct zwlr_data_control_device_v1* device, struct zwlr_data_control_offer_v1* offer)
{
    (void)data;
    (void)device;
    if (latest && latest != selection)
        zwlr_data_control_offer_v1_destroy(latest);
    latest = offer;
    latest_has_text = 0;
    zwlr_data_control_offer_v1_add_listener(offer, &offer_listener, NULL);
}

static void on_selection(
    void* data, struct zwlr_data_control_device_v1* device, struct zwlr_data_control_offer_v1* offer)
{
    (void)data;
    (void)device;
    if (selection && selection != offer)
        zwlr_data_control_offer_v1_destroy(selection);
    selection = offer;
    selection_has_text = offer && offer == latest && latest_has_text;
    if (offer == latest)
        latest = NULL;
}

static void on_finished(void* data, struct zwlr_data_control_device_v1* device)
{
    (void)data;
    (void)device;
    exit(1);
}

static void on_primary_selection(
    void* data, struct zwlr_data_control_device_v1* device, struct zwlr_data_control_offer_v1* offer)
{
    (void)data;
    (void)device;
    if (offer && offer == latest)
        latest = NULL;
    if (offer && offer != selection)
        zwlr_data_control_offer_v1_destroy(offer);
}

static const struct zwlr_data_control_device_v1_listener device_listener
    = { on_data_offer, on_selection, on_finished, on_primary_selection };

/* Reads the pipe to its end; the bytes read, or -1 when it stalls. */
static long read_all(int fd, char* shown, size_t shown_size, size_t* shown_len)
{
    char buffer[65536];
    long total = 0;
    *shown_len = 0;
    for (;;) {
        struct pollfd p = { fd, POLLIN, 0 };
        if (poll(&p, 1, 5000) <= 0)
            return -1;
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0)
            return -1;
        if (got == 0)
            return total;
        for (ssize_t i = 0; i < got && *shown_len + 1 < shown_size; ++i)
            shown[(*shown_len)++] = buffer[i] > ' ' && buffer[i] < 127 ? buffer[i] : '.';
        total += got;
    }
}

int main(void)
{
    struct wl_display* display = wl_display_connect(NULL);
    if (!display)
        return 2;
    if (!data_control_bind(display, &globals))
        return 2;
    struct zwlr_data_control_device_v1* device
        = zwlr_data_control_manager_v1_get_data_device(globals.manager, globals.seat);
    zwlr_data_control_device_v1_add_listener(device, &device_listener, NULL);
    wl_display_roundtrip(display);
    char line[64];
    while (fgets(line, sizeof line, stdin)) {
        if (wl_display_roundtrip(display) < 0)
            return 1;
        if (!selection || !selection_has_text) {
            printf("-1 0 -\n");
            fflush(stdout);
            continue;
        }
        int fds[2];
        if (pipe(fds) != 0)
            return 1;
        long long started = now_us();
        zwlr_data_control_offer_v1_receive(selection, kType, fds[1]);
        wl_display_flush(display);
        close(fds[1]);
        char shown[33];
        size_t n;
        long got = read_all(fds[0], shown, sizeof shown, &n);
        long long took = now_us() - started;
        close(fds[0]);
        if (got < 0)
            return 1;
        shown[n] = 0;
        printf("%lld %ld %s\n", took, got, n ? shown : "-");
        fflush(stdout);
    }
    return 0;
}
