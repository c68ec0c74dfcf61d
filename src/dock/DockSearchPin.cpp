/*
 * Shows the pin and turns a click into a change of the pinned setting. The state is read through
 * the strip's controller on each call, look() maps it to text, symbol and tint, and refresh()
 * stores the last two for paintEvent(). toggle() writes the setting but does not touch the
 * button's look, so refresh() has to run after a change.
 */
#include "dock/DockSearchPin.h"

#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/views/Symbols.h"

#include <QPainter>

#include <algorithm>

DockSearchPin::DockSearchPin(ShelfStrip* owner, QWidget* parent)
    : QAbstractButton(parent)
    , strip(owner)
{
    // A click must not take the keyboard focus from a search field that is being typed in.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    connect(this, &QAbstractButton::clicked, this, [this] { toggle(); });
    refresh();
}

DockSearchPin::Look DockSearchPin::look(bool pinned)
{
    if (pinned)
        return { QStringLiteral("Suche einklappen"), QStringLiteral("pin.fill"), QColor(0x30, 0xb0, 0xc7) };
    return { QStringLiteral("Suche offen anpinnen"), QStringLiteral("pin"), QColor(Qt::white) };
}

bool DockSearchPin::pinned() const
{
    return strip && strip->controller && strip->controller->searchPinned();
}

void DockSearchPin::refresh()
{
    const Look shown = look(pinned());
    setToolTip(shown.text);
    setAccessibleName(shown.text);
    setAccessibleDescription(shown.text);
    // Of the look only symbol and tint are painted, so an unchanged pair needs no repaint.
    if (symbol_ != shown.symbol || tint_ != shown.tint) {
        symbol_ = shown.symbol;
        tint_ = shown.tint;
        update();
    }
}

void DockSearchPin::toggle()
{
    if (!strip || !strip->controller)
        return;
    ShelfController& shelf = *strip->controller;
    shelf.setSearchPinned(!shelf.searchPinned());
    const bool input = shelf.inputStrip == strip;
    if (!shelf.searchPinned() && input) {
        // Unpinned while typing: the field stays with its text; an empty one folds
        // with the launcher.
        if (shelf.model && !shelf.model->query().isEmpty())
            appShell().focus();
        else
            appShell().hide();
        return;
    }
    if (input)
        appShell().focus();
}

void DockSearchPin::paintEvent(QPaintEvent*)
{
    if (symbol_.isEmpty())
        return;
    QPainter painter(this);
    // The symbol takes 60 % of the shorter side: 12 in a 30 × 20 button. The floor of 1 keeps the
    // size positive in an empty button.
    const double side = std::max(1.0, std::min(width(), height()) * 0.6);
    const QPixmap image = Symbols::pixmap(symbol_, side, tint_, devicePixelRatioF());
    const QSizeF size = QSizeF(image.size()) / image.devicePixelRatio();
    painter.drawPixmap(QRectF(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size), image,
        QRectF(image.rect()));
}
