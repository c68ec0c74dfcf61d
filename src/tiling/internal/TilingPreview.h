#pragma once

#include "tiling/TilingStrip.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class QVariantAnimation;

// One made-up window of the column demo: a title bar with the three dots and its
// name, and a few lines of content (a prompt for the terminal).
class TilingTile : public QAbstractButton {
    Q_OBJECT
public:
    TilingTile(const QString& name, int number, bool active, QWidget* parent = nullptr);
    QString name() const { return name_; }
    int number() const { return number_; }
    bool active() const { return active_; }
    void setActive(bool active);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString name_;
    int number_;
    bool active_;
};

// The column demo of the tiling settings: four made-up windows on one strip of the
// columns layout. A click focuses a tile, the keys and the buttons run the column
// commands, all through the same strip operations the real manager uses; no real
// window moves and nothing is stored.
class TilingPreview : public QWidget {
    Q_OBJECT
public:
    explicit TilingPreview(QWidget* parent = nullptr);

    // The demo's windows: 0 "Notizen", 1 "Editor", 2 "Terminal", 3 "Safari".
    static const QStringList& names();
    // The nine controls, in order: symbol, command, help text.
    struct Control {
        const char* symbol;
        const char* command;
        const char* help;
    };
    static const QList<Control>& controls();

    const TilingStrip& strip() const { return strip_; }
    // Changes land at once instead of gliding (the system's reduce-motion choice).
    void setReduceMotion(bool reduce) { reduceMotion_ = reduce; }
    bool reduceMotion() const { return reduceMotion_; }
    // Whether the demo area has the keyboard.
    bool demoFocus() const;

    QWidget* demoArea() const { return area_; }
    // The tile of window i while it has a frame; none otherwise.
    TilingTile* tile(int number) const;
    QList<QAbstractButton*> controlButtons() const { return buttons_; }
    QAbstractButton* resetButton() const { return reset_; }
    // Whether a change is gliding now.
    bool animating() const;

    // A key in the demo area; false: not the demo's, it goes on to the page.
    bool key(int key, Qt::KeyboardModifiers modifiers, const QString& text);

private:
    void change(const std::function<void(TilingStrip&)>& edit);
    void layoutTiles(bool animated);
    void clicked(int number);

    TilingStrip strip_ = TilingStrip::sample();
    bool reduceMotion_ = false;
    QWidget* area_ = nullptr;
    QList<TilingTile*> tiles_;
    QList<QAbstractButton*> buttons_;
    QAbstractButton* reset_ = nullptr;
    QPointer<QVariantAnimation> animation_;
};
