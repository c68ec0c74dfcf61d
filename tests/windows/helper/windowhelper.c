/* A tiny X11 client for the window tests: opens one window per "TITLE WIDTHxHEIGHT"
 * argument pair, filled with a solid colour, with the properties a desktop
 * application sets (_NET_WM_NAME, WM_CLASS, _NET_WM_PID, WM_DELETE_WINDOW).
 * Closes a window when the window manager asks and ends after the last one.
 *
 * Options before the pairs make it behave like less careful clients:
 *   --no-pid          no _NET_WM_PID on its windows
 *   --leader          a hidden client leader window (WM_CLIENT_LEADER) that carries
 *                     the _NET_WM_PID the shown windows lack (with --no-pid)
 *   --instance NAME   the instance part of WM_CLASS (default "delvanehelper")
 *   --colour RRGGBB   one colour for every window */
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
    xcb_atom_t result = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return result;
}

int main(int argc, char** argv)
{
    xcb_connection_t* c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c))
        return 2;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t netName = atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");
    const xcb_atom_t netPid = atom(c, "_NET_WM_PID");
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
    const xcb_atom_t deleteWindow = atom(c, "WM_DELETE_WINDOW");
    const uint32_t pid = (uint32_t)getpid();
    static const uint32_t colours[] = { 0x00c03020, 0x002060c0, 0x0020a040, 0x00a0a020 };
    int withPid = 1, withLeader = 0;
    const char* instance = "delvanehelper";
    long colour = -1;
    int first = 1;
    for (; first < argc && strncmp(argv[first], "--", 2) == 0; ++first) {
        if (strcmp(argv[first], "--no-pid") == 0)
            withPid = 0;
        else if (strcmp(argv[first], "--leader") == 0)
            withLeader = 1;
        else if (strcmp(argv[first], "--instance") == 0 && first + 1 < argc)
            instance = argv[++first];
        else if (strcmp(argv[first], "--colour") == 0 && first + 1 < argc)
            colour = strtol(argv[++first], NULL, 16);
    }
    char wmClass[256];
    const size_t instanceLength = strlen(instance) < 200 ? strlen(instance) : 200;
    memcpy(wmClass, instance, instanceLength);
    wmClass[instanceLength] = 0;
    memcpy(wmClass + instanceLength + 1, "DelvaneHelper", sizeof "DelvaneHelper");
    const uint32_t wmClassLength = (uint32_t)(instanceLength + 1 + sizeof "DelvaneHelper");
    xcb_window_t leader = XCB_NONE;
    if (withLeader) {
        leader = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, leader, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            screen->root_visual, 0, NULL);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, leader, netPid, XCB_ATOM_CARDINAL, 32, 1, &pid);
    }
    const xcb_atom_t clientLeader = atom(c, "WM_CLIENT_LEADER");

    int open = 0;
    for (int i = first; i + 1 < argc; i += 2) {
        const char* title = argv[i];
        unsigned width = 200, height = 150;
        sscanf(argv[i + 1], "%ux%u", &width, &height);
        const xcb_window_t w = xcb_generate_id(c);
        const uint32_t values[]
            = { colour >= 0 ? (uint32_t)colour : colours[open % 4], XCB_EVENT_MASK_STRUCTURE_NOTIFY };
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, (int16_t)(40 + 60 * open),
            (int16_t)(40 + 60 * open), (uint16_t)width, (uint16_t)height, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netName, utf8, 8, (uint32_t)strlen(title), title);
        xcb_change_property(
            c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, (uint32_t)strlen(title), title);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, wmClassLength, wmClass);
        if (withPid)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netPid, XCB_ATOM_CARDINAL, 32, 1, &pid);
        if (leader != XCB_NONE)
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, clientLeader, XCB_ATOM_WINDOW, 32, 1, &leader);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, protocols, XCB_ATOM_ATOM, 32, 1, &deleteWindow);
        xcb_size_hints_t hints;
        memset(&hints, 0, sizeof hints);
        xcb_icccm_size_hints_set_position(&hints, 1, 40 + 60 * open, 40 + 60 * open);
        xcb_icccm_set_wm_normal_hints(c, w, &hints);
        xcb_map_window(c, w);
        ++open;
    }
    xcb_flush(c);

    xcb_generic_event_t* event;
    while (open > 0 && (event = xcb_wait_for_event(c))) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CLIENT_MESSAGE) {
            xcb_client_message_event_t* message = (xcb_client_message_event_t*)event;
            if (message->type == protocols && message->data.data32[0] == deleteWindow) {
                xcb_destroy_window(c, message->window);
                xcb_flush(c);
            }
        } else if (type == XCB_DESTROY_NOTIFY) {
            --open;
        }
        free(event);
    }
    xcb_disconnect(c);
    return 0;
}
