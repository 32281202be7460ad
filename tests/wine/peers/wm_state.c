/* The part of a window manager that Wine cannot do without: the WM_STATE of
 * each top-level window, NormalState while it is mapped, none once it is
 * unmapped. Wine 10 waits for that property after it maps a window before it
 * moves, hides or maps it again; on a bare X server nothing else sets it. No
 * frames, no focus, no placement: windows stay where their program put them.
 *
 *   wm_state     prints "ready" once it watches the screen, then runs until
 *                the X server ends or it is killed */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xcb/xcb.h>

enum { kWithdrawn = 0, kNormal = 1 };

static xcb_atom_t intern(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, strlen(name), name), NULL);
    xcb_atom_t a = r ? r->atom : XCB_NONE;
    free(r);
    return a;
}

static void set_state(xcb_connection_t* c, xcb_atom_t wm_state, xcb_window_t window, uint32_t state)
{
    if (state == kWithdrawn) {
        xcb_delete_property(c, window, wm_state);
        return;
    }
    uint32_t value[2] = { state, XCB_NONE }; /* the state and the icon window */
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, wm_state, wm_state, 32, 2, value);
}

/* Windows mapped before we came: a window manager starting late adopts them. */
static void adopt_mapped(xcb_connection_t* c, xcb_atom_t wm_state, xcb_window_t root)
{
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), NULL);
    if (!tree)
        return;
    xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t* a
            = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), NULL);
        if (a && !a->override_redirect && a->map_state != XCB_MAP_STATE_UNMAPPED)
            set_state(c, wm_state, children[i], kNormal);
        free(a);
    }
    free(tree);
}

int main(void)
{
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "wm_state: cannot open the display\n");
        return 1;
    }
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_atom_t wm_state = intern(c, "WM_STATE");
    uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
    adopt_mapped(c, wm_state, root);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL)); /* the above is done */
    printf("ready\n");
    fflush(stdout);

    xcb_generic_event_t* e;
    while ((e = xcb_wait_for_event(c))) {
        switch (e->response_type & 0x7f) {
        case XCB_MAP_NOTIFY: {
            xcb_map_notify_event_t* map = (xcb_map_notify_event_t*)e;
            if (map->event == root && !map->override_redirect)
                set_state(c, wm_state, map->window, kNormal);
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            /* A withdrawal (ICCCM 4.1.4) also comes as a synthetic UnmapNotify. */
            xcb_unmap_notify_event_t* unmap = (xcb_unmap_notify_event_t*)e;
            if (unmap->event == root)
                set_state(c, wm_state, unmap->window, kWithdrawn);
            break;
        }
        }
        free(e); /* errors too: a window may be gone before we set its state */
        xcb_flush(c);
    }
    xcb_disconnect(c);
    return 0;
}
