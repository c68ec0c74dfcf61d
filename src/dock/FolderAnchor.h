#pragma once

#include <QByteArray>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>

class QScreen;
struct ScreenInfo;

// Where a slot stands at a screen edge as a side folder. Rectangles and points
// are Qt's (origin top left); `height` is measured from the bottom.
struct FolderAnchor {
    // The display: a stable id of the monitor when it has one, else its name.
    QString screen;
    // The right edge; false: the left one.
    bool right = false;
    // The folder's middle along the edge, as a fraction of the usable height:
    // 0 the bottom, 1 the top.
    double height = 0.5;
    // The side group the slot belongs to (an upper-case UUID); none: alone.
    std::optional<QString> segment;
    // The slot's place in its group, 0 at the top; none: after the ranked ones.
    std::optional<int> rank;

    bool operator==(const FolderAnchor&) const = default;

    // The anchor for a drop at `point` on a screen whose usable area is `area`:
    // on the right half the right edge; within 22 points of the middle it snaps
    // to the middle.
    static FolderAnchor drop(const QPointF& point, const QRectF& area, const QString& screen);
    // The frame of a folder `side` thick and `length` long (none: square) on this
    // anchor's edge of `area`, 7 points inside it and at least 6 points from every
    // frame in `avoiding`; none when it does not fit.
    std::optional<QRectF> place(
        const QRectF& area, double side, const QList<QRectF>& avoiding, std::optional<double> length) const;

    // What `screen` holds for a display.
    static QString display(const QScreen* screen);
    // The same for a screen of the platform's list: its monitor's text when one
    // of the application's screens has its name, else the name.
    static QString display(const ScreenInfo& screen);

    // The stored form: a JSON object of slot key to anchor. Data that does not
    // decode whole gives an empty map.
    static QMap<QString, FolderAnchor> decode(const QByteArray& json);
    static QByteArray encode(const QMap<QString, FolderAnchor>& anchors);
};
