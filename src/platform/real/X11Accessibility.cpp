#include "platform/real/X11Accessibility.h"

#include "platform/real/X11Connection.h"

namespace {
// Element handles: the window id, with this bit for the window's close button.
constexpr quint64 closeButtonBit = quint64(1) << 32;

bool isWindowType(X11Connection::Type type)
{
    using Type = X11Connection::Type;
    return type == Type::Normal || type == Type::Dialog || type == Type::Utility;
}

std::vector<X11Connection::Client> windowsOf(X11Connection& x, qint32 pid)
{
    std::vector<X11Connection::Client> own;
    for (X11Connection::Client& client : x.clients())
        if (client.pid == pid && isWindowType(client.type))
            own.push_back(std::move(client));
    return own;
}

// The window that has (or last had) the application's focus: the active window
// when it is the application's, else its front-most shown window.
std::optional<X11Connection::Client> focusedWindow(X11Connection& x, qint32 pid)
{
    const xcb_window_t active = x.activeWindow();
    std::vector<X11Connection::Client> own = windowsOf(x, pid);
    for (const auto& client : own)
        if (client.window == active)
            return client;
    for (const auto& client : own)
        if (!client.hidden)
            return client;
    return std::nullopt;
}
} // namespace

X11Accessibility::X11Accessibility() : x_(X11Connection::shared()) {}
X11Accessibility::~X11Accessibility() = default;

AXValue X11Accessibility::attribute(const AXElement& element, const QString& name)
{
    if (!x_->ok())
        return std::monostate{};
    if (element.isApplication())
        return applicationAttribute(element.pid, name);
    return windowAttribute(element, name);
}

AXValue X11Accessibility::applicationAttribute(qint32 pid, const QString& name)
{
    if (name == AX::windows) {
        QList<AXElement> list;
        for (const auto& client : windowsOf(*x_, pid))
            list.append(windowElement(pid, client.window));
        return list;
    }
    if (name == AX::focusedWindow) {
        if (auto focused = focusedWindow(*x_, pid))
            return windowElement(pid, focused->window);
        return std::monostate{};
    }
    if (name == AX::frontmost) {
        const xcb_window_t active = x_->activeWindow();
        auto client = active ? x_->client(active) : std::nullopt;
        return client && client->pid == pid;
    }
    return std::monostate{};
}

AXValue X11Accessibility::windowAttribute(const AXElement& element, const QString& name)
{
    if (element.ref & closeButtonBit) {
        if (name == AX::role)
            return QStringLiteral("AXButton");
        return std::monostate{};
    }
    const auto client = x_->client(xcb_window_t(element.ref));
    if (!client || client->pid != element.pid)
        return std::monostate{};
    if (name == AX::role)
        return isWindowType(client->type) ? AX::windowRole : QStringLiteral("AXUnknown");
    if (name == AX::title)
        return client->title;
    if (name == AX::minimized)
        return client->hidden;
    if (name == AX::position)
        return QPointF(client->frame.topLeft());
    if (name == AX::size)
        return QSizeF(client->frame.size());
    if (name == AX::main)
        return x_->activeWindow() == client->window;
    if (name == AX::fullScreen)
        return client->fullScreen;
    if (name == AX::closeButton)
        return AXElement{element.pid, element.ref | closeButtonBit};
    return std::monostate{};
}

void X11Accessibility::setAttribute(const AXElement& element, const QString& name, const AXValue& value)
{
    if (!x_->ok())
        return;
    const bool* flag = std::get_if<bool>(&value);
    if (element.isApplication()) {
        if (name == AX::focusedWindow) {
            if (const auto* window = std::get_if<AXElement>(&value); window && !window->isApplication())
                x_->activate(xcb_window_t(window->ref));
        } else if (name == AX::frontmost && flag && *flag) {
            if (auto focused = focusedWindow(*x_, element.pid))
                x_->activate(focused->window);
        }
        return;
    }
    if (element.ref & closeButtonBit)
        return;
    const auto window = xcb_window_t(element.ref);
    if (name == AX::minimized && flag)
        *flag ? x_->iconify(window) : x_->deiconify(window);
    // "AXMain" has no counterpart of its own: X11 knows one focused window, and the
    // focus request that follows it makes the window main as well.
}

void X11Accessibility::perform(const AXElement& element, const QString& action)
{
    if (!x_->ok() || element.isApplication())
        return;
    if (action == AX::press && (element.ref & closeButtonBit))
        x_->close(xcb_window_t(element.ref & ~closeButtonBit));
    else if (action == AX::raise && !(element.ref & closeButtonBit))
        x_->raise(xcb_window_t(element.ref));
}
