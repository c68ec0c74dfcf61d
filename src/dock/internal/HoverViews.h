#pragma once

#include <QElapsedTimer>
#include <QGraphicsEffect>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

class QScreen;

// The light and the opacity a hovered dock view shows: its picture with the
// brightness added to every colour channel, at its opacity.
class DockTint : public QGraphicsEffect {
    Q_OBJECT
public:
    explicit DockTint(QObject* parent = nullptr);

    double brightness = 0;
    double opacity = 1;
    // The brightness moving to its target.
    QVariantAnimation fade;

    void setBrightness(double value);
    void setOpacity(double value);

protected:
    void draw(QPainter* painter) override;
};

// The enlarged icon in the lens window: grows out of the tile's own size at the
// bottom centre to the lens's size; an application icon's artwork fills it and
// its corners are rounded.
class LensIcon : public QWidget {
    Q_OBJECT
public:
    explicit LensIcon(QWidget* parent = nullptr);

    QPixmap image;
    bool usesAppCanvas = false;
    // The scale it starts at (the tile's size over the lens's) and how far it has grown.
    double start = 1;
    double progress = 0;
    QVariantAnimation zoom;
    double currentScale() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Steps animations frame by frame at the refresh rate of the display they show
// on, each through its own easing and duration.
class DisplayFrames : public QObject {
    Q_OBJECT
public:
    explicit DisplayFrames(QObject* parent = nullptr);

    // Runs `animation` from its start; `done` follows its last frame.
    void run(QVariantAnimation* animation, const QScreen* screen, std::function<void()> done = {});
    // Stops it where it is.
    void halt(QVariantAnimation* animation);
    bool running(const QVariantAnimation* animation) const;
    int interval() const { return timer_.interval(); }

private:
    void tick();

    struct Run {
        QPointer<QVariantAnimation> animation;
        QElapsedTimer clock;
        std::function<void()> done;
    };
    QList<Run> runs_;
    QTimer timer_;
};
