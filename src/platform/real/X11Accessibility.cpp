#include "platform/real/X11Accessibility.h"

namespace {
// Element handles: the window id, with this bit for the window's close button.
constexpr quint64 closeButtonBit = quint64(1) << 32;
// How long one batch of window properties answers attribute reads.
constexpr auto cacheLife = std::chrono::milliseconds(250);

bool isWindowType(X11Connection::Type type)
{
    using Type = X11Connection::Type;
    return type == Type::Normal || type == Type::Dialog || type == Type::Utility;
}
} // namespace

X11Accessibility::X11Accessibility()
    : x_(X11Connection::shared())
{
}
X11Accessibility::~X11Accessibility() = default;

std::vector<X11Accessibility::Client> X11Accessibility::windowsOf(qint32 pid)
{
    std::vector<Client> all = x_->clients();
    std::vector<Client> own;
    std::lock_guard lock(cacheMutex_);
    cache_.clear();
    cachedAt_ = std::chrono::steady_clock::now();
    for (Client& client : all) {
        cache_[client.window] = client;
        if (client.pid == pid && isWindowType(client.type))
            own.push_back(std::move(client));
    }
    return own;
}

std::optional<X11Accessibility::Client> X11Accessibility::window(quint32 id)
{
    {
        std::lock_guard lock(cacheMutex_);
        if (std::chrono::steady_clock::now() - cachedAt_ < cacheLife) {
            auto it = cache_.find(id);
            if (it != cache_.end())
                return it->second;
        }
    }
    return x_->client(id);
}

void X11Accessibility::forget()
{
    std::lock_guard lock(cacheMutex_);
    cache_.clear();
}

// The window that has (or last had) the application's focus: the active window
// when it is the application's, else its front-most shown window.
std::optional<X11Accessibility::Client> X11Accessibility::focusedWindow(qint32 pid)
{
    const xcb_window_t active = x_->activeWindow();
    std::vector<Client> own = windowsOf(pid);
    for (const auto& client : own)
        if (client.window == active)
            return client;
    for (const auto& client : own)
        if (!client.hidden)
            return client;
    return std::nullopt;
}

AXValue X11Accessibility::attribute(const AXElement& element, const QString& name)
{
    if (!x_->ok())
        return std::monostate {};
    if (element.isApplication())
        return applicationAttribute(element.pid, name);
    return windowAttribute(element, name);
}

AXValue X11Accessibility::applicationAttribute(qint32 pid, const QString& name)
{
    if (name == AX::windows) {
        QList<AXElement> list;
        for (const auto& client : windowsOf(pid))
            list.append(windowElement(pid, client.window));
        return list;
    }
    if (name == AX::focusedWindow) {
        if (auto focused = focusedWindow(pid))
            return windowElement(pid, focused->window);
        return std::monostate {};
    }
    if (name == AX::frontmost) {
        const xcb_window_t active = x_->activeWindow();
        auto client = active ? x_->client(active) : std::nullopt;
        return client && client->pid == pid;
    }
    return std::monostate {};
}

AXValue X11Accessibility::windowAttribute(const AXElement& element, const QString& name)
{
    if (element.ref & closeButtonBit) {
        if (name == AX::role)
            return QStringLiteral("AXButton");
        return std::monostate {};
    }
    const auto client = window(quint32(element.ref));
    if (!client || client->pid != element.pid)
        return std::monostate {};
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
        return AXElement { element.pid, element.ref | closeButtonBit };
    return std::monostate {};
}

void X11Accessibility::setAttribute(const AXElement& element, const QString& name, const AXValue& value)
{
    if (!x_->ok())
        return;
    forget();
    const bool* flag = std::get_if<bool>(&value);
    if (element.isApplication()) {
        if (name == AX::focusedWindow) {
            if (const auto* target = std::get_if<AXElement>(&value); target && !target->isApplication())
                x_->activate(xcb_window_t(target->ref));
        } else if (name == AX::frontmost && flag && *flag) {
            if (auto focused = focusedWindow(element.pid))
                x_->activate(focused->window);
        }
        return;
    }
    if (element.ref & closeButtonBit)
        return;
    const auto id = xcb_window_t(element.ref);
    if (name == AX::minimized && flag)
        *flag ? x_->iconify(id) : x_->deiconify(id);
    // "AXMain" has no counterpart of its own: X11 knows one focused window, and the
    // focus request that follows it makes the window main as well.
}

void X11Accessibility::perform(const AXElement& element, const QString& action)
{
    if (!x_->ok() || element.isApplication())
        return;
    forget();
    if (action == AX::press && (element.ref & closeButtonBit))
        x_->close(xcb_window_t(element.ref & ~closeButtonBit));
    else if (action == AX::raise && !(element.ref & closeButtonBit))
        x_->raise(xcb_window_t(element.ref));
}
