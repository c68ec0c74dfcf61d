#include "tools/KeyboardCleaner.h"

#include "base/Failure.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/views/Panel.h"
#include "platform/Accessibility.h"
#include "platform/FloatingWindows.h"
#include "platform/Keyboards.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"
#include "plugins/Plugins.h"
#include "tools/QuickTools.h"
#include "tools/internal/CleanerViews.h"

#include <QUrl>

#include <chrono>
#include <cmath>
#include <thread>

double systemUptime()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// ---------------------------------------------------------------------------
// The filter

KeyboardFilter::KeyboardFilter()
{
    if (!accessibility().trusted())
        throw Failure(QStringLiteral("Delvane braucht Zugriff auf die Bedienungshilfen."));
    if (keyboards().secureInput())
        throw Failure(QStringLiteral("Sichere Eingabe aktiv. Verlasse zuerst das Passwortfeld."));
    Keyboards::Attempt attempt = keyboards().hold();
    switch (attempt.refusal) {
    case Keyboards::Refusal::None:
        break;
    case Keyboards::Refusal::SecureInput:
        throw Failure(QStringLiteral("Sichere Eingabe aktiv. Verlasse zuerst das Passwortfeld."));
    case Keyboards::Refusal::ModifiersHeld:
        throw Failure(QStringLiteral("Lass zuerst alle Zusatztasten los."));
    case Keyboards::Refusal::Denied:
        throw Failure(QStringLiteral("macOS hat den Zugriff verweigert. Prüfe die Bedienungshilfen."));
    case Keyboards::Refusal::Unavailable:
        throw Failure(QStringLiteral("Der Tastaturfilter ist nicht verfügbar."));
    case Keyboards::Refusal::Inactive:
        throw Failure(QStringLiteral("Tastaturfilter nicht aktiv."));
    }
    hold_ = std::move(attempt.hold);
    if (!hold_ || !hold_->active()) {
        hold_.reset();
        throw Failure(QStringLiteral("Tastaturfilter nicht aktiv."));
    }
}

KeyboardFilter::~KeyboardFilter() = default;

bool KeyboardFilter::active()
{
    return hold_ && hold_->active();
}

void KeyboardFilter::releaseKeys()
{
    if (hold_)
        hold_->release();
}

// ---------------------------------------------------------------------------
// The lease

struct CleanerLease::State {
    std::mutex lock;
    std::condition_variable wake;
    std::shared_ptr<CleanerFilter> filter;
    bool timer = false;
    double lastBeat = 0;
    double deadline = 0;
    Uptime uptime;

    bool check(double now, bool heartbeat)
    {
        std::shared_ptr<CleanerFilter> held;
        {
            std::lock_guard guard(lock);
            held = filter;
        }
        // The filter is asked outside the lock.
        const bool ok = heartbeat ? held && held->active() : true;
        {
            std::lock_guard guard(lock);
            if (filter && now < deadline && now - lastBeat < 3.0 && ok) {
                if (heartbeat)
                    lastBeat = now;
                return true;
            }
        }
        stop();
        return false;
    }

    void stop()
    {
        std::shared_ptr<CleanerFilter> taken;
        {
            std::lock_guard guard(lock);
            timer = false;
            taken = std::move(filter);
            filter.reset();
        }
        wake.notify_all();
        // Outside the lock, and at most once: the filter left the lease above.
        if (taken)
            taken->releaseKeys();
    }

    // Every second from the start, with the lease's own clock, until the lease ends.
    static void watch(std::shared_ptr<State> state)
    {
        using namespace std::chrono;
        auto next = steady_clock::now() + seconds(1);
        std::unique_lock guard(state->lock);
        while (state->timer) {
            if (state->wake.wait_until(guard, next, [&state] { return !state->timer; }))
                break;
            next += seconds(1);
            guard.unlock();
            state->check(state->uptime(), false);
            guard.lock();
        }
    }
};

CleanerLease::CleanerLease(std::shared_ptr<CleanerFilter> filter, int seconds, double now, Uptime uptime)
    : state_(std::make_shared<State>())
{
    state_->filter = std::move(filter);
    state_->lastBeat = now;
    state_->deadline = now + seconds;
    state_->uptime = std::move(uptime);
    if (KeyboardCleaner::validDuration(seconds) && state_->filter && state_->filter->active()) {
        state_->timer = true;
        // The thread holds the state, never the lease, and ends soon after stop().
        std::thread(&State::watch, state_).detach();
    } else {
        stop();
    }
}

CleanerLease::~CleanerLease()
{
    stop();
}

bool CleanerLease::check(double now, bool heartbeat)
{
    return state_->check(now, heartbeat);
}

void CleanerLease::stop()
{
    state_->stop();
}

double CleanerLease::deadline() const
{
    std::lock_guard guard(state_->lock);
    return state_->deadline;
}

double CleanerLease::lastBeat() const
{
    std::lock_guard guard(state_->lock);
    return state_->lastBeat;
}

// ---------------------------------------------------------------------------
// The cleaner

namespace {

bool cleanerActive()
{
    return plugins().enabled(QStringLiteral("cleaner"));
}

// The visible frame of the screen under the pointer, else of the main screen.
QRectF screenFrame()
{
    if (auto screen = screens().underPointer())
        return screen->visibleFrame;
    return QRectF(0, 0, 1280, 800);
}

} // namespace

KeyboardCleaner::KeyboardCleaner() = default;

KeyboardCleaner::~KeyboardCleaner()
{
    stop();
}

void KeyboardCleaner::present(int seconds)
{
    if (!cleanerActive() || panel || !validDuration(seconds))
        return;
    if (accessibility().trusted())
        begin(seconds, [] { return std::make_shared<KeyboardFilter>(); });
    else
        requestAccess();
}

void KeyboardCleaner::begin(int length, FilterFactory factory)
{
    if (panel || !validDuration(length))
        return;
    Q_EMIT beginning();
    makeFilter = std::move(factory);

    auto countdown = std::make_unique<Panel>(QRect(0, 0, 392, 324), true);
    countdown->setWindowTitle(QStringLiteral("Keyboard Cleaner"));
    countdown->setAttribute(Qt::WA_TranslucentBackground);
    countdown->setLevel(Panel::popUpMenuLevel);
    countdown->setMovableByWindowBackground(false);
    countdown->setCornerRadius(30);
    floatOnEveryDesktop(countdown.get());
    const QRectF frame = screenFrame();
    countdown->setFrameOrigin(QPointF(std::floor(frame.center().x() - 196), std::floor(frame.center().y() - 162)));

    duration = length;
    startAt = uptime() + 2;
    seconds = 2;
    preparing = true;
    panel = std::move(countdown);
    panel->setContentView(new CleanerHost(*this));

    if (Model* model = hub ? hub->model : nullptr)
        model->reset(QString(), true, std::nullopt);
    appShell().hide();
    panel->orderFront();

    // Sleep, dark screens and a change of the screens end the session at once.
    observers.push_back(connect(&screens(), &Screens::systemWillSleep, this, &KeyboardCleaner::stop));
    observers.push_back(connect(&screens(), &Screens::screensDidSleep, this, &KeyboardCleaner::stop));
    observers.push_back(connect(&screens(), &Screens::screensChanged, this, &KeyboardCleaner::stop));
    tick = appClock().every(0.5, this, [this] { update(); });
    Q_EMIT changed();
}

void KeyboardCleaner::setSeconds(int value)
{
    if (seconds == value)
        return;
    seconds = value;
    Q_EMIT changed();
}

void KeyboardCleaner::update()
{
    if (!panel || !panel->isVisible() || !panel->screen() || !cleanerActive()) {
        stop();
        return;
    }
    const double now = uptime();
    if (preparing) {
        const double remaining = std::ceil(startAt - now);
        if (remaining >= 1) {
            setSeconds(int(remaining));
            return;
        }
        // A tick this late (the main thread stalled) starts nothing.
        if (now - startAt >= 1.5 || !makeFilter) {
            stop();
            return;
        }
        std::shared_ptr<CleanerFilter> filter;
        try {
            filter = std::exchange(makeFilter, nullptr)();
        } catch (const std::exception& failure) {
            endWith(QStringLiteral("Tastatur bleibt aktiv"), errorText(failure));
            return;
        }
        lease = std::make_unique<CleanerLease>(std::move(filter), duration, uptime(), uptime);
        if (lease->check(uptime(), true)) {
            preparing = false;
            seconds = duration;
            Q_EMIT changed();
            return;
        }
        endWith(QStringLiteral("Tastatur bleibt aktiv"), QStringLiteral("Der Filter konnte nicht gestartet werden."));
        return;
    }
    if (!lease) {
        stop();
        return;
    }
    const double remaining = std::ceil(lease->deadline() - now);
    if (remaining < 1) {
        stop();
        return;
    }
    if (lease->check(now, true) && !keyboards().secureInput()) {
        setSeconds(int(remaining));
        return;
    }
    // The lease's own timer may have reached the deadline since `now` was read:
    // that is the normal end too.
    if (uptime() >= lease->deadline()) {
        stop();
        return;
    }
    endWith(QStringLiteral("Reinigung beendet"), QStringLiteral("Die Tastatur ist wieder aktiv."));
}

void KeyboardCleaner::endWith(const QString& title, const QString& info)
{
    stop();
    appShell().toast(title, info);
}

void KeyboardCleaner::stop()
{
    makeFilter = nullptr;
    const bool running = panel || lease;
    if (lease) {
        lease->stop();
        lease.reset();
    }
    tick.cancel();
    tick = {};
    for (const QMetaObject::Connection& observer : observers)
        disconnect(observer);
    observers.clear();
    if (panel) {
        panel->orderOut();
        // Later: the stop button that called this is one of the panel's own.
        panel.release()->deleteLater();
    }
    if (running)
        Q_EMIT changed();
}

void KeyboardCleaner::requestAccess()
{
    if (!cleanerActive())
        return;
    if (!accessibility().requestTrust()) {
        appShell().hide();
        workspace().openUrl(
            QUrl(QStringLiteral("x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility")));
    }
    if (Model* model = hub ? hub->model : nullptr)
        model->announce();
}
