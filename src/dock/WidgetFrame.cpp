// Which widgets are open, and how the strips go from one widget arrangement to
// the next.
#include "dock/DockHover.h"
#include "dock/DockPrefs.h"
#include "dock/DockReveal.h"
#include "dock/DockSurface.h"
#include "dock/DockToolTile.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/SideFolder.h"
#include "dock/WidgetMotion.h"
#include "dock/WidgetPlan.h"
#include "dock/internal/HoverViews.h"
#include "dock/internal/StripViews.h"
#include "panel/views/Card.h"
#include "platform/Motion.h"

#include <QEasingCurve>
#include <QVariantAnimation>

#include <cmath>

namespace {

// Keeps the first of equal keys and the order: a, b, a gives a, b.
QStringList distinct(const QStringList& keys)
{
    QStringList out;
    for (const QString& key : keys)
        if (!out.contains(key))
            out.append(key);
    return out;
}

// A plain function, since QEasingCurve::setCustomType() takes a function pointer.
qreal eased(qreal t)
{
    return WidgetMotion::smoothstep(t);
}

} // namespace

// Puts the temporary widget, or else the live notice's slot, before the saved ones. A saved key
// that also leads is moved, not repeated: saved b, c with c temporary gives c, b.
QStringList ShelfController::expanded() const
{
    if (DockPrefs::dockWidgetsOff.value())
        return {};
    const QStringList saved = distinct(DockPrefs::dockExpanded.value());
    // The live notice's slot opens while no widget is open for the moment.
    const std::optional<QString> first = temporaryWidget ? temporaryWidget
        : liveNotice                                     ? std::optional<QString>(liveNotice->key)
                                                         : std::nullopt;
    if (!first)
        return saved;
    QStringList out { *first };
    for (const QString& key : saved)
        if (key != *first)
            out.append(key);
    return out;
}

// Works as a toggle. A saved key is taken off the saved list; an unsaved one goes to its front if
// permanent. Otherwise a key on show is closed by clearing temporaryWidget, and a hidden one
// becomes temporary. With a, b saved, b leaves a, while a permanent c gives c, a, b.
void ShelfController::expand(const QString& key, ShelfStrip* on, bool permanent)
{
    if (DockPrefs::dockWidgetsOff.value() || !on)
        return;
    // The strip may go away during the calls below, so it is tested again before its details open.
    QPointer<ShelfStrip> strip(on);
    if (liveNotice)
        endNotice(std::nullopt, true);
    // Read before the lists change, because transitionWidgets() alters widgetFrames and the later
    // test needs the earlier state.
    const bool shown = strip->widgetFrames.contains(key) || accessoryShown(key);
    const QStringList list = distinct(DockPrefs::dockExpanded.value());
    const bool saved = list.contains(key);
    if (permanent || saved) {
        QStringList next;
        if (permanent && !saved)
            next.append(key);
        for (const QString& old : list)
            if (old != key)
                next.append(old);
        setSavedWidgets(next);
        temporaryWidget.reset();
    } else if (shown) {
        temporaryWidget.reset();
    } else {
        temporaryWidget = key;
    }
    transitionWidgets();
    // A widget just opened that got no frame in the strip and has no side folder shows its details
    // popup instead. A key just closed fails the last test, being neither temporary nor saved.
    if ((!shown || (permanent && !saved)) && strip && !strip->widgetFrames.contains(key) && !sideFolder(key)
        && (temporaryWidget == key || DockPrefs::dockExpanded.value().contains(key)))
        if (const std::optional<WidgetSource> source = strip->source(key))
            source->details();
    Q_EMIT changed();
}

// Closes the popups first, then moves every strip before updating the side widgets of any.
void ShelfController::transitionWidgets()
{
    if (active) {
        closeStack();
        closePreview();
        // A copy, so that a change to strips during the loops does not disturb the iteration.
        const QList<ShelfStrip*> shown = strips;
        for (ShelfStrip* strip : shown)
            if (strip)
                strip->animateWidgets(false);
        for (ShelfStrip* strip : shown)
            if (strip)
                strip->updateSideWidgets();
    }
    Q_EMIT changed();
}

// Computes the arrangement for an icon size without applying it. Though const, it does pass a
// changed question key on to widgetVisibility.
WidgetPlan ShelfStrip::widgetPlan(double size) const
{
    QStringList plain;
    int utilities = 0;
    for (const QString& key : std::as_const(slots)) {
        if (DockUtility::isUtility(key))
            ++utilities;
        else
            plain.append(key);
    }
    const bool collapsed = !searchOpen && !DockPrefs::shelfSearchPinned.value();
    const double spacing = controller && controller->style ? controller->style->spacing : 0;
    // A pending question shows at the Quarn slot, before every other widget.
    std::optional<QString> question;
    if (controller && controller->questions && !controller->questions->items->isEmpty())
        question = quarnSlot();
    if (widgetVisibility->questionKey() != question)
        widgetVisibility->setQuestionKey(question);
    QStringList open = controller ? controller->expanded() : QStringList();
    // Removing before prepending moves a question slot that is already open to the front instead
    // of listing it twice.
    if (question) {
        open.removeAll(*question);
        open.prepend(*question);
    }
    // The room is the screen's width less 16 and the sections' extra: 1280 with an extra of 40
    // leaves 1224.
    return WidgetPlan::make(
        plain, open, screenInfo.frame.width() - 16 - sections.extra(), size, spacing, question, collapsed, utilities);
}

// Searches side folders, then tool tiles, then application tiles, and the first match wins. A key
// with a side folder is settled in that branch, even when the result is none.
std::optional<WidgetSource> ShelfStrip::source(const QString& key) const
{
    // A slot parked at the side: its tools, or the application item behind it.
    if (const SideFolder* folder = sideFolders.value(key)) {
        if (!folder->tools.isEmpty())
            return WidgetSource(const_cast<ShelfStrip*>(this), key, std::nullopt, folder->tools);
        if (controller)
            for (const ShelfItem& item : std::as_const(controller->items))
                if (item.path() == key)
                    return WidgetSource(const_cast<ShelfStrip*>(this), key, item, {});
        return std::nullopt;
    }
    for (const QPointer<DockToolTile>& tile : toolTiles)
        if (tile && tile->key() == key)
            return WidgetSource(const_cast<ShelfStrip*>(this), key, std::nullopt, tile->tools);
    for (const QPointer<QWidget>& view : tiles)
        if (auto* tile = qobject_cast<ShelfTile*>(view.data()); tile && tile->item.path() == key)
            return WidgetSource(const_cast<ShelfStrip*>(this), key, tile->item, {});
    return std::nullopt;
}

// Takes the strip from its present widths to a new plan. WidgetMotion::decide() picks the way:
// rebuild and growSearch go through populate(), a jump calls the step function once at 1, and
// otherwise an animation drives that same function from 0 to 1.
void ShelfStrip::animateWidgets(bool searchChange)
{
    if (!controller || !controller->style)
        return;
    if (lens)
        lens->clear();
    const double size = controller->liveSize.value_or(DockPrefs::shelfSize.value());
    const WidgetPlan plan = widgetPlan(size);
    const double planGlyph = DockLayout::widgetIcon(plan.layout.icon);

    WidgetMotion::Conditions when;
    when.hasLayout = layout.has_value();
    when.islands = islands_ && body_;
    when.panelVisible = dock_ && dock_->isVisible();
    when.reduceMotion = reduceMotion();
    when.dragActive = dragActive;
    when.searchChange = searchChange;
    when.searchInUse = controller->inputStrip != nullptr;
    when.panelHere = controller->widgetStrip == this;
    when.stepChanged = layout && plan.layout.step != layout->step;
    when.searchWiderThanGlyph = plan.layout.search > planGlyph;
    when.hasField = field != nullptr;
    when.extraMotion = DockPrefs::dockExtraMotion.value();

    // The starting widths have to be collected before setWidth() below gives the reveals their new
    // ones.
    QMap<QString, double> start;
    for (const auto& entry : reveals)
        start.insert(entry.first, entry.second->width());
    const double oldSearch = searchFrame.width();
    when.unchanged = layout && oldSearch == plan.layout.search && start == plan.widths;

    const WidgetMotion::Way way = WidgetMotion::decide(when);
    if (way == WidgetMotion::Way::rebuild) {
        populate();
        return;
    }
    // populate() builds the strip anew; the search frame is then cut back to glyph width and a
    // second pass animates it. With a search of 200 and a glyph of 40, that pass starts from 40.
    if (way == WidgetMotion::Way::growSearch) {
        populate();
        if (layout && layout->search > DockLayout::widgetIcon(layout->icon)) {
            searchFrame.setWidth(DockLayout::widgetIcon(layout->icon));
            animateWidgets(true);
        }
        return;
    }

    waiting.cancel();
    hovered.reset();
    // Stops a running motion before layout is replaced, as its steps would go on placing the
    // widths of the earlier plan.
    cancelMotion();
    // Taken from the outgoing layout; it decides below whether an editor is added now and whether
    // the field is removed at the end.
    const double oldGlyph = DockLayout::widgetIcon(layout->icon);
    layout = plan.layout;
    if (plan.layout.search > oldGlyph)
        addEditor(body_);
    // Existing reveals are reused with their new width. A key without a source gets no reveal.
    for (auto it = plan.widths.cbegin(); it != plan.widths.cend(); ++it) {
        if (const auto found = reveals.find(it.key()); found != reveals.end())
            found->second->setWidth(it.value());
        else if (const std::optional<WidgetSource> from = source(it.key()))
            reveals.emplace(it.key(), std::make_unique<DockReveal>(*from, this, it.value(), body_));
    }
    // Joins old and new keys, so closing widgets shrink to 0 and opening ones grow from 0 in the
    // same motion.
    QStringList keys = start.keys();
    for (const QString& key : plan.widths.keys())
        if (!keys.contains(key))
            keys.append(key);
    widgetVisibility->publish();

    QPointer<ShelfStrip> self(this);
    const QMap<QString, double> target = plan.widths;
    const double newSearch = plan.layout.search;
    // Places the dock at progress p, with a width missing at either end counting as 0. A widget
    // closing from 120 is 90 wide at p = 0.25. At 1 it also clears up what the new plan no longer
    // has.
    auto step = [self, keys, start, target, oldSearch, newSearch, oldGlyph](double p) {
        if (!self)
            return;
        QMap<QString, double> widths;
        for (const QString& key : keys) {
            const double a = start.value(key, 0);
            widths.insert(key, std::round(a + (target.value(key, 0) - a) * p));
        }
        self->placeDock(widths, std::round(oldSearch + (newSearch - oldSearch) * p));
        if (p < 1)
            return;
        // Closed widgets keep their reveals until now because they are still drawn while
        // shrinking. erase() returns the next entry, so only kept ones advance the iterator.
        for (auto it = self->reveals.begin(); it != self->reveals.end();) {
            if (target.contains(it->first)) {
                ++it;
                continue;
            }
            self->widgetFrames.remove(it->first);
            it = self->reveals.erase(it);
        }
        if (newSearch <= oldGlyph && self->field) {
            delete self->field.data();
            self->field = nullptr;
        }
        self->cancelMotion();
    };

    if (way == WidgetMotion::Way::jump) {
        step(1);
        return;
    }
    double startSum = 0;
    for (const double w : start)
        startSum += w;
    const double seconds = WidgetMotion::duration(searchChange, startSum, plan.extra());
    // Lets a caller bring the motion to its end state at once.
    finishMotion = [step] { step(1); };
    step(0);
    const double g = DockLayout::widgetIcon(layout->icon);
    for (qsizetype k = 0; k < slots.size() && k < slotEdges.size(); ++k) {
        const QString& key = slots.at(k);
        if (!target.contains(key))
            continue;
        // Records the final frame at the start of the motion, since expand() looks for the key as
        // soon as transitionWidgets() returns. The glyph is centred in its step: edge 100, step
        // 60, glyph 48 and width 120 give x = 106 and a frame 168 wide.
        widgetFrames.insert(
            key, QRectF(slotEdges.at(k) + (layout->step - g) / 2, (layout->height - g) / 2, g + target.value(key), g));
    }
    if (!frames)
        frames = std::make_unique<DisplayFrames>();
    auto* run = new QVariantAnimation(this);
    run->setStartValue(0.0);
    run->setEndValue(1.0);
    run->setDuration(int(std::lround(seconds * 1000)));
    QEasingCurve curve;
    curve.setCustomType(eased);
    run->setEasingCurve(curve);
    // The end value is left to the callback below, so the clearing up at 1 is started from one
    // place.
    connect(run, &QVariantAnimation::valueChanged, this, [step](const QVariant& value) {
        if (value.toDouble() < 1)
            step(value.toDouble());
    });
    motionRun = run;
    frames->run(run, dock_ ? dock_->screen() : nullptr, [self, run, step] {
        // A run that a newer change has replaced must not apply its outdated target.
        if (self && self->motionRun == run)
            step(1);
    });
}
