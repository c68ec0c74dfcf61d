#include "platform/real/X11Accessibility.h"

#include "platform/real/AtspiFields.h"
#include "platform/real/AtspiMenus.h"
#include "platform/real/X11Notices.h"

#include <algorithm>
#include <cmath>

namespace {
// Element handles: the window id, with this bit for the window's close button;
// or, with the menu bit, a node of a menu bar on the accessibility bus.
constexpr quint64 closeButtonBit = quint64(1) << 32;
constexpr quint64 menuBit = quint64(1) << 33;
// Or, with the field bit, the focused element of a program on the accessibility
// bus (a text field, as a rule).
constexpr quint64 fieldBit = quint64(1) << 34;

bool isFieldNode(const AXElement& element)
{
    return element.ref & fieldBit;
}
quint32 fieldNode(const AXElement& element)
{
    return quint32(element.ref & 0xffffffffu);
}

AXValue fieldAttribute(const AXElement& element, const QString& name)
{
    AtspiFields& fields = AtspiFields::shared();
    const quint32 node = fieldNode(element);
    if (name == AX::selectedTextRange) {
        const auto range = fields.selection(node);
        if (!range)
            return std::monostate {};
        return AXRange { range->location, range->length };
    }
    const auto facts = fields.facts(node);
    if (!facts)
        return std::monostate {};
    using Kind = AtspiFields::Kind;
    if (name == AX::role) {
        if (facts->kind == Kind::comboBox)
            return AX::comboBoxRole;
        if (facts->kind == Kind::other)
            return AX::unknownSubrole;
        // Text that cannot be edited is read like a label.
        if (!facts->editable)
            return AX::staticTextRole;
        return facts->kind == Kind::multiLine ? AX::textAreaRole : AX::textFieldRole;
    }
    if (name == AX::subrole) {
        if (facts->kind == Kind::password)
            return AX::secureTextField;
        return std::monostate {};
    }
    if (name == AX::enabled)
        return facts->enabled;
    return std::monostate {};
}

bool isMenuNode(const AXElement& element)
{
    return element.ref & menuBit;
}
quint32 menuNode(const AXElement& element)
{
    return quint32(element.ref & 0xffffffffu);
}

// A menu bar's nodes answer as the menus of a Mac would: a separator is an item
// without a title.
AXValue menuAttribute(const AXElement& element, const QString& name)
{
    AtspiMenus& menus = AtspiMenus::shared();
    const quint32 node = menuNode(element);
    if (name == AX::children) {
        const auto children = menus.children(node);
        if (!children)
            return std::monostate {};
        QList<AXElement> elements;
        for (quint32 child : *children)
            elements.append(AXElement { element.pid, menuBit | child });
        return elements;
    }
    if (name == AX::role) {
        const auto role = menus.role(node);
        if (!role)
            return std::monostate {};
        switch (*role) {
        case AtspiMenus::Role::menuBar:
            return AX::menuBarRole;
        case AtspiMenus::Role::menu:
            return AX::menuRole;
        case AtspiMenus::Role::item:
            return AX::menuItemRole;
        case AtspiMenus::Role::separator:
            return AX::menuItemRole;
        case AtspiMenus::Role::other:
            return AX::unknownSubrole;
        }
        return std::monostate {};
    }
    if (name == AX::title) {
        if (menus.role(node) == AtspiMenus::Role::separator)
            return QString();
        if (auto text = menus.name(node))
            return *text;
        return std::monostate {};
    }
    if (name == AX::enabled) {
        if (auto enabled = menus.enabled(node))
            return *enabled;
        return std::monostate {};
    }
    return std::monostate {};
}
// How long a read of a window's properties answers attribute reads.
constexpr auto cacheLife = std::chrono::milliseconds(250);

bool isWindowType(X11Connection::Type type)
{
    using Type = X11Connection::Type;
    return type == Type::Normal || type == Type::Dialog || type == Type::Utility;
}

// What a Mac window of that kind would call itself: an ordinary top-level window
// is a standard window, one that belongs to another window (WM_TRANSIENT_FOR) is
// a dialog, and tool palettes float.
QString subroleOf(const X11Connection::Client& client)
{
    using Type = X11Connection::Type;
    switch (client.type) {
    case Type::Normal:
        return client.transientFor != XCB_WINDOW_NONE ? AX::dialogSubrole : AX::standardWindow;
    case Type::Dialog:
        return AX::dialogSubrole;
    case Type::Utility:
        return AX::floatingWindow;
    default:
        return AX::unknownSubrole;
    }
}

QMargins extentsOfClient(const X11Connection::Client& client)
{
    return QMargins(client.inner.x() - client.frame.x(), client.inner.y() - client.frame.y(),
        client.frame.right() - client.inner.right(), client.frame.bottom() - client.inner.bottom());
}

// How long a read waits for the window manager to carry out earlier writes.
constexpr double catchUpBound = 0.25;

// A whole number of points that X11 can place, or none.
std::optional<int> whole(double value)
{
    if (!std::isfinite(value) || std::fabs(value) > 1e9)
        return std::nullopt;
    return int(std::lround(value));
}
} // namespace

X11Accessibility::X11Accessibility()
    : x_(X11Connection::shared())
{
}
X11Accessibility::~X11Accessibility() = default;

void X11Accessibility::setTimeout(const AXElement& element, double seconds)
{
    if (!element.isApplication() || !(seconds > 0))
        return;
    std::lock_guard lock(timeoutMutex_);
    if (timeouts_.size() > 256)
        timeouts_.clear();
    timeouts_[element.pid] = seconds;
}

void X11Accessibility::remember(const Client& client)
{
    cache_[client.window] = Cached { client, std::chrono::steady_clock::now() };
    extents_[client.window] = extentsOfClient(client);
}

std::vector<X11Accessibility::Client> X11Accessibility::windowsOf(qint32 pid)
{
    std::vector<Client> all = x_->clients();
    std::vector<Client> own;
    std::lock_guard lock(cacheMutex_);
    cache_.clear();
    for (Client& client : all) {
        remember(client);
        if (client.pid == pid && isWindowType(client.type))
            own.push_back(std::move(client));
    }
    return own;
}

std::optional<X11Accessibility::Client> X11Accessibility::window(quint32 id)
{
    {
        std::lock_guard lock(cacheMutex_);
        auto it = cache_.find(id);
        if (it != cache_.end() && std::chrono::steady_clock::now() - it->second.at < cacheLife)
            return it->second.client;
    }
    std::optional<Client> client = x_->client(id);
    std::lock_guard lock(cacheMutex_);
    if (client)
        remember(*client);
    else
        cache_.erase(id);
    return client;
}

std::vector<xcb_window_t> X11Accessibility::windowsOf(const QList<AXElement>& elements)
{
    std::vector<xcb_window_t> ids;
    ids.reserve(size_t(elements.size()));
    for (const AXElement& element : elements)
        if (!element.isApplication() && !(element.ref & closeButtonBit))
            ids.push_back(xcb_window_t(element.ref));
    return ids;
}

// Their state is read next: minimising is carried out first, and what was read
// a moment ago still counts; their frames keep waiting for the moves, which a
// frame read catches up with.
void X11Accessibility::prefetch(const QList<AXElement>& elements)
{
    std::vector<xcb_window_t> ids = windowsOf(elements);
    if (ids.empty() || !x_->ok())
        return;
    catchUpWith(ids, Change::state);
    {
        std::lock_guard lock(cacheMutex_);
        const auto now = std::chrono::steady_clock::now();
        std::erase_if(ids, [&](xcb_window_t id) {
            const auto it = cache_.find(id);
            return it != cache_.end() && now - it->second.at < cacheLife;
        });
    }
    if (ids.empty())
        return;
    const std::vector<Client> read = x_->clientsOf(ids);
    std::lock_guard lock(cacheMutex_);
    for (const Client& client : read)
        remember(client);
}

void X11Accessibility::prefetchFrames(const QList<AXElement>& elements)
{
    const std::vector<xcb_window_t> ids = windowsOf(elements);
    if (ids.empty() || !x_->ok())
        return;
    catchUpWith(ids, Change::frame);
    catchUpWith(ids, Change::state);
    const std::vector<Client> read = x_->clientsOf(ids);
    std::lock_guard lock(cacheMutex_);
    for (const Client& client : read)
        remember(client);
}

void X11Accessibility::forget(quint32 id)
{
    std::lock_guard lock(cacheMutex_);
    cache_.erase(id);
}

void X11Accessibility::forgetAll()
{
    std::lock_guard lock(cacheMutex_);
    cache_.clear();
}

std::optional<QMargins> X11Accessibility::extentsOf(quint32 id)
{
    {
        std::lock_guard lock(cacheMutex_);
        auto it = extents_.find(id);
        if (it != extents_.end())
            return it->second;
    }
    if (!window(id))
        return std::nullopt;
    std::lock_guard lock(cacheMutex_);
    return extents_[id];
}

// The window that has (or last had) the application's focus: the active window
// when it is the application's and shown (the window manager may not have moved
// the focus off a window just minimised yet), else its front-most shown window.
std::optional<X11Accessibility::Client> X11Accessibility::focusedWindow(qint32 pid)
{
    const xcb_window_t active = x_->activeWindow();
    std::vector<Client> own = windowsOf(pid);
    for (const auto& client : own)
        if (client.window == active && !client.hidden)
            return client;
    for (const auto& client : own)
        if (!client.hidden)
            return client;
    return std::nullopt;
}

AXValue X11Accessibility::attribute(const AXElement& element, const QString& name)
{
    if (isMenuNode(element))
        return menuAttribute(element, name);
    if (isFieldNode(element))
        return fieldAttribute(element, name);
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
    if (name == AX::focusedUIElement) {
        double timeout = defaultMenuTimeout;
        {
            std::lock_guard lock(timeoutMutex_);
            if (timeouts_.count(pid))
                timeout = timeouts_[pid];
        }
        if (const quint32 field = AtspiFields::shared().focused(pid, timeout))
            return AXElement { pid, fieldBit | field };
        return std::monostate {};
    }
    if (name == AX::menuBar) {
        // X11 programs have a menu bar per window: the one of the focused window.
        const std::optional<Client> focused = focusedWindow(pid);
        std::lock_guard lock(timeoutMutex_);
        const double timeout = timeouts_.count(pid) ? timeouts_[pid] : defaultMenuTimeout;
        if (const quint32 bar = AtspiMenus::shared().menuBar(pid, focused ? focused->title : QString(), timeout))
            return AXElement { pid, menuBit | bar };
        return std::monostate {};
    }
    return std::monostate {};
}

// Called after the request went out.
void X11Accessibility::written(quint32 id, Change change)
{
    std::lock_guard lock(cacheMutex_);
    (change == Change::frame ? moved_ : changed_)[id] = ++writes_;
    if (change == Change::state)
        cache_.erase(id);
}

// One answer of the window manager covers every request sent before it was
// asked, also those to other windows; writes sent meanwhile wait for the next.
// What was read of the windows it covers before it is read again.
void X11Accessibility::catchUpWith(const std::vector<xcb_window_t>& ids, Change change)
{
    quint64 covered = 0;
    {
        std::lock_guard lock(cacheMutex_);
        const auto& pending = change == Change::frame ? moved_ : changed_;
        if (std::none_of(ids.begin(), ids.end(), [&](xcb_window_t id) { return pending.count(id) > 0; }))
            return;
        covered = writes_;
    }
    x_->catchUp(catchUpBound);
    std::lock_guard lock(cacheMutex_);
    for (auto* pending : { &moved_, &changed_ }) {
        std::erase_if(*pending, [&](const auto& entry) {
            if (entry.second > covered)
                return false;
            cache_.erase(entry.first);
            return true;
        });
    }
}

bool X11Accessibility::canHold(const QRectF& frame) const
{
    constexpr double low = -32768, high = 32767;
    return frame.left() >= low && frame.top() >= low && frame.right() <= high && frame.bottom() <= high
        && frame.width() >= 1 && frame.height() >= 1 && frame.width() <= high && frame.height() <= high;
}

AXValue X11Accessibility::windowAttribute(const AXElement& element, const QString& name)
{
    if (element.ref & closeButtonBit) {
        if (name == AX::role)
            return QStringLiteral("AXButton");
        return std::monostate {};
    }
    if (name == AX::position || name == AX::size)
        catchUpWith({ xcb_window_t(element.ref) }, Change::frame);
    if (name == AX::minimized || name == AX::fullScreen || name == AX::position || name == AX::size)
        catchUpWith({ xcb_window_t(element.ref) }, Change::state);
    const auto client = window(quint32(element.ref));
    if (!client || client->pid != element.pid)
        return std::monostate {};
    if (name == AX::role)
        return isWindowType(client->type) ? AX::windowRole : QStringLiteral("AXUnknown");
    if (name == AX::subrole)
        return subroleOf(*client);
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

std::optional<bool> X11Accessibility::settable(const AXElement& element, const QString& name)
{
    if (isFieldNode(element)) {
        const auto facts = AtspiFields::shared().facts(fieldNode(element));
        if (!facts)
            return std::nullopt;
        if (name == AX::selectedText)
            return facts->hasEditableText && facts->editable;
        if (name == AX::selectedTextRange)
            return facts->hasText;
        return false;
    }
    if (!x_->ok() || element.isApplication() || (element.ref & closeButtonBit))
        return element.isApplication() && x_->ok() ? std::optional<bool>(false) : std::nullopt;
    const auto client = window(quint32(element.ref));
    if (!client || client->pid != element.pid)
        return std::nullopt;
    quint32 needed = 0;
    if (name == AX::position)
        needed = X11Connection::Move;
    else if (name == AX::size)
        needed = X11Connection::Resize;
    else if (name == AX::minimized)
        needed = X11Connection::Minimize;
    else if (name == AX::main)
        return client->takesFocus; // a window that never takes the focus is never main
    else
        return false;
    // A window manager that publishes no allowed actions lets others do anything.
    if (!client->allowed)
        return !x_->publishesAllowedActions();
    return (*client->allowed & needed) == needed;
}

bool X11Accessibility::moveOrResize(const AXElement& element, const AXValue& value, bool position)
{
    const auto id = quint32(element.ref);
    const std::optional<QMargins> extents = extentsOf(id);
    if (!extents)
        return false;
    if (position) {
        const auto* point = std::get_if<QPointF>(&value);
        if (!point)
            return false;
        const auto x = whole(point->x()), y = whole(point->y());
        if (!x || !y)
            return false;
        x_->moveResize(id, QPoint(*x, *y), std::nullopt, *extents);
    } else {
        const auto* size = std::get_if<QSizeF>(&value);
        if (!size)
            return false;
        const auto w = whole(size->width()), h = whole(size->height());
        if (!w || !h || *w <= 0 || *h <= 0)
            return false;
        x_->moveResize(id, std::nullopt, QSize(*w, *h), *extents);
    }
    // The properties that the reads answer are not changed by a move; the frame
    // is, and only a fresh read after the window manager's turn knows where it
    // put it.
    written(id, Change::frame);
    return true;
}

bool X11Accessibility::setAttribute(const AXElement& element, const QString& name, const AXValue& value)
{
    if (isFieldNode(element)) {
        AtspiFields& fields = AtspiFields::shared();
        if (const auto* text = std::get_if<QString>(&value); text && name == AX::selectedText)
            return fields.replaceSelection(fieldNode(element), *text);
        if (const auto* range = std::get_if<AXRange>(&value); range && name == AX::selectedTextRange)
            return fields.select(fieldNode(element), AtspiFields::Range { range->location, range->length });
        return false;
    }
    if (!x_->ok())
        return false;
    const bool* flag = std::get_if<bool>(&value);
    if (element.isApplication()) {
        forgetAll();
        if (name == AX::focusedWindow) {
            const auto* target = std::get_if<AXElement>(&value);
            if (!target || target->isApplication())
                return false;
            x_->activate(xcb_window_t(target->ref));
            return true;
        }
        if (name == AX::frontmost && flag && *flag) {
            if (auto focused = focusedWindow(element.pid)) {
                x_->activate(focused->window);
                return true;
            }
        }
        return false;
    }
    if (element.ref & closeButtonBit)
        return false;
    const auto id = xcb_window_t(element.ref);
    if (name == AX::position || name == AX::size)
        return moveOrResize(element, value, name == AX::position);
    forget(id);
    if (name == AX::minimized && flag) {
        if (*flag) {
            x_->iconify(id);
        } else if (!x_->deiconify(id)) {
            // The focus stays where it was, unless the window manager knows no
            // other way to show it again.
            std::lock_guard lock(cacheMutex_);
            shownWithFocus_.insert(id);
        }
        written(id, Change::state);
        return true;
    }
    // "AXMain" has no counterpart of its own: X11 knows one focused window, and the
    // focus request that follows it makes the window main as well.
    return name == AX::main;
}

AXWrite X11Accessibility::write(const AXElement& element, const QString& name, const AXValue& value)
{
    if (isFieldNode(element) && settable(element, name) != true)
        return AXWrite::unsupported;
    return setAttribute(element, name, value) ? AXWrite::success : AXWrite::failure;
}

std::optional<QStringList> X11Accessibility::parameterizedAttributes(const AXElement& element)
{
    if (!isFieldNode(element))
        return QStringList();
    const auto facts = AtspiFields::shared().facts(fieldNode(element));
    if (!facts)
        return std::nullopt;
    return facts->hasText ? QStringList { AX::stringForRange } : QStringList();
}

AXValue X11Accessibility::parameterizedAttribute(
    const AXElement& element, const QString& name, const AXValue& parameter)
{
    const auto* range = std::get_if<AXRange>(&parameter);
    if (!isFieldNode(element) || name != AX::stringForRange || !range)
        return std::monostate {};
    if (auto text
        = AtspiFields::shared().text(fieldNode(element), AtspiFields::Range { range->location, range->length }))
        return *text;
    return std::monostate {};
}

bool X11Accessibility::perform(const AXElement& element, const QString& action)
{
    if (isMenuNode(element))
        return action == AX::press && AtspiMenus::shared().press(menuNode(element));
    if (!x_->ok() || element.isApplication())
        return false;
    forget(quint32(element.ref & ~closeButtonBit));
    if (action == AX::press && (element.ref & closeButtonBit)) {
        x_->close(xcb_window_t(element.ref & ~closeButtonBit));
        return true;
    }
    if (action == AX::raise && !(element.ref & closeButtonBit)) {
        x_->raise(xcb_window_t(element.ref));
        return true;
    }
    return false;
}

bool X11Accessibility::shownWithFocus(const AXElement& element)
{
    std::lock_guard lock(cacheMutex_);
    return shownWithFocus_.erase(quint32(element.ref)) > 0;
}

std::unique_ptr<AXObserver> X11Accessibility::observe(qint32 pid, AXNotice notice)
{
    if (!notices_)
        notices_ = std::make_unique<X11Notices>(x_);
    return notices_->observe(pid, std::move(notice));
}
