/* A tiny X11 client for the window tests: opens one window per "TITLE WIDTHxHEIGHT"
 * argument pair, filled with a solid colour, with the properties a desktop
 * application sets (_NET_WM_NAME, WM_CLASS, _NET_WM_PID, WM_DELETE_WINDOW).
 * Closes a window when the window manager asks and ends after the last one.
 *
 * A size may carry its place, "WIDTHxHEIGHT+X+Y"; without one the windows step down
 * from 40,40.
 *
 * Options before the pairs make it behave like less careful clients:
 *   --no-pid          no _NET_WM_PID on its windows
 *   --leader          a hidden client leader window (WM_CLIENT_LEADER) that carries
 *                     the _NET_WM_PID the shown windows lack (with --no-pid)
 *   --instance NAME   the instance part of WM_CLASS (default "delvanehelper")
 *   --colour RRGGBB   one colour for every window
 * and like other kinds of windows:
 *   --transient       every window after the first is a dialog of the first (WM_TRANSIENT_FOR)
 *   --fixed           windows that cannot be resized (minimum and maximum size alike)
 *   --least           windows that grow but never shrink below their first size
 *   --no-input        windows that never take the keyboard focus (WM_HINTS input False,
 *                     no WM_TAKE_FOCUS), as clocks and eyes are
 *   --clicks          a button press in a window retitles it "Taste N" (N: the button)
 *
 * SIGUSR1 opens one more window ("Neu 1", "Neu 2", … of 420 x 280). */
#include <xcb/xcb.h>
#include <xcb/xcb_icccm.h>

#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

struct Helper {
    xcb_connection_t* c;
    xcb_screen_t* screen;
    xcb_atom_t netName, utf8, netPid, protocols, deleteWindow, clientLeader;
    uint32_t pid;
    int withPid, transient, fixed, least, noInput, clicks;
    long colour;
    char wmClass[256];
    uint32_t wmClassLength;
    xcb_window_t leader, first;
    int open;
};

static int wakeup[2] = { -1, -1 };

static void more(int signal)
{
    (void)signal;
    const char byte = 1;
    ssize_t written = write(wakeup[1], &byte, 1);
    (void)written;
}

static xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, (uint16_t)strlen(name), name), NULL);
    xcb_atom_t result = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return result;
}

static void makeWindow(struct Helper* h, const char* title, unsigned width, unsigned height, int x, int y)
{
    static const uint32_t colours[] = { 0x00c03020, 0x002060c0, 0x0020a040, 0x00a0a020 };
    xcb_connection_t* c = h->c;
    const int16_t place = (int16_t)(40 + 60 * h->open);
    const int16_t left = x >= 0 ? (int16_t)x : place;
    const int16_t top = y >= 0 ? (int16_t)y : place;
    const xcb_window_t w = xcb_generate_id(c);
    const uint32_t values[] = { h->colour >= 0 ? (uint32_t)h->colour : colours[h->open % 4],
        XCB_EVENT_MASK_STRUCTURE_NOTIFY | (h->clicks ? XCB_EVENT_MASK_BUTTON_PRESS : 0) };
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, h->screen->root, left, top, (uint16_t)width, (uint16_t)height, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, h->screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, h->netName, h->utf8, 8, (uint32_t)strlen(title), title);
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, (uint32_t)strlen(title), title);
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, h->wmClassLength, h->wmClass);
    if (h->withPid)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, h->netPid, XCB_ATOM_CARDINAL, 32, 1, &h->pid);
    if (h->leader != XCB_NONE)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, h->clientLeader, XCB_ATOM_WINDOW, 32, 1, &h->leader);
    if (h->transient && h->first != XCB_NONE)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &h->first);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, h->protocols, XCB_ATOM_ATOM, 32, 1, &h->deleteWindow);
    xcb_size_hints_t hints;
    memset(&hints, 0, sizeof hints);
    xcb_icccm_size_hints_set_position(&hints, 1, left, top);
    if (h->fixed || h->least)
        xcb_icccm_size_hints_set_min_size(&hints, (int32_t)width, (int32_t)height);
    if (h->fixed)
        xcb_icccm_size_hints_set_max_size(&hints, (int32_t)width, (int32_t)height);
    xcb_icccm_set_wm_normal_hints(c, w, &hints);
    if (h->noInput) {
        xcb_icccm_wm_hints_t wmHints;
        memset(&wmHints, 0, sizeof wmHints);
        xcb_icccm_wm_hints_set_input(&wmHints, 0);
        xcb_icccm_wm_hints_set_normal(&wmHints);
        xcb_icccm_set_wm_hints(c, w, &wmHints);
    }
    xcb_map_window(c, w);
    if (h->first == XCB_NONE)
        h->first = w;
    ++h->open;
}

int main(int argc, char** argv)
{
    struct Helper h;
    memset(&h, 0, sizeof h);
    h.c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(h.c))
        return 2;
    xcb_connection_t* c = h.c;
    h.screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    h.netName = atom(c, "_NET_WM_NAME");
    h.utf8 = atom(c, "UTF8_STRING");
    h.netPid = atom(c, "_NET_WM_PID");
    h.protocols = atom(c, "WM_PROTOCOLS");
    h.deleteWindow = atom(c, "WM_DELETE_WINDOW");
    h.clientLeader = atom(c, "WM_CLIENT_LEADER");
    h.pid = (uint32_t)getpid();
    h.withPid = 1;
    h.colour = -1;
    int withLeader = 0;
    const char* instance = "delvanehelper";
    int first = 1;
    for (; first < argc && strncmp(argv[first], "--", 2) == 0; ++first) {
        if (strcmp(argv[first], "--no-pid") == 0)
            h.withPid = 0;
        else if (strcmp(argv[first], "--leader") == 0)
            withLeader = 1;
        else if (strcmp(argv[first], "--instance") == 0 && first + 1 < argc)
            instance = argv[++first];
        else if (strcmp(argv[first], "--colour") == 0 && first + 1 < argc)
            h.colour = strtol(argv[++first], NULL, 16);
        else if (strcmp(argv[first], "--transient") == 0)
            h.transient = 1;
        else if (strcmp(argv[first], "--fixed") == 0)
            h.fixed = 1;
        else if (strcmp(argv[first], "--least") == 0)
            h.least = 1;
        else if (strcmp(argv[first], "--clicks") == 0)
            h.clicks = 1;
        else if (strcmp(argv[first], "--no-input") == 0)
            h.noInput = 1;
    }
    const size_t instanceLength = strlen(instance) < 200 ? strlen(instance) : 200;
    memcpy(h.wmClass, instance, instanceLength);
    h.wmClass[instanceLength] = 0;
    memcpy(h.wmClass + instanceLength + 1, "DelvaneHelper", sizeof "DelvaneHelper");
    h.wmClassLength = (uint32_t)(instanceLength + 1 + sizeof "DelvaneHelper");
    h.leader = XCB_NONE;
    if (withLeader) {
        h.leader = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, h.leader, h.screen->root, 0, 0, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, h.screen->root_visual, 0, NULL);
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, h.leader, h.netPid, XCB_ATOM_CARDINAL, 32, 1, &h.pid);
    }

    for (int i = first; i + 1 < argc; i += 2) {
        unsigned width = 200, height = 150;
        int x = -1, y = -1;
        sscanf(argv[i + 1], "%ux%u+%d+%d", &width, &height, &x, &y);
        makeWindow(&h, argv[i], width, height, x, y);
    }
    xcb_flush(c);

    if (pipe(wakeup) == 0) {
        struct sigaction action;
        memset(&action, 0, sizeof action);
        action.sa_handler = more;
        sigaction(SIGUSR1, &action, NULL);
    }
    int added = 0;
    while (h.open > 0) {
        xcb_generic_event_t* event = xcb_poll_for_event(c);
        if (!event) {
            if (xcb_connection_has_error(c))
                break;
            struct pollfd fds[2] = { { xcb_get_file_descriptor(c), POLLIN, 0 }, { wakeup[0], POLLIN, 0 } };
            if (poll(fds, wakeup[0] >= 0 ? 2 : 1, -1) < 0 && errno != EINTR)
                break;
            char byte;
            if (wakeup[0] >= 0 && (fds[1].revents & POLLIN) && read(wakeup[0], &byte, 1) == 1) {
                char title[32];
                snprintf(title, sizeof title, "Neu %d", ++added);
                makeWindow(&h, title, 420, 280, -1, -1);
                xcb_flush(c);
            }
            continue;
        }
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_CLIENT_MESSAGE) {
            xcb_client_message_event_t* message = (xcb_client_message_event_t*)event;
            if (message->type == h.protocols && message->data.data32[0] == h.deleteWindow) {
                xcb_destroy_window(c, message->window);
                xcb_flush(c);
            }
        } else if (type == XCB_BUTTON_PRESS) {
            xcb_button_press_event_t* press = (xcb_button_press_event_t*)event;
            char title[32];
            snprintf(title, sizeof title, "Taste %d", press->detail);
            xcb_change_property(
                c, XCB_PROP_MODE_REPLACE, press->event, h.netName, h.utf8, 8, (uint32_t)strlen(title), title);
            xcb_flush(c);
        } else if (type == XCB_DESTROY_NOTIFY) {
            --h.open;
        }
        free(event);
    }
    xcb_disconnect(c);
    return 0;
}
