/* A system tray of the tests' own on the X server of $DISPLAY, as the panels of
 * the common desktops offer it (the freedesktop system tray protocol, XEmbed): it
 * owns the selection _NET_SYSTEM_TRAY_S0, announces itself with a MANAGER message
 * and takes every icon that asks to dock into a strip of its own at the screen's
 * top right edge. It prints, one line each and flushed at once:
 *   ready                      once the selection is ours
 *   docked WINDOW X Y          an icon took its place, X Y its centre on the screen
 *   undocked WINDOW            the icon's window went away
 * and runs until it is ended by a signal. */
#include <xcb/xcb.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { iconSize = 24, stripWidth = 8 * iconSize };

static xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
    xcb_atom_t result = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return result;
}

static void message(xcb_connection_t* c, xcb_window_t to, xcb_atom_t type, uint32_t mask, const uint32_t data[5])
{
    xcb_client_message_event_t event;
    memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = to;
    event.type = type;
    memcpy(event.data.data32, data, 5 * sizeof(uint32_t));
    xcb_send_event(c, 0, to, mask, (const char*)&event);
}

int main(void)
{
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c))
        return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t selection = atom(c, "_NET_SYSTEM_TRAY_S0");
    const xcb_atom_t manager = atom(c, "MANAGER");
    const xcb_atom_t opcode = atom(c, "_NET_SYSTEM_TRAY_OPCODE");
    const xcb_atom_t xembed = atom(c, "_XEMBED");
    const xcb_atom_t orientation = atom(c, "_NET_SYSTEM_TRAY_ORIENTATION");
    const xcb_atom_t visual = atom(c, "_NET_SYSTEM_TRAY_VISUAL");

    /* The strip: outside the window manager's hands, as a panel's tray is. */
    const int16_t left = (int16_t)(screen->width_in_pixels - stripWidth);
    const xcb_window_t strip = xcb_generate_id(c);
    const uint32_t values[] = { screen->white_pixel, 1, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY };
    xcb_create_window(c, XCB_COPY_FROM_PARENT, strip, screen->root, left, 0, stripWidth, iconSize, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
        XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    const uint32_t horizontal = 0;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, strip, orientation, XCB_ATOM_CARDINAL, 32, 1, &horizontal);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, strip, visual, XCB_ATOM_VISUALID, 32, 1, &screen->root_visual);
    xcb_map_window(c, strip);

    xcb_set_selection_owner(c, strip, selection, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* owner
        = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), NULL);
    const int ours = owner && owner->owner == strip;
    free(owner);
    if (!ours)
        return 1;
    const uint32_t announce[5] = { XCB_CURRENT_TIME, selection, strip, 0, 0 };
    message(c, screen->root, manager, XCB_EVENT_MASK_STRUCTURE_NOTIFY, announce);
    xcb_flush(c);
    printf("ready\n");
    fflush(stdout);

    int docked = 0;
    xcb_generic_event_t* event;
    while ((event = xcb_wait_for_event(c))) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CLIENT_MESSAGE) {
            const xcb_client_message_event_t* m = (const xcb_client_message_event_t*)event;
            /* SYSTEM_TRAY_REQUEST_DOCK: data32[2] is the icon's window. */
            if (m->type == opcode && m->format == 32 && m->data.data32[1] == 0) {
                const xcb_window_t icon = m->data.data32[2];
                const int16_t x = (int16_t)(docked * iconSize);
                ++docked;
                xcb_reparent_window(c, icon, strip, x, 0);
                const uint32_t size[] = { iconSize, iconSize };
                xcb_configure_window(c, icon, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
                xcb_map_window(c, icon);
                /* XEMBED_EMBEDDED_NOTIFY, protocol version 0. */
                const uint32_t embedded[5] = { XCB_CURRENT_TIME, 0, 0, strip, 0 };
                message(c, icon, xembed, XCB_EVENT_MASK_NO_EVENT, embedded);
                xcb_flush(c);
                printf("docked %u %d %d\n", icon, left + x + iconSize / 2, iconSize / 2);
                fflush(stdout);
            }
        } else if (type == XCB_DESTROY_NOTIFY) {
            const xcb_destroy_notify_event_t* d = (const xcb_destroy_notify_event_t*)event;
            if (d->window != strip) {
                printf("undocked %u\n", d->window);
                fflush(stdout);
            }
        } else if (type == XCB_REPARENT_NOTIFY) {
            const xcb_reparent_notify_event_t* r = (const xcb_reparent_notify_event_t*)event;
            if (r->parent != strip) {
                printf("undocked %u\n", r->window);
                fflush(stdout);
            }
        }
        free(event);
    }
    return 0;
}
