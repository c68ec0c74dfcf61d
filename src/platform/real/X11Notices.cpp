#include "platform/real/X11Notices.h"

#include "platform/real/X11Connection.h"

class X11Notices::Observer : public AXObserver {
public:
    Observer(X11Notices& owner, std::shared_ptr<Watch> watch)
        : owner_(owner)
        , watch_(std::move(watch))
    {
    }
    ~Observer() override { owner_.drop(watch_.get()); }
    bool add(const AXElement& element, const QString& notification) override
    {
        return owner_.add(*watch_, element, notification);
    }

private:
    X11Notices& owner_;
    std::shared_ptr<Watch> watch_;
};

X11Notices::X11Notices(std::shared_ptr<X11Connection> x)
    : x_(std::move(x))
{
    if (!x_->ok())
        return;
    listening_ = x_->listen([this](const std::vector<xcb_generic_event_t>& events) { handleEvents(events); });
    if (!listening_)
        return;
    // What is there now is no news: only later changes are told.
    for (const auto& client : x_->clients(X11Connection::Detail::Listing))
        clients_[client.window] = client.pid.value_or(0);
    active_ = x_->activeWindow();
}

X11Notices::~X11Notices()
{
    if (listening_)
        x_->unlisten(listening_);
}

std::unique_ptr<AXObserver> X11Notices::observe(qint32 pid, AXNotice notice)
{
    if (!ok() || pid <= 0)
        return nullptr;
    auto watch = std::make_shared<Watch>();
    watch->pid = pid;
    watch->notice = std::move(notice);
    watches_.push_back(watch);
    return std::make_unique<Observer>(*this, std::move(watch));
}

bool X11Notices::add(Watch& watch, const AXElement& element, const QString& notification)
{
    if (element.pid != watch.pid)
        return false;
    if (!element.isApplication()) {
        const auto window = xcb_window_t(element.ref);
        // A window already observed for this application is followed already:
        // another notification of it needs no look (its end is heard).
        if (const auto known = clients_.find(window);
            known != clients_.end() && known->second == element.pid && hidden_.count(window)) {
            watch.registered.insert({ element.ref, notification });
            return true;
        }
        const auto client = x_->client(window);
        if (!client || client->pid != element.pid)
            return false;
        // Its end, and its being minimised and shown again, reach the table's
        // connection since the table knows it.
        hidden_.emplace(window, client->hidden || !client->viewable);
        clients_.emplace(window, element.pid);
        if (!geometry_.count(window)) {
            geometry_[window] = client->frame;
            follow(window);
        }
    }
    watch.registered.insert({ element.ref, notification });
    return true;
}

void X11Notices::follow(xcb_window_t window)
{
    std::erase_if(frames_, [gone = window](const auto& entry) { return entry.second == gone; });
    const std::optional<xcb_window_t> frame = x_->knownFrame(window);
    frames_[frame ? *frame : x_->topLevel(window)] = window;
}

void X11Notices::configured(
    const xcb_configure_notify_event_t& event, std::vector<std::pair<AXElement, QString>>& notices)
{
    const auto frame = frames_.find(event.window);
    if (frame == frames_.end() || event.event != x_->root())
        return;
    const xcb_window_t window = frame->second;
    const auto owner = clients_.find(window);
    auto known = geometry_.find(window);
    if (owner == clients_.end() || !owner->second || known == geometry_.end())
        return;
    const QRect now(event.x, event.y, event.width + 2 * event.border_width, event.height + 2 * event.border_width);
    const QRect before = known->second;
    known->second = now;
    const AXElement element { owner->second, window };
    if (now.topLeft() != before.topLeft())
        notices.push_back({ element, AX::moved });
    if (now.size() != before.size())
        notices.push_back({ element, AX::resized });
}

void X11Notices::drop(Watch* watch)
{
    for (auto it = watches_.begin(); it != watches_.end(); ++it) {
        if (it->get() == watch) {
            (*it)->registered.clear();
            (*it)->pid = 0;
            watches_.erase(it);
            return;
        }
    }
}

void X11Notices::handleEvents(const std::vector<xcb_generic_event_t>& events)
{
    bool clientsChanged = false, activeChanged = false;
    std::vector<std::pair<AXElement, QString>> notices;
    auto& ewmh = x_->ewmh();
    for (const xcb_generic_event_t& heard : events) {
        const xcb_generic_event_t* event = &heard;
        switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (property->window == x_->root()) {
                // Who is managed shows in the lists alone, not in the frames'
                // mapping: the window manager writes both lists when that changes
                // (the order they are written in is its own).
                clientsChanged = clientsChanged || property->atom == ewmh._NET_CLIENT_LIST
                    || property->atom == ewmh._NET_CLIENT_LIST_STACKING;
                activeChanged = activeChanged || property->atom == ewmh._NET_ACTIVE_WINDOW;
            }
            break;
        }
        case XCB_DESTROY_NOTIFY: {
            const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
            // An observed window says so itself; of the others the client list
            // tells, which the window manager writes when it lets one go.
            auto it = clients_.find(destroyed->window);
            if (it != clients_.end() && destroyed->event == destroyed->window) {
                notices.push_back({ AXElement { it->second, destroyed->window }, AX::elementDestroyed });
                clients_.erase(it);
                hidden_.erase(destroyed->window);
                geometry_.erase(destroyed->window);
                std::erase_if(frames_, [&](const auto& entry) { return entry.second == destroyed->window; });
            }
            break;
        }
        // A window manager unmaps a client it minimises and maps it again when it
        // comes back; the order of these events is kept, where a read of the
        // window's state afterwards would miss a quick minimise and return.
        case XCB_MAP_NOTIFY: {
            const auto* mapped = reinterpret_cast<const xcb_map_notify_event_t*>(event);
            auto known = hidden_.find(mapped->window);
            if (mapped->event == mapped->window && known != hidden_.end()) {
                auto owner = clients_.find(mapped->window);
                if (known->second && owner != clients_.end() && owner->second)
                    notices.push_back({ AXElement { owner->second, mapped->window }, AX::windowDeminiaturized });
                known->second = false;
            }
            break;
        }
        case XCB_UNMAP_NOTIFY: {
            const auto* unmapped = reinterpret_cast<const xcb_unmap_notify_event_t*>(event);
            auto known = hidden_.find(unmapped->window);
            if (unmapped->event == unmapped->window && known != hidden_.end()) {
                auto owner = clients_.find(unmapped->window);
                if (!known->second && owner != clients_.end() && owner->second)
                    notices.push_back({ AXElement { owner->second, unmapped->window }, AX::windowMiniaturized });
                known->second = true;
            }
            break;
        }
        case XCB_CONFIGURE_NOTIFY:
            configured(*reinterpret_cast<const xcb_configure_notify_event_t*>(event), notices);
            break;
        case XCB_REPARENT_NOTIFY: {
            // An observed window that gets a new frame is followed by it.
            const auto* reparented = reinterpret_cast<const xcb_reparent_notify_event_t*>(event);
            if (reparented->event == reparented->window && geometry_.count(reparented->window))
                follow(reparented->window);
            break;
        }
        default:
            break;
        }
    }
    if (clientsChanged)
        readClients(notices);
    if (activeChanged) {
        const xcb_window_t active = x_->activeWindow();
        if (active != XCB_WINDOW_NONE && active != active_) {
            auto owner = clients_.find(active);
            qint32 pid = owner != clients_.end() ? owner->second : 0;
            if (!pid)
                if (auto client = x_->client(active))
                    pid = client->pid.value_or(0);
            if (pid)
                notices.push_back({ AXElement { pid, 0 }, AX::focusedWindowChanged });
        }
        active_ = active;
    }
    tell(notices);
}

void X11Notices::readClients(std::vector<std::pair<AXElement, QString>>& notices)
{
    std::map<xcb_window_t, qint32> now;
    for (const auto& member : x_->members())
        now[member.window] = member.pid.value_or(0);
    for (const auto& [window, pid] : now)
        if (!clients_.count(window) && pid)
            notices.push_back({ AXElement { pid, 0 }, AX::windowCreated });
    for (const auto& [window, pid] : clients_) {
        if (now.count(window))
            continue;
        if (pid)
            notices.push_back({ AXElement { pid, window }, AX::elementDestroyed });
        hidden_.erase(window);
        geometry_.erase(window);
        std::erase_if(frames_, [gone = window](const auto& entry) { return entry.second == gone; });
    }
    clients_ = std::move(now);
}

// A notice reaches the observers that still hold its registration when its turn
// comes: an observer may end another (or itself) while it is told.
void X11Notices::tell(const std::vector<std::pair<AXElement, QString>>& notices)
{
    for (const auto& [element, notification] : notices) {
        std::vector<std::shared_ptr<Watch>> reached;
        for (const auto& watch : watches_)
            if (watch->pid == element.pid && watch->registered.count({ element.ref, notification }))
                reached.push_back(watch);
        for (const auto& watch : reached)
            if (watch->pid == element.pid && watch->registered.count({ element.ref, notification }))
                watch->notice(element, notification);
    }
}
