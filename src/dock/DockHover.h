#pragma once

#include "base/Clock.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <memory>
#include <optional>

class DisplayFrames;
class DockSurface;
class DockTint;
class LensIcon;
class ShelfStrip;

// The geometry of the hover lens, in points.
namespace HoverLens {
// The lens's magnification for "shelfMagnify" (percent): none below 100, at most 1.8.
double scale(double magnify);
// The lens's edge for a view of this width.
double size(double scale, double width);
// The lens over a view (its screen rectangle, origin top left): centred on it and
// growing upward from its bottom edge.
QRectF frame(const QRectF& view, double size);
// How far the next slots move aside for a lens of `size` over a strip of `icon`
// and `step`; at most 0 means none moves.
double shift(double size, double icon, double step);
// The neighbours of slot `index` among `count` slots and how far each moves: the
// next ones by `shift`, the second ones by 0.35 of it, those before to the left.
QList<std::pair<int, double>> offsets(int index, int count, double shift);
} // namespace HoverLens

// The hover highlight and magnifying lens of one strip. The pointer resting on a
// view of the strip brightens it; with a magnification set, an enlarged copy of
// it shows in a lens window above the strip while the two slots on either side
// move aside. Made with its strip; main thread only.
class DockHover : public QObject {
    Q_OBJECT
public:
    static constexpr double highlight = 0.115;
    static constexpr int brightnessMs = 140;
    static constexpr int zoomMs = 150;
    static constexpr int offsetMs = 150;
    static constexpr double dimmed = 0.04; // the hovered view's opacity while the lens shows

    explicit DockHover(QObject* parent = nullptr);
    ~DockHover() override;

    // The pointer came to `view` of `strip`; `key` is its slot key (none for views
    // that are no slot, which only light up).
    void begin(QWidget* view, ShelfStrip* strip, const std::optional<QString>& key);
    // Ends the highlight and the lens.
    void clear();
    // Lights `view` up to `to` (0: off) from `from` or from where it is now.
    void brighten(QWidget* view, double to, std::optional<double> from = std::nullopt);

    // The view being hovered.
    QWidget* face() const { return face_.data(); }
    // The lens window, made on first use and then kept.
    DockSurface* overlay() const { return overlay_.get(); }
    bool lensShown() const;
    // The views moved aside for the lens, with how far each moves.
    struct Displaced {
        QPointer<QWidget> view;
        double offset = 0;
        QPoint home;
    };
    const QList<Displaced>& displaced() const { return displaced_; }
    // The brightness a view shows now; 0 without a filter.
    static double brightness(const QWidget* view);
    // The opacity a view shows now.
    static double opacity(const QWidget* view);
    DisplayFrames& frames() const { return *frames_; }

private:
    void moveNeighbours(double progress);

    DisplayFrames* frames_;
    QPointer<QWidget> face_;
    std::unique_ptr<DockSurface> overlay_;
    QPointer<LensIcon> icon_;
    QList<Displaced> displaced_;
    double originalAlpha_ = 1;
    // The pending removals of faded-out filters, by view.
    QHash<const QObject*, TimerHandle> filterCleanup_;
    QVariantAnimation offsetAnimation_;
};
