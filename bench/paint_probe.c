/* Loaded into a program under measurement (LD_PRELOAD), it says on stderr
 * when that program puts a painted image into a window: "painted NS", on the
 * monotonic clock, once the request is on its way to the X server. The
 * program itself knows nothing of it.
 *
 *   LD_PRELOAD=libpaint_probe.so morunata */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <time.h>
#include <xcb/xcb.h>

/* The MIT-SHM request as libxcb-shm declares it; its segment is an XID. */
typedef uint32_t shm_seg_t;

/* The real function: next in the global scope, or in its library, which
 * Qt's platform plugin may have loaded into a scope of its own. */
static void* real_symbol(const char* library, const char* name)
{
    void* symbol = dlsym(RTLD_NEXT, name);
    if (!symbol) {
        void* loaded = dlopen(library, RTLD_LAZY | RTLD_NOLOAD);
        if (loaded)
            symbol = dlsym(loaded, name);
    }
    return symbol;
}

static void report(xcb_connection_t* c)
{
    xcb_flush(c);
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    fprintf(stderr, "painted %lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
}

xcb_void_cookie_t xcb_shm_put_image(xcb_connection_t* c, xcb_drawable_t drawable, xcb_gcontext_t gc,
    uint16_t total_width, uint16_t total_height, uint16_t src_x, uint16_t src_y, uint16_t src_width,
    uint16_t src_height, int16_t dst_x, int16_t dst_y, uint8_t depth, uint8_t format, uint8_t send_event,
    shm_seg_t shmseg, uint32_t offset)
{
    static xcb_void_cookie_t (*real)(xcb_connection_t*, xcb_drawable_t, xcb_gcontext_t, uint16_t, uint16_t, uint16_t,
        uint16_t, uint16_t, uint16_t, int16_t, int16_t, uint8_t, uint8_t, uint8_t, shm_seg_t, uint32_t);
    if (!real)
        *(void**)&real = real_symbol("libxcb-shm.so.0", "xcb_shm_put_image");
    xcb_void_cookie_t cookie = real(c, drawable, gc, total_width, total_height, src_x, src_y, src_width, src_height,
        dst_x, dst_y, depth, format, send_event, shmseg, offset);
    report(c);
    return cookie;
}

xcb_void_cookie_t xcb_put_image(xcb_connection_t* c, uint8_t format, xcb_drawable_t drawable, xcb_gcontext_t gc,
    uint16_t width, uint16_t height, int16_t dst_x, int16_t dst_y, uint8_t left_pad, uint8_t depth, uint32_t data_len,
    const uint8_t* data)
{
    static xcb_void_cookie_t (*real)(xcb_connection_t*, uint8_t, xcb_drawable_t, xcb_gcontext_t, uint16_t, uint16_t,
        int16_t, int16_t, uint8_t, uint8_t, uint32_t, const uint8_t*);
    if (!real)
        *(void**)&real = real_symbol("libxcb.so.1", "xcb_put_image");
    xcb_void_cookie_t cookie
        = real(c, format, drawable, gc, width, height, dst_x, dst_y, left_pad, depth, data_len, data);
    report(c);
    return cookie;
}
