#include "platform/FloatingWindows.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QVariant>
#include <QWidget>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {
xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, quint16(std::strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

const char* const levelProperty = "delvaneWindowLevel";

// Keeps Qt's idea of a dock window's place equal to the server's. Under a
// reparenting window manager Qt can take a stale position from a configure
// notice around the window's mapping (openbox: the origin) and keep it while
// the window stands where it was asked to: every mapping between the window and
// the screen (a drop's place on the strip, a menu or stack placed at a tile)
// would then be off by the window's position. At each exposure and move the
// server is asked once; when the window stands where the program put it, as
// large as Qt's window holds it, and only Qt's place disagrees, the window
// manager is asked to move the window to where it stands, which it confirms to
// Qt. While a move or resize of the program's is still on its way through the
// window manager the server's frame is an old one, and nothing is done. Only the
// place is ever asked for: a size in the request would be the size of the
// moment, and a window grown as it showed could shrink back for good.
class PlaceKeeper : public QObject {
public:
    PlaceKeeper(QWidget* widget, QWindow* window, xcb_connection_t* connection)
        : QObject(window)
        , widget_(widget)
        , window_(window)
        , connection_(connection)
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Expose || event->type() == QEvent::Move)
            check();
        return false;
    }

private:
    void check()
    {
        if (!widget_ || !window_->isVisible() || window_->parent())
            return;
        const xcb_window_t id = xcb_window_t(window_->winId());
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        const xcb_screen_t* root = xcb_setup_roots_iterator(setup).data;
        if (!root)
            return;
        const xcb_translate_coordinates_cookie_t origin = xcb_translate_coordinates(connection_, id, root->root, 0, 0);
        const xcb_get_geometry_cookie_t size = xcb_get_geometry(connection_, id);
        xcb_translate_coordinates_reply_t* place = xcb_translate_coordinates_reply(connection_, origin, nullptr);
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection_, size, nullptr);
        const bool answered = place && geometry;
        const QRect server = answered ? QRect(place->dst_x, place->dst_y, geometry->width, geometry->height) : QRect();
        std::free(place);
        std::free(geometry);
        const QRect held = window_->geometry();
        if (!answered || server != widget_->geometry() || held.size() != server.size()
            || held.topLeft() == server.topLeft())
            return;
        // Asking to be moved to the place it has makes the window manager confirm
        // the frame with a synthetic notice, which Qt takes as it stands. Only the
        // place is asked for: a size in the request could be an old one.
        const uint32_t at[] = { uint32_t(server.x()), uint32_t(server.y()) };
        xcb_configure_window(connection_, id, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, at);
        xcb_flush(connection_);
    }

    QPointer<QWidget> widget_;
    QWindow* window_;
    xcb_connection_t* connection_;
};

// Watches the window manager's stacking list on a connection of its own (Qt's
// connection is Qt's to read) and raises our windows back into level order.
class LevelKeeper : public QObject {
public:
    explicit LevelKeeper(QObject* parent)
        : QObject(parent)
    {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_))
            return;
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        stacking_ = atom(connection_, "_NET_CLIENT_LIST_STACKING");
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
        connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
    }
    ~LevelKeeper() override
    {
        notifier_.reset();
        xcb_disconnect(connection_);
    }

    void add(QWidget* window)
    {
        for (const QPointer<QWidget>& known : std::as_const(windows_))
            if (known == window)
                return;
        windows_.append(window);
    }

private:
    void readEvents()
    {
        // The round trip of a restack reads whatever else arrived meanwhile into the
        // connection's queue, where the socket notifier never sees it: a change that
        // came then is handled here, not lost until the next one.
        for (;;) {
            bool changed = false;
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY)
                    changed = changed || reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == stacking_;
                std::free(event);
            }
            if (xcb_connection_has_error(connection_)) {
                notifier_->setEnabled(false);
                return;
            }
            if (!changed)
                return;
            restack();
        }
    }

    // Our shown windows bottom to top as the window manager stacks them; from the
    // first one out of level order on, each is raised in level order.
    void restack()
    {
        windows_.removeAll(nullptr);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, root_, stacking_, XCB_ATOM_WINDOW, 0, 1 << 16), nullptr);
        std::vector<xcb_window_t> order;
        if (reply && reply->format == 32) {
            const auto* data = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
            order.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        struct Ours {
            xcb_window_t window;
            int level;
        };
        std::vector<Ours> current;
        for (xcb_window_t window : order)
            for (const QPointer<QWidget>& widget : std::as_const(windows_))
                if (widget->isVisible() && xcb_window_t(widget->internalWinId()) == window)
                    current.push_back({ window, widget->property(levelProperty).toInt() });
        std::vector<Ours> wanted = current;
        std::stable_sort(wanted.begin(), wanted.end(), [](const Ours& a, const Ours& b) { return a.level < b.level; });
        size_t first = 0;
        while (first < current.size() && current[first].window == wanted[first].window)
            ++first;
        for (size_t i = first; i < wanted.size(); ++i) {
            const uint32_t above = XCB_STACK_MODE_ABOVE;
            xcb_configure_window(connection_, wanted[i].window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        }
        xcb_flush(connection_);
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_atom_t stacking_ = XCB_ATOM_NONE;
    std::unique_ptr<QSocketNotifier> notifier_;
    QList<QPointer<QWidget>> windows_;
};

// Lives as long as the application object.
LevelKeeper* levelKeeper()
{
    static QPointer<LevelKeeper> keeper;
    if (!keeper)
        keeper = new LevelKeeper(qApp);
    return keeper;
}
} // namespace

void setWindowLevel(QWidget* window, int level)
{
    if (!window)
        return;
    window->setProperty(levelProperty, level);
    if (!window->isWindow() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    levelKeeper()->add(window);
}

void floatAbove(QWidget* dialog, QWidget* over)
{
    if (!dialog || !over)
        return;
    const QVariant level = over->window()->property(levelProperty);
    if (!level.isValid())
        return;
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowLevel(dialog, level.toInt() + 1);
}

void floatOnEveryDesktop(QWidget* window)
{
    if (!window || !window->isWindow() || QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    xcb_connection_t* connection = x11->connection();
    const xcb_window_t id = xcb_window_t(window->winId());

    // The window is not mapped yet: its state property is read by the window
    // manager when it is, and Qt adds its own entries to what it finds there.
    static const char* const wanted[]
        = { "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER" };
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    std::vector<xcb_atom_t> atoms;
    xcb_get_property_reply_t* reply
        = xcb_get_property_reply(connection, xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 64), nullptr);
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        atoms.assign(data, data + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    for (const char* name : wanted) {
        const xcb_atom_t value = atom(connection, name);
        if (value != XCB_ATOM_NONE && std::find(atoms.begin(), atoms.end(), value) == atoms.end())
            atoms.push_back(value);
    }
    xcb_change_property(
        connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, quint32(atoms.size()), atoms.data());
    const quint32 everyDesktop = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom(connection, "_NET_WM_DESKTOP"), XCB_ATOM_CARDINAL,
        32, 1, &everyDesktop);
}

void prepareDockWindow(QWidget* window, Qt::WindowFlags extra)
{
    if (!window)
        return;
    window->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
        | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint | extra);
    window->setAttribute(Qt::WA_X11NetWmWindowTypeDock);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_X11DoNotAcceptFocus);
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    floatOnEveryDesktop(window);
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    // An explicit empty reservation: the bar floats over the windows, as the dock
    // it stands in for does while the system's own one hides.
    xcb_connection_t* connection = x11->connection();
    const xcb_window_t id = xcb_window_t(window->winId());
    // Qt writes the type from the window's flags when it makes the window; it is
    // replaced before the window is mapped, which is when the window manager reads it.
    const xcb_atom_t dock = atom(connection, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(
        connection, XCB_PROP_MODE_REPLACE, id, atom(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &dock);
    const quint32 none[12] = {};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom(connection, "_NET_WM_STRUT_PARTIAL"),
        XCB_ATOM_CARDINAL, 32, 12, none);
    xcb_change_property(
        connection, XCB_PROP_MODE_REPLACE, id, atom(connection, "_NET_WM_STRUT"), XCB_ATOM_CARDINAL, 32, 4, none);
    if (QWindow* handle = window->windowHandle();
        handle && !handle->findChild<PlaceKeeper*>(QString(), Qt::FindDirectChildrenOnly))
        new PlaceKeeper(window, handle, connection);
}

void focusDockWindow(QWidget* window)
{
    if (!window || !window->isWindow() || !window->isVisible())
        return;
    auto* x11 = QGuiApplication::platformName() == QLatin1String("xcb")
        ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
        : nullptr;
    if (!x11 || !x11->connection()) {
        QApplication::setActiveWindow(window);
        return;
    }
    xcb_connection_t* connection = x11->connection();
    xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, xcb_window_t(window->winId()), XCB_CURRENT_TIME);
    xcb_flush(connection);
}

bool translucentWindows()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return true;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return true;
    xcb_connection_t* connection = x11->connection();
    // The selection is per X screen: the one $DISPLAY names, as Qt connected to it.
    int display = 0;
    int screen = 0;
    char* host = nullptr;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0)
        screen = 0;
    std::free(host);
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, atom(connection, name.constData())), nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    std::free(reply);
    return owned;
}
