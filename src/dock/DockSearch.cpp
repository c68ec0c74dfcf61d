// The search in the dock: a strip's field stands in for the launcher's own while
// the user types there, and the launcher opens above that strip.
#include "base/Queues.h"
#include "dock/DockLayout.h"
#include "dock/DockPrefs.h"
#include "dock/DockSearchPin.h"
#include "dock/DockSurface.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/views/Card.h"
#include "platform/Screens.h"

#include <QLineEdit>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace {
// The route of the page that collects a typed text (a prompt).
const QString inputRoute = QStringLiteral("Eingabe");
} // namespace

// The empty route gets the general search text, the quick actions their own, and every other route
// the filter text.
QString ShelfController::placeholder(const QString& route)
{
    if (route.isEmpty())
        return QStringLiteral("Suchen oder /Befehl");
    if (route == QLatin1String("Schnellaktionen"))
        return QStringLiteral("Aktionen durchsuchen …");
    return QStringLiteral("Filtern …");
}

void ShelfController::begin(ShelfStrip* strip)
{
    if (!strip)
        return;
    closeStack();
    closePreview();
    // Search belongs to one strip at a time. Starting again on the same strip keeps its field and
    // text.
    if (inputStrip != strip)
        endSearch();
    AppShell& shell = appShell();
    if (model && model->route() == inputRoute && !model->draft().isEmpty()) {
        // The prompt being typed stays: the launcher only comes forward.
        shell.show();
        return;
    }
    // A hidden panel or a page outside the normal state starts over at the empty route. A visible
    // normal page keeps its route and query, which updateQuery then copies into the field.
    if (model && (!shell.panelVisible() || !model->normal())) {
        model->history = {};
        model->reset(QString(), true, std::nullopt);
    }
    if (liveNotice)
        endNotice(std::nullopt, true);
    widgetStrip = strip;
    widgetKey = std::nullopt;
    strip->searchOpen = true;
    const double glyph = strip->layout ? DockLayout::widgetIcon(strip->layout->icon) : 0;
    // Opens the field if there is none or if its frame is still no wider than a glyph. Without a
    // layout the glyph counts as 0.
    if (!strip->field || strip->searchFrame.width() <= glyph)
        strip->animateWidgets(true);
    if (strip->field) {
        // Set before updateQuery, which returns at once without an input strip.
        inputStrip = strip;
        if (DockSurface* surface = strip->dockPanel())
            surface->editing = true;
        if (model)
            model->dockInput = true;
        updateQuery();
    } else {
        // No field came of it, so the open state is taken back; the launcher still shows, with its
        // own field.
        strip->searchOpen = false;
    }
    shell.show();
}

void ShelfController::updateQuery()
{
    if (!inputStrip || !inputStrip->field || !model)
        return;
    QLineEdit& field = *inputStrip->field;
    // Outside the normal state the field is blank, whatever query the model holds.
    const QString text = model->normal() ? model->query() : QString();
    // Written only on a difference, because setText moves the cursor to the end and would disturb
    // typing in the middle.
    if (field.text() != text)
        field.setText(text);
    const QString wanted = placeholder(model->route());
    if (field.placeholderText() != wanted) {
        QPalette palette = field.palette();
        palette.setColor(QPalette::PlaceholderText, QColor::fromRgbF(1, 1, 1, 0.85));
        field.setPalette(palette);
        field.setPlaceholderText(wanted);
    }
}

void ShelfController::endSearch()
{
    ShelfStrip* strip = inputStrip;
    if (!strip)
        return;
    // Cleared before the field is emptied, so usesField() is already false when that change is
    // signalled, and the search no longer holds back a question layout.
    inputStrip = nullptr;
    if (strip->field) {
        strip->field->clearFocus();
        strip->field->setText(QString());
    }
    if (DockSurface* surface = strip->dockPanel())
        surface->editing = false;
    if (model)
        model->dockInput = false;
    if (strip->searchOpen) {
        strip->searchOpen = false;
        // A pinned search keeps its place on the strip, so there is nothing to fold away.
        if (!searchPinned())
            strip->animateWidgets(true);
    }
    // A question relayout that waited for the search may run now.
    finishQuestionLayout();
    strip->exitSoon();
}

bool ShelfController::usesField() const
{
    // A missing model doesn't rule the field out; a model outside its normal state does.
    return active && inputStrip && inputStrip->field && (!model || model->normal());
}

QWidget* ShelfController::anchor() const
{
    // The strip being typed in comes first, then the visible strip on the pointer's screen, then
    // the first visible one. Null means no strip is showing.
    if (inputStrip)
        return inputStrip->panel.data();
    const QPointF mouse = screens().mouseLocation();
    const auto shown = [](const ShelfStrip* strip) { return strip && strip->panel && strip->panel->isVisible(); };
    for (const ShelfStrip* strip : strips)
        if (shown(strip) && Screens::containing({ strip->screenInfo }, mouse))
            return strip->panel.data();
    for (const ShelfStrip* strip : strips)
        if (shown(strip))
            return strip->panel.data();
    return nullptr;
}

void ShelfController::position(QWidget* panel, ShelfStrip* strip)
{
    if (!panel || !strip || !strip->panel)
        return;
    // Side folders are not there yet: every key is placed at its strip.
    const QRectF screen = strip->screenInfo.frame;
    const std::optional<QString> key = strip == inputStrip ? std::nullopt : widgetKey;
    const QRectF anchor = strip->anchorRect(key);
    const double w = panel->width();
    // Centred on the anchor and kept 6 points inside the screen: on a screen from 0 to 1440, a
    // panel 600 wide over an anchor at 1300 moves from 1000 to 834. For a panel too wide to fit,
    // the left margin wins.
    const double x
        = std::round(std::max(screen.left() + 6, std::min(screen.right() - w - 6, anchor.center().x() - w / 2)));
    // Its lower edge 15 points above the dock panel's upper edge.
    const double y = QRectF(strip->panel->geometry()).top() - 15 - panel->height();
    panel->move(int(x), int(std::round(y)));
}

bool ShelfController::searchPinned() const
{
    return DockPrefs::shelfSearchPinned.value();
}

void ShelfController::setSearchPinned(bool pinned)
{
    DockPrefs::shelfSearchPinned.set(pinned);
    Q_EMIT changed();
    for (ShelfStrip* strip : std::as_const(strips)) {
        if (!strip)
            continue;
        if (auto* button = qobject_cast<DockSearchPin*>(strip->searchPin.data()))
            button->refresh();
        // The strip in use is left alone while the user types; endSearch reads the new setting
        // when that search closes.
        if (strip != inputStrip)
            strip->animateWidgets(true);
    }
}
