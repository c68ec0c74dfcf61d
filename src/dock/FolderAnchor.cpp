/*
 * Turns a pointer position into a place on a screen's left or right edge, and such a place back
 * into a rectangle. drop() reduces the point to an edge and a fraction of the usable height, so
 * the place still means something when that height changes; place() looks for the free position
 * nearest to that fraction. display() gives the text that ties an anchor to a monitor, and
 * encode() and decode() carry a map of anchors to JSON and back. No call depends on an earlier
 * one.
 */
#include "dock/FolderAnchor.h"

#include "platform/Screens.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QUuid>

#include <algorithm>
#include <cmath>

namespace {

constexpr double margin = 7; // from the usable area's edges
constexpr double gap = 6; // between two folders on one edge
constexpr double snap = 22; // a drop this close to the middle goes to the middle

// Anchors measure from the bottom, Qt from the top: a rectangle mirrored about
// the area's horizontal middle line. Mirroring keeps every distance and overlap.
QRectF mirrored(const QRectF& r, const QRectF& area)
{
    // In an area from 0 to 1000, a frame from 100 to 150 comes out as 850 to 900. Applying it
    // twice gives the first frame again, so place() uses it both ways.
    return QRectF(r.x(), area.top() + area.bottom() - r.bottom(), r.width(), r.height());
}

} // namespace

FolderAnchor FolderAnchor::drop(const QPointF& point, const QRectF& area, const QString& screen)
{
    FolderAnchor anchor;
    anchor.screen = screen;
    anchor.right = point.x() >= area.center().x();
    const double up = area.bottom() - point.y(); // from the bottom edge
    // With an area from 0 to 1000, y = 480 is 20 from the middle and gives 0.5, while y = 300
    // gives 700 / 1000 = 0.7.
    if (std::abs(point.y() - area.center().y()) <= snap)
        anchor.height = 0.5;
    else
        anchor.height = up / std::max(area.height(), 1.0);
    // A point above or below the usable area ends at 1 or 0.
    anchor.height = std::clamp(anchor.height, 0.0, 1.0);
    return anchor;
}

std::optional<QRectF> FolderAnchor::place(
    const QRectF& area, double side, const QList<QRectF>& avoiding, std::optional<double> length) const
{
    const double l = length.value_or(side);
    // Everything below counts y upwards from the area's bottom as the anchor does;
    // `area` keeps its place, the other frames are mirrored into that sense.
    const double minY = area.top();
    const double x = right ? area.right() - side - margin : area.left() + margin;
    const double lo = minY + margin;
    const double hi = area.bottom() - margin - l;
    // An area too low for the folder and both margins ends here; std::clamp below also requires lo
    // <= hi.
    if (lo > hi)
        return std::nullopt;
    QList<QRectF> others;
    others.reserve(avoiding.size());
    for (const QRectF& r : avoiding)
        others.append(mirrored(r, area));
    const double p = std::clamp(std::round(minY + area.height() * height - l / 2), lo, hi);
    // The wanted position comes first, then the two ends of the edge. Together with the spots
    // touching each obstacle these are the only places where the nearest free position can lie, so
    // no step-by-step search is needed.
    QList<double> candidates { p, lo, hi };
    for (const QRectF& r : std::as_const(others)) {
        candidates.append(r.top() - l - gap); // just below it
        candidates.append(r.bottom() + gap); // just above it
    }
    // Nearest to p first. The sort is stable, so of two equally distant spots beside one obstacle
    // the lower one on the screen wins.
    std::stable_sort(
        candidates.begin(), candidates.end(), [p](double a, double b) { return std::abs(a - p) < std::abs(b - p); });
    for (const double c : std::as_const(candidates)) {
        if (c < lo || c > hi)
            continue;
        const QRectF frame(x, c, side, l);
        // Frames that merely touch do not intersect, so a distance of exactly the gap passes. Area
        // 0 to 1000, side 60, height 0.5: p is 470; an obstacle at 450 to 510 (mirrored) offers
        // 384 and 516, and 516 is nearer and clear. Mirrored back, the folder stands at y = 424 to
        // 484.
        const bool clear = std::none_of(others.begin(), others.end(),
            [&frame](const QRectF& r) { return frame.intersects(r.adjusted(-gap, -gap, gap, gap)); });
        if (clear)
            return mirrored(frame, area);
    }
    return std::nullopt;
}

QString FolderAnchor::display(const QScreen* screen)
{
    if (!screen)
        return {};
    // A monitor that reports its serial number keeps its id on any connector;
    // one that does not is known by its connector's name.
    const QString serial = screen->serialNumber();
    if (serial.isEmpty())
        return screen->name();
    // The line breaks keep the parts apart: "AB" and "C" must not give the same text as "A" and
    // "BC".
    const QString identity = screen->manufacturer() + QLatin1Char('\n') + screen->model() + QLatin1Char('\n') + serial;
    static const QUuid space(QStringLiteral("{5b0b6c52-8a53-4c43-9d1e-7f3c1a6e2d90}"));
    // A version 5 UUID is computed from the namespace and the text alone, so the same monitor gets
    // the same id in every run. Changing the namespace, the order of the parts or the upper case
    // would orphan the anchors already stored.
    return QUuid::createUuidV5(space, identity).toString(QUuid::WithoutBraces).toUpper();
}

QString FolderAnchor::display(const ScreenInfo& screen)
{
    for (const QScreen* each : QGuiApplication::screens())
        if (each && each->name() == screen.name)
            return display(each);
    return screen.name;
}

QMap<QString, FolderAnchor> FolderAnchor::decode(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Empty input ends here too, as it holds no object.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    QMap<QString, FolderAnchor> anchors;
    const QJsonObject object = document.object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!it->isObject())
            return {};
        const QJsonObject member = it->toObject();
        const QJsonValue screen = member.value(QLatin1String("screen"));
        const QJsonValue right = member.value(QLatin1String("right"));
        const QJsonValue height = member.value(QLatin1String("height"));
        if (!screen.isString() || !right.isBool() || !height.isDouble())
            return {};
        FolderAnchor anchor;
        anchor.screen = screen.toString();
        anchor.right = right.toBool();
        // The range is not checked here; place() holds the resulting position within the edge.
        anchor.height = height.toDouble();
        const QJsonValue segment = member.value(QLatin1String("segment"));
        if (segment.isString())
            anchor.segment = segment.toString();
        else if (!segment.isUndefined() && !segment.isNull())
            return {};
        const QJsonValue rank = member.value(QLatin1String("rank"));
        if (rank.isDouble()) {
            // The limit keeps the conversion to int in range. 3 passes, as does a negative whole
            // number; 2.5 or 1e10 rejects the whole map.
            const double value = rank.toDouble();
            if (value != std::floor(value) || std::abs(value) > 1e9)
                return {};
            anchor.rank = int(value);
        } else if (!rank.isUndefined() && !rank.isNull()) {
            return {};
        }
        anchors.insert(it.key(), anchor);
    }
    return anchors;
}

QByteArray FolderAnchor::encode(const QMap<QString, FolderAnchor>& anchors)
{
    QJsonObject object;
    for (auto it = anchors.begin(); it != anchors.end(); ++it) {
        QJsonObject member { { QStringLiteral("screen"), it->screen }, { QStringLiteral("right"), it->right },
            { QStringLiteral("height"), it->height } };
        // Unset optionals are left out, which decode() reads back as unset.
        if (it->segment)
            member.insert(QStringLiteral("segment"), *it->segment);
        if (it->rank)
            member.insert(QStringLiteral("rank"), *it->rank);
        object.insert(it.key(), member);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
