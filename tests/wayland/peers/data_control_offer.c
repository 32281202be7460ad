/* A Wayland clipboard owner for the tests, for the owners that wl-copy cannot
 * play: it offers the text read from stdin through data control, optionally
 * with a password manager's mark next to it, or it never answers.
 *
 *   data_control_offer [--mark VALUE] [--hang] [--tell-reads] < text
 *
 * --mark VALUE  also offers x-kde-passwordManagerHint with VALUE
 * --hang        never finishes writing the text
 * --tell-reads  prints "read TYPE" whenever someone asks for the data
 *
 * Prints "ready" once its offer is the selection; exits when another owner
 * takes it. */
#include "data_control_globals.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <wayland-client.h>

static struct data_control_globals globals;
static char* text;
static size_t text_size;
static const char* mark;
static int hang;
static int tell_reads;
static int done;

static void write_all(int fd, const char* bytes, size_t size)
{
    while (size > 0) {
        ssize_t put = write(fd, bytes, size);
        if (put <= 0)
            return;
        bytes += put;
        size -= (size_t)put;
    }
}

static void on_send(void* data, struct zwlr_data_control_source_v1* source, const char* mime_type, int32_t fd)
{
    (void)data;
    (void)source;
    if (tell_reads) {
        printf("read %s\n", mime_type);
        fflush(stdout);
    }
    if (!strcmp(mime_type, "x-kde-passwordManagerHint")) {
        write_all(fd, mark, strlen(mark));
    } else if (hang) {
        return; /* the pipe stays open and empty */
    } else {
        write_all(fd, text, text_size);
    }
    close(fd);
}

static void on_cancelled(void* data, struct zwlr_data_control_source_v1* source)
{
    (void)data;
    (void)source;
    done = 1;
}

static const struct zwlr_data_control_source_v1_listener source_listener = { on_send, on_cancelled };

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--mark") && i + 1 < argc)
            mark = argv[++i];
        else if (!strcmp(argv[i], "--hang"))
            hang = 1;
        else if (!strcmp(argv[i], "--tell-reads"))
            tell_reads = 1;
    }
    size_t cap = 65536;
    text = malloc(cap);
    size_t n;
    while (text && (n = fread(text + text_size, 1, cap - text_size, stdin)) > 0) {
        text_size += n;
        if (text_size == cap)
            text = realloc(text, cap *= 2);
    }
    struct wl_display* display = wl_display_connect(NULL);
    if (!display || !text)
        return 1;
    if (!data_control_bind(display, &globals)) {
        fprintf(stderr, "data_control_offer: no data control\n");
        return 1;
    }
    struct zwlr_data_control_device_v1* device
        = zwlr_data_control_manager_v1_get_data_device(globals.manager, globals.seat);
    struct zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(globals.manager);
    zwlr_data_control_source_v1_add_listener(source, &source_listener, NULL);
    zwlr_data_control_source_v1_offer(source, "text/plain;charset=utf-8");
    zwlr_data_control_source_v1_offer(source, "text/plain");
    if (mark)
        zwlr_data_control_source_v1_offer(source, "x-kde-passwordManagerHint");
    zwlr_data_control_device_v1_set_selection(device, source);
    wl_display_roundtrip(display);
    printf("ready\n");
    fflush(stdout);
    while (!done && wl_display_dispatch(display) >= 0) { }
    return 0;
}
