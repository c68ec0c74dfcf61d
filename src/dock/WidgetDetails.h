#pragma once

#include "dock/WidgetSource.h"

#include <QPointer>
#include <QRectF>
#include <QWidget>

class DockWidget;

// A widget's details popup: its large form on a plate above its slot, 332
// points wide, 315 high for a music player, else 222. It is the dock's open
// stack while it shows; the quick note's popup takes typing.
class WidgetDetails : public QWidget {
    Q_OBJECT
public:
    WidgetDetails(const WidgetSource& source, const QRectF& anchor);

    const QString& key() const { return key_; }
    ShelfStrip* strip() const { return strip_; }
    DockWidget* widget() const { return widget_; }
    // Where the popup goes for an anchor on a screen: centred above it, 6
    // points inside the screen's sides.
    static QRect frameFor(const QRectF& anchor, const QSize& size, const QRectF& screen);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString key_;
    QPointer<ShelfStrip> strip_;
    DockWidget* widget_ = nullptr;
};
