#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QString>

class ShelfStrip;

// The pin beside a strip's search field: keeps the dock's search fields open
// ("shelfSearchPinned") or lets them fold again, and shows which it is. The state
// lives in the setting, not in the button.
class DockSearchPin : public QAbstractButton {
    Q_OBJECT
public:
    explicit DockSearchPin(ShelfStrip* strip, QWidget* parent = nullptr);

    QPointer<ShelfStrip> strip;

    // Whether the setting says pinned (a button whose strip is gone: not pinned).
    bool pinned() const;
    // Shows the current state: tooltip, accessible name, symbol and tint.
    void refresh();
    // The click: switches the setting; the launcher keeps or loses its input.
    void toggle();

    // What the button shows in a state.
    struct Look {
        QString text; // tooltip and accessibility label
        QString symbol;
        QColor tint;
    };
    static Look look(bool pinned);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    QColor tint_;
};
