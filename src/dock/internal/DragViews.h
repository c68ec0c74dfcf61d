#pragma once

#include <QPixmap>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

// The icon a drag carries: the ghost under the pointer, or the held item in
// the hold window beside the dock, whose rim draws itself once around in five
// seconds and turns white once the hold is ready.
class DragIconView : public QWidget {
    Q_OBJECT
public:
    DragIconView(const QPixmap& image, double iconSize, QWidget* parent);

    QPixmap image;
    double iconSize = 0;
    double iconAlpha = 1;
    // Only in the hold window: the rim's corner radius, how much of it is drawn.
    double radius = 0;
    bool rim = false;
    double rimDrawn = 0;
    bool ready = false;
    // Starts the rim's five-second run.
    void runRim();
    void showReady();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QVariantAnimation> run_;
};

// The mark on the tile a dragged item would be grouped with: a rim of 2.5 in
// the accent colour around the tile's plate or icon.
class TargetRing : public QWidget {
    Q_OBJECT
public:
    TargetRing(double radius, QWidget* parent);
    double radius = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
};
