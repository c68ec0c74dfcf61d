#pragma once

#include <QImage>
#include <QList>
#include <QSize>

#include <functional>

class QPainter;
class QRegion;

// The panel's plate as the window shows it under the views: the glass, the regular
// material at 65 % and the wash from the top-leading to the bottom-trailing corner
// (white at 10 %, clear, the accent at 3.5 %) in the rounded shape, drawn once per
// size, scale and appearance, and copied into the window wherever the panel paints.
//
// Every paint of the panel copies the plate under what it draws, at scale 2 several
// megabytes for a page switch. The wash runs along the diagonal, so each row of the
// plate is the same run of colours, shifted: the plate keeps that run once (a strip
// a few kilobytes long), the rows are made from it, and a copy takes the middle of
// each row from the strip, which stays in the processor's cache, and only the
// rounded ends and the rim from the picture.
class PanelPlate {
public:
    PanelPlate() = default;
    // `size` points at `scale` device pixels per point, corners of `radius`;
    // `finish` draws over it (in points) before it is kept, as the edge light does.
    PanelPlate(const QSize& size, qreal scale, double radius, const std::function<void(QPainter&)>& finish = {});

    bool isNull() const { return image_.isNull(); }
    // Made for a widget of this size on a screen of this scale.
    bool fits(const QSize& size, qreal scale) const;
    // The whole picture, at the scale it was made for.
    const QImage& image() const { return image_; }

    // Puts the plate's pixels within `region` (in the painter's coordinates, where
    // the plate lies at the origin) in place of what the device holds there. On a
    // device of 32-bit pixels at a whole-number scale the pixels are copied by
    // hand; elsewhere the painter copies them.
    void copy(QPainter& painter, const QRegion& region) const;

private:
    struct Middle {
        int first = 1; // the columns of the row that equal the strip, first..last
        int last = 0;
    };
    bool copyByHand(QPainter& painter, const QRegion& region) const;
    void copyByPainter(QPainter& painter, const QRegion& region) const;

    QImage image_;
    QImage strip_; // one row, device pixels: the colours along the diagonal
    QList<int> shift_; // per row: the strip's pixel its first column takes
    QList<Middle> middle_; // per row
};
