/*
 * Keeps a table of attribute values per process and element number in memory, and answers
 * accessibility queries, writes and actions from it. A write goes through writeNow(), where the
 * configured failures are tried before the table changes; pressing a close button goes through
 * perform() and removes its window. Both log first and, when a window closes or comes back, finish
 * in notify(), which hands the notice to matching observers on the main thread. One non-recursive
 * mutex guards the state, so notices go out only after it is released, and helpers called under it
 * must not lock again.
 */
#include "platform/sim/SimAccessibility.h"

#include "base/Queues.h"

// One observer's registrations, shared with the notices on their way to it.
struct SimAccessibility::Watch {
    qint32 pid = 0;
    AXNotice notice;
    // The element number is enough of a key here, since add() turns away elements of any process
    // but `pid`.
    std::set<std::pair<quint64, QString>> registered;
    // Cleared by drop() and read by notify(), both under the owner's mutex_, so that a notice
    // already on its way is discarded.
    bool alive = true;
};

// The handle observe() gives out; the registrations last as long as it does. Its destructor goes
// through owner_, so the sim must outlive its observers.
class SimAccessibility::Observer : public AXObserver {
public:
    Observer(SimAccessibility& owner, std::shared_ptr<Watch> watch)
        : owner_(owner)
        , watch_(std::move(watch))
    {
    }
    ~Observer() override { owner_.drop(watch_.get()); }

    bool add(const AXElement& element, const QString& notification) override
    {
        std::lock_guard lock(owner_.mutex_);
        // The element needs an entry in the attribute table. addWindow() makes one for the window
        // but none for its close button, so registering on that button is refused.
        if (element.pid != watch_->pid || !owner_.attributes_.count({ element.pid, element.ref }))
            return false;
        // This is a set, so registering the same pair twice still brings one notice per event.
        watch_->registered.insert({ element.ref, notification });
        return true;
    }

private:
    SimAccessibility& owner_;
    std::shared_ptr<Watch> watch_;
};

// Takes no lock, because its callers build log lines while already holding mutex_.
QString SimAccessibility::name(const AXElement& element) const
{
    return describe(AXValue(element));
}

bool SimAccessibility::trusted()
{
    std::lock_guard lock(mutex_);
    return trusted_;
}

// Counts the request and answers with the present setting; asking does not change it, setTrusted()
// does.
bool SimAccessibility::requestTrust()
{
    std::lock_guard lock(mutex_);
    ++trustRequests_;
    return trusted_;
}

int SimAccessibility::trustRequests() const
{
    std::lock_guard lock(mutex_);
    return trustRequests_;
}

// Refs handed out by the sim start at 1, which leaves 0 free for the application element.
AXElement SimAccessibility::application(qint32 pid)
{
    std::lock_guard lock(mutex_);
    // The application element exists as long as anything of the process does.
    attributes_[{ pid, 0 }];
    return AXElement { pid, 0 };
}

void SimAccessibility::setTimeout(const AXElement& element, double seconds)
{
    std::lock_guard lock(mutex_);
    log_.append(QStringLiteral("timeout %1 %2").arg(name(element)).arg(seconds));
}

// An unknown element and a missing attribute give the same empty answer; settable() is the query
// that tells the two apart.
AXValue SimAccessibility::attribute(const AXElement& element, const QString& attribute)
{
    std::lock_guard lock(mutex_);
    auto it = attributes_.find({ element.pid, element.ref });
    if (it == attributes_.end())
        return std::monostate {};
    auto value = it->second.find(attribute);
    return value == it->second.end() ? AXValue(std::monostate {}) : value->second;
}

// Bypasses the pending_ check in write(), so an attribute set to answer "pending" still gives true
// here.
bool SimAccessibility::setAttribute(const AXElement& element, const QString& attribute, const AXValue& value)
{
    return writeNow(element, attribute, value) == AXWrite::success;
}

// The change is already in the table when this answers pending; only the answer differs. Failures
// from writeNow() pass through unchanged and take precedence over pending.
AXWrite SimAccessibility::write(const AXElement& element, const QString& attribute, const AXValue& value)
{
    const AXWrite written = writeNow(element, attribute, value);
    if (written != AXWrite::success)
        return written;
    std::lock_guard lock(mutex_);
    return pending_.contains(attribute) ? AXWrite::pending : AXWrite::success;
}

// The order of the checks decides which knob wins: failWrites(), then setWriteResult(), then
// ignoreWrites(). An attribute that is both failing and ignored therefore reports failure. The
// settable() answers are not consulted, so a write can succeed on an attribute reported as not
// settable.
AXWrite SimAccessibility::writeNow(const AXElement& element, const QString& attribute, const AXValue& value)
{
    // Carried out of the locked block because notify() takes mutex_ itself and would deadlock
    // inside it.
    bool deminiaturized = false;
    {
        std::lock_guard lock(mutex_);
        log_.append(QStringLiteral("set %1 %2 %3").arg(name(element), attribute, describe(value)));
        if (failing_.contains(attribute))
            return AXWrite::failure;
        // A stored success counts as no override, so the write goes on to the checks below.
        if (const auto result = writeResults_.find(attribute);
            result != writeResults_.end() && result->second != AXWrite::success)
            return result->second;
        if (ignored_.contains(attribute))
            return AXWrite::success;
        auto& attrs = attributes_[{ element.pid, element.ref }];
        // A text field's selection and text change as the user's editing would.
        if (attribute == AX::selectedText || attribute == AX::selectedTextRange) {
            const auto* text = std::get_if<QString>(&attrs[AX::value]);
            const auto* range = std::get_if<AXRange>(&attrs[AX::selectedTextRange]);
            if (!text)
                return AXWrite::unsupported;
            if (attribute == AX::selectedTextRange) {
                const auto* wanted = std::get_if<AXRange>(&value);
                // The end of the text is a valid caret position: with "hello" (5 characters), {5,
                // 0} is accepted, while {3, 3} ends at 6 and is refused.
                if (!wanted || wanted->location < 0 || wanted->length < 0
                    || wanted->location + wanted->length > text->size())
                    return AXWrite::failure;
                attrs[AX::selectedTextRange] = *wanted;
                return AXWrite::success;
            }
            const auto* inserted = std::get_if<QString>(&value);
            if (!inserted)
                return AXWrite::failure;
            // A field that reports no selection gets the text appended at its end. With "hello"
            // and selection {1, 3}, writing "a" gives "hao" and a caret at {2, 0}; without a
            // selection it gives "helloa" and no range is stored.
            const AXRange at = range ? *range : AXRange { text->size(), 0 };
            QString changed = *text;
            changed.replace(at.location, at.length, *inserted);
            attrs[AX::value] = changed;
            if (range)
                attrs[AX::selectedTextRange] = AXRange { at.location + inserted->size(), 0 };
            return AXWrite::success;
        }
        if (attribute == AX::minimized && !element.isApplication()) {
            // Must be read before the assignment below, as `was` points at the stored value. Only
            // a change from true to false counts, so writing false to a window that is already
            // shown sends no notice.
            const auto* was = std::get_if<bool>(&attrs[AX::minimized]);
            const auto* now = std::get_if<bool>(&value);
            deminiaturized = was && *was && now && !*now;
        }
        attrs[attribute] = value;
        if (deminiaturized && showsWithFocus_) {
            // The focus belongs to the application element's entry, not the window's. The window
            // is also remembered for shownWithFocus().
            attributes_[{ element.pid, 0 }][AX::focusedWindow] = element;
            shownWithFocus_.insert({ element.pid, element.ref });
        }
    }
    // An application says so when one of its windows comes back from the dock.
    if (deminiaturized)
        notify(element, AX::windowDeminiaturized);
    return AXWrite::success;
}

// The newest field takes the application's focus from any field added before it. It is not linked
// to a window.
AXElement SimAccessibility::addTextField(
    qint32 pid, const QString& role, const QString& text, std::optional<AXRange> selection)
{
    std::lock_guard lock(mutex_);
    // One counter serves all processes, so the refs it gives out are unique across them;
    // closeButtons_, keyed by ref alone, relies on that.
    const AXElement field { pid, nextRef_++ };
    auto& attrs = attributes_[{ pid, field.ref }];
    attrs[AX::role] = role;
    attrs[AX::value] = text;
    if (selection)
        attrs[AX::selectedTextRange] = *selection;
    settable_[{ pid, field.ref }][AX::selectedText] = true;
    settable_[{ pid, field.ref }][AX::selectedTextRange] = true;
    parameterized_[{ pid, field.ref }] = QStringList { AX::stringForRange };
    attributes_[{ pid, 0 }][AX::focusedUIElement] = field;
    return field;
}

void SimAccessibility::setWriteResult(const QString& name, AXWrite result)
{
    std::lock_guard lock(mutex_);
    writeResults_[name] = result;
}

void SimAccessibility::setParameterized(const AXElement& element, std::optional<QStringList> names)
{
    std::lock_guard lock(mutex_);
    parameterized_[{ element.pid, element.ref }] = std::move(names);
}

std::optional<QStringList> SimAccessibility::parameterizedAttributes(const AXElement& element)
{
    std::lock_guard lock(mutex_);
    const auto it = parameterized_.find({ element.pid, element.ref });
    // Without a configured list, a known element answers an empty list and an unknown one fails. A
    // configured empty optional is returned as it is, so a known element can be made to fail too.
    if (it == parameterized_.end())
        return attributes_.count({ element.pid, element.ref }) ? std::optional<QStringList>(QStringList())
                                                               : std::nullopt;
    return it->second;
}

// Only the string-for-range query is carried out; other names give an empty value even when listed
// for the element. For "hello" and {1, 3} the answer is "ell", and a range reaching past the text
// gives an empty value rather than a shortened string.
AXValue SimAccessibility::parameterizedAttribute(
    const AXElement& element, const QString& name, const AXValue& parameter)
{
    std::lock_guard lock(mutex_);
    const auto it = parameterized_.find({ element.pid, element.ref });
    if (it == parameterized_.end() || !it->second || !it->second->contains(name) || name != AX::stringForRange)
        return std::monostate {};
    const auto* range = std::get_if<AXRange>(&parameter);
    const auto& attrs = attributes_[{ element.pid, element.ref }];
    const auto value = attrs.find(AX::value);
    const auto* text = value == attrs.end() ? nullptr : std::get_if<QString>(&value->second);
    if (!range || !text || range->location < 0 || range->length < 0 || range->location + range->length > text->size())
        return std::monostate {};
    return text->mid(range->location, range->length);
}

// Asking uses up the record: after one un-minimise the first call answers true and the next false,
// until the window is brought back again.
bool SimAccessibility::shownWithFocus(const AXElement& element)
{
    std::lock_guard lock(mutex_);
    return shownWithFocus_.erase({ element.pid, element.ref }) > 0;
}

void SimAccessibility::setShowsWithFocus(bool on)
{
    std::lock_guard lock(mutex_);
    showsWithFocus_ = on;
}

bool SimAccessibility::canHold(const QRectF& frame) const
{
    std::lock_guard lock(mutex_);
    // The whole frame has to lie within the range; overlapping it is not enough.
    return !frameRange_ || frameRange_->contains(frame);
}

void SimAccessibility::answerPending(const QString& attribute, bool pending)
{
    std::lock_guard lock(mutex_);
    // Removing first keeps at most one entry per name, so a single call with false undoes any
    // number of earlier calls.
    pending_.removeAll(attribute);
    if (pending)
        pending_.append(attribute);
}

void SimAccessibility::setFrameRange(const QRectF& range)
{
    std::lock_guard lock(mutex_);
    frameRange_ = range;
}

std::optional<bool> SimAccessibility::settable(const AXElement& element, const QString& attribute)
{
    std::lock_guard lock(mutex_);
    auto it = settable_.find({ element.pid, element.ref });
    // An unknown element fails the question, while a known one with nothing recorded answers
    // false. An empty optional stored by setSettable() comes back as a failure.
    if (it == settable_.end())
        return attributes_.count({ element.pid, element.ref }) ? std::optional<bool>(false) : std::nullopt;
    auto answer = it->second.find(attribute);
    return answer == it->second.end() ? std::optional<bool>(false) : answer->second;
}

bool SimAccessibility::perform(const AXElement& element, const QString& action)
{
    std::optional<AXElement> closed;
    {
        std::lock_guard lock(mutex_);
        log_.append(QStringLiteral("perform %1 %2").arg(name(element), action));
        // Looks up the element acted on, so to make closing by button fail it is the close button
        // that must be marked, not the window.
        if (failingActions_.count({ element.pid, element.ref }))
            return false;
        if (action != AX::press)
            return true;
        // Pressing anything that is not a window's close button succeeds without effect.
        auto button = closeButtons_.find(element.ref);
        if (button == closeButtons_.end())
            return true;
        // Copied because removeWindowLocked() erases the map entry `button` points to, and the
        // window is still needed for the notice.
        closed = button->second;
        removeWindowLocked(*closed);
    }
    notify(*closed, AX::elementDestroyed);
    return true;
}

// The caller holds mutex_. Observers' registrations are left in place, which is why the destroyed
// notice sent afterwards still finds them although the window has left the table.
void SimAccessibility::removeWindowLocked(const AXElement& window)
{
    auto& app = attributes_[{ window.pid, 0 }];
    auto list = app.find(AX::windows);
    if (list != app.end())
        if (auto* windows = std::get_if<QList<AXElement>>(&list->second))
            windows->removeAll(window);
    if (auto it = attributes_.find({ window.pid, window.ref }); it != attributes_.end()) {
        // The button's ref is known only from the window's own attributes, so it has to be read
        // before that entry is erased.
        auto button = it->second.find(AX::closeButton);
        if (button != it->second.end())
            if (const auto* element = std::get_if<AXElement>(&button->second))
                closeButtons_.erase(element->ref);
        attributes_.erase(it);
    }
    settable_.erase({ window.pid, window.ref });
}

// Has the outcome of pressing the close button, but writes no log line and is not stopped by
// failActions().
void SimAccessibility::closeWindow(const AXElement& window)
{
    {
        std::lock_guard lock(mutex_);
        removeWindowLocked(window);
    }
    notify(window, AX::elementDestroyed);
}

// The new observer hears nothing until add() registers something. A refusal concerns new observers
// only; those already given out keep working.
std::unique_ptr<AXObserver> SimAccessibility::observe(qint32 pid, AXNotice notice)
{
    std::lock_guard lock(mutex_);
    if (refused_.count(pid))
        return nullptr;
    auto watch = std::make_shared<Watch>();
    watch->pid = pid;
    watch->notice = std::move(notice);
    watches_.push_back(watch);
    return std::make_unique<Observer>(*this, std::move(watch));
}

// The flag is needed besides the erase, since notify() may still hold the watch in its own list.
void SimAccessibility::drop(const Watch* watch)
{
    std::lock_guard lock(mutex_);
    for (auto it = watches_.begin(); it != watches_.end(); ++it) {
        if (it->get() == watch) {
            (*it)->alive = false;
            watches_.erase(it);
            return;
        }
    }
}

void SimAccessibility::notify(const AXElement& element, const QString& notification)
{
    // Collected first and called later, because a callback may create or destroy observers and so
    // change watches_ while it would be walked.
    std::vector<std::shared_ptr<Watch>> reached;
    {
        std::lock_guard lock(mutex_);
        for (const auto& watch : watches_)
            if (watch->pid == element.pid && watch->registered.count({ element.ref, notification }))
                reached.push_back(watch);
    }
    for (const auto& watch : reached) {
        // A queued notice holds only a weak reference, so it does not keep a dropped observer's
        // watch alive.
        std::weak_ptr<Watch> weak = watch;
        auto deliver = [this, weak, element, notification] {
            std::shared_ptr<Watch> target = weak.lock();
            if (!target)
                return;
            {
                std::lock_guard lock(mutex_);
                // If one callback destroys another observer in the same round, `reached` still
                // keeps that watch alive and the weak reference locks; only this flag stops the
                // call.
                if (!target->alive)
                    return;
            }
            // Called without the lock, so the callback may use the sim again, for example to read
            // attributes.
            target->notice(element, notification);
        };
        if (isMainThread())
            deliver();
        else
            onMain(deliver);
    }
}

int SimAccessibility::observers(qint32 pid) const
{
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& watch : watches_)
        n += watch->pid == pid;
    return n;
}

QRectF SimAccessibility::frameOf(const AXElement& element) const
{
    std::lock_guard lock(mutex_);
    auto it = attributes_.find({ element.pid, element.ref });
    if (it == attributes_.end())
        return {};
    auto position = it->second.find(AX::position);
    auto size = it->second.find(AX::size);
    if (position == it->second.end() || size == it->second.end())
        return {};
    const auto* point = std::get_if<QPointF>(&position->second);
    const auto* extent = std::get_if<QSizeF>(&size->second);
    return point && extent ? QRectF(*point, *extent) : QRectF();
}

void SimAccessibility::failActions(const AXElement& element, bool fail)
{
    std::lock_guard lock(mutex_);
    if (fail)
        failingActions_.insert({ element.pid, element.ref });
    else
        failingActions_.erase({ element.pid, element.ref });
}

void SimAccessibility::setTrusted(bool trusted)
{
    std::lock_guard lock(mutex_);
    trusted_ = trusted;
}

AXElement SimAccessibility::addWindow(qint32 pid, const QString& title, const QRectF& frame, bool minimized)
{
    std::lock_guard lock(mutex_);
    const AXElement window { pid, nextRef_++ };
    const AXElement button { pid, nextRef_++ };
    auto& attrs = attributes_[{ pid, window.ref }];
    attrs[AX::role] = AX::windowRole;
    attrs[AX::subrole] = AX::standardWindow;
    attrs[AX::title] = title;
    attrs[AX::minimized] = minimized;
    attrs[AX::position] = frame.topLeft();
    attrs[AX::size] = frame.size();
    attrs[AX::closeButton] = button;
    auto& writable = settable_[{ pid, window.ref }];
    writable[AX::position] = true;
    writable[AX::size] = true;
    writable[AX::minimized] = true;
    writable[AX::main] = true;
    closeButtons_[button.ref] = window;
    auto& app = attributes_[{ pid, 0 }];
    auto list = app.find(AX::windows);
    // A value of another type put under the windows attribute is replaced by a new list; std::get
    // below would throw on it.
    if (list == app.end() || !std::holds_alternative<QList<AXElement>>(list->second))
        app[AX::windows] = QList<AXElement> { window };
    else
        std::get<QList<AXElement>>(list->second).append(window);
    return window;
}

// Bypasses the failure knobs and sends no notice: clearing the minimised flag this way tells no
// observer, unlike a write.
void SimAccessibility::put(const AXElement& element, const QString& attribute, const AXValue& value)
{
    std::lock_guard lock(mutex_);
    auto& attrs = attributes_[{ element.pid, element.ref }];
    // Erasing rather than storing the empty value makes the attribute truly absent for lookups
    // such as frameOf().
    if (std::holds_alternative<std::monostate>(value))
        attrs.erase(attribute);
    else
        attrs[attribute] = value;
}

void SimAccessibility::setSettable(const AXElement& element, const QString& attribute, std::optional<bool> answer)
{
    std::lock_guard lock(mutex_);
    settable_[{ element.pid, element.ref }][attribute] = answer;
}

void SimAccessibility::ignoreWrites(const QString& attribute, bool ignore)
{
    std::lock_guard lock(mutex_);
    ignored_.removeAll(attribute);
    if (ignore)
        ignored_.append(attribute);
}

void SimAccessibility::failWrites(const QString& attribute, bool fail)
{
    std::lock_guard lock(mutex_);
    failing_.removeAll(attribute);
    if (fail)
        failing_.append(attribute);
}

void SimAccessibility::refuseObservers(qint32 pid, bool refuse)
{
    std::lock_guard lock(mutex_);
    if (refuse)
        refused_.insert(pid);
    else
        refused_.erase(pid);
}

QStringList SimAccessibility::log() const
{
    std::lock_guard lock(mutex_);
    return log_;
}

void SimAccessibility::clearLog()
{
    std::lock_guard lock(mutex_);
    log_.clear();
}

// Attempts are counted, not results: "set " also matches writes that failed or were ignored, since
// they are logged before any check.
int SimAccessibility::count(const QString& linePrefix) const
{
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const QString& line : log_)
        n += line.startsWith(linePrefix);
    return n;
}
