#pragma once

// A connection of the test's own to the X server, to see what the window manager
// and the programs did without going through the code under test: the managed
// windows, their properties, geometry and stacking.
#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// What the screen of `display` (default: $DISPLAY) shows in a rectangle, as the X
// server has it; null when it cannot be read.
inline QImage screenImage(const QRect& r, const char* display = nullptr)
{
    xcb_connection_t* c = xcb_connect(display, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_get_image_reply_t* reply = xcb_get_image_reply(c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()),
            uint16_t(r.height()), ~0u),
        nullptr);
    QImage image;
    if (reply && reply->depth == 24)
        image = QImage(xcb_get_image_data(reply), r.width(), r.height(), QImage::Format_RGB32).copy();
    std::free(reply);
    xcb_disconnect(c);
    return image;
}

class XProbe {
public:
    XProbe()
        : c_(xcb_connect(nullptr, nullptr))
    {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    }
    ~XProbe() { xcb_disconnect(c_); }
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;

    xcb_window_t root() const { return root_; }

    xcb_atom_t atom(const char* name)
    {
        auto* reply = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return result;
    }

    std::vector<uint32_t> property(xcb_window_t window, const char* name, xcb_atom_t type = XCB_ATOM_ANY)
    {
        auto* reply = xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, atom(name), type, 0, 4096), nullptr);
        std::vector<uint32_t> values;
        if (reply && reply->format == 32) {
            auto* data = static_cast<uint32_t*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
        return values;
    }

    // A property of 8-bit text, as UTF-8.
    std::string atomName(xcb_atom_t value)
    {
        auto* reply = xcb_get_atom_name_reply(c_, xcb_get_atom_name(c_, value), nullptr);
        std::string name = reply
            ? std::string(xcb_get_atom_name_name(reply), size_t(xcb_get_atom_name_name_length(reply)))
            : std::to_string(value);
        free(reply);
        return name;
    }
    QString text(xcb_window_t window, const char* name) { return QString::fromUtf8(bytes(window, atom(name))); }
    // The instance name of a window's class (the first part of WM_CLASS).
    QByteArray instance(xcb_window_t window) { return QByteArray(bytes(window, XCB_ATOM_WM_CLASS).constData()); }

    uint32_t rootValue(const char* name)
    {
        auto values = property(root_, name, XCB_ATOM_CARDINAL);
        return values.empty() ? 0 : values.front();
    }

    xcb_window_t active()
    {
        auto values = property(root_, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
        return values.empty() ? 0 : values.front();
    }

    // The managed windows, in the order they were mapped, and bottom to top.
    std::vector<uint32_t> clients() { return property(root_, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW); }
    std::vector<uint32_t> stacking() { return property(root_, "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW); }
    bool managed(xcb_window_t window)
    {
        const std::vector<uint32_t> list = clients();
        return std::find(list.begin(), list.end(), window) != list.end();
    }
    bool above(xcb_window_t upper, xcb_window_t lower)
    {
        const std::vector<uint32_t> list = stacking();
        const auto u = std::find(list.begin(), list.end(), upper);
        const auto l = std::find(list.begin(), list.end(), lower);
        return u != list.end() && l != list.end() && u > l;
    }

    // The managed window of `pid` whose client area has this size.
    xcb_window_t windowOf(qint32 pid, QSize size)
    {
        for (uint32_t window : clients()) {
            const std::vector<uint32_t> owner = property(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
            if (!owner.empty() && qint32(owner.front()) == pid && clientRect(window).size() == size)
                return window;
        }
        return XCB_WINDOW_NONE;
    }
    // The managed window with this title, of any client.
    xcb_window_t windowTitled(const QString& title)
    {
        for (uint32_t window : clients())
            if (text(window, "_NET_WM_NAME") == title)
                return window;
        return XCB_WINDOW_NONE;
    }

    // A shown popup menu of `pid`: a window outside the window manager's hands (no
    // tooltip) at the top of the stack. Its rectangle; null when there is none.
    QRect popupMenuOf(qint32 pid)
    {
        auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr);
        QRect found;
        if (tree) {
            const xcb_window_t* children = xcb_query_tree_children(tree);
            for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
                const std::vector<uint32_t> owner = property(children[i], "_NET_WM_PID", XCB_ATOM_CARDINAL);
                const std::vector<uint32_t> type = property(children[i], "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM);
                auto* attributes
                    = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, children[i]), nullptr);
                const bool popup
                    = attributes && attributes->override_redirect && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
                free(attributes);
                const QRect where = clientRect(children[i]);
                if (popup && !owner.empty() && qint32(owner.front()) == pid && where.width() > 10 && where.height() > 10
                    && std::find(type.begin(), type.end(), atom("_NET_WM_WINDOW_TYPE_TOOLTIP")) == type.end())
                    found = where;
            }
        }
        free(tree);
        return found;
    }

    // The window manager has placed, framed and shown every window it manages,
    // and the focus is on the newest one that takes it.
    bool settled()
    {
        const std::vector<uint32_t> list = clients();
        xcb_window_t newest = 0;
        for (uint32_t window : list) {
            if (!viewable(window) || property(window, "_NET_FRAME_EXTENTS").size() != 4)
                return false;
            const std::vector<uint32_t> hints = property(window, "WM_HINTS");
            // Without the input hint's flag, or with it set, the window takes the focus.
            if (hints.size() < 2 || !(hints[0] & 1) || hints[1] != 0)
                newest = window;
        }
        return newest == 0 || active() == newest;
    }

    bool viewable(xcb_window_t window)
    {
        auto* reply = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr);
        const bool shown = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        free(reply);
        return shown;
    }

    // A client's own area, in root coordinates.
    QRect clientRect(xcb_window_t window)
    {
        auto* geometry = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr);
        auto* origin = xcb_translate_coordinates_reply(c_, xcb_translate_coordinates(c_, window, root_, 0, 0), nullptr);
        QRect result;
        if (geometry && origin)
            result = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        free(geometry);
        free(origin);
        return result;
    }

    // A request to the window manager, as a pager sends it (window 0: the root's).
    void request(xcb_window_t window, const char* type, std::vector<uint32_t> data)
    {
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window ? window : root_;
        event.type = atom(type);
        for (size_t i = 0; i < data.size() && i < 5; ++i)
            event.data.data32[i] = data[i];
        xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&event));
        xcb_flush(c_);
    }

    bool hidden(xcb_window_t window)
    {
        const xcb_atom_t hiddenAtom = atom("_NET_WM_STATE_HIDDEN");
        for (uint32_t state : property(window, "_NET_WM_STATE", XCB_ATOM_ATOM))
            if (state == hiddenAtom)
                return true;
        return false;
    }

    bool exists(xcb_window_t window)
    {
        auto* reply = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr);
        free(reply);
        return reply != nullptr;
    }

    // The window manager's frame around a client, in root coordinates.
    QRect frameOf(xcb_window_t window)
    {
        xcb_window_t current = window;
        while (true) {
            auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, current), nullptr);
            const xcb_window_t parent = tree ? tree->parent : root_;
            free(tree);
            if (parent == root_ || parent == XCB_NONE)
                break;
            current = parent;
        }
        auto* geometry = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, current), nullptr);
        QRect rect;
        if (geometry)
            rect = QRect(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                geometry->height + 2 * geometry->border_width);
        free(geometry);
        return rect;
    }

    // The decorations around the client: left, right, top, bottom.
    std::vector<uint32_t> extents(xcb_window_t window)
    {
        std::vector<uint32_t> values = property(window, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL);
        values.resize(4, 0);
        return values;
    }

private:
    QByteArray bytes(xcb_window_t window, xcb_atom_t property)
    {
        auto* reply
            = xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, property, XCB_ATOM_ANY, 0, 1024), nullptr);
        QByteArray value;
        if (reply && reply->format == 8)
            value = QByteArray(
                static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        free(reply);
        return value;
    }

    xcb_connection_t* c_;
    xcb_window_t root_;
};
