// The hover highlight and the magnifying lens of a strip.
#include "dock/DockHover.h"

#include "dock/DockLayout.h"
#include "dock/DockPrefs.h"
#include "dock/DockSurface.h"
#include "dock/PointerViews.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/internal/HoverViews.h"
#include "platform/Motion.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace {

// The lens window's offset over the system dock's level.
constexpr int lensLevel = 3;
// Neighbours: the next slot moves by the whole shift, the second by this part.
constexpr double secondFactor = 0.35;
// Share of the lens's width and height used as the radii of its clip: a lens of 100 gets corners
// of 26.
constexpr double cornerFactor = 0.26;

} // namespace

namespace HoverLens {

// 150 gives 1.5 and 250 is held at 1.8. Anything up to 100 gives 1, which begin takes as highlight
// without a lens.
double scale(double magnify)
{
    return magnify >= 100 ? std::min(magnify, 180.0) / 100 : 1;
}

double size(double scale, double width)
{
    return std::round(scale * width);
}

// A view 50 wide at x 100 with its bottom at 800 and a lens of 75 give a left edge of 87.5,
// rounded to 88, and a top of 725.
QRectF frame(const QRectF& view, double size)
{
    return QRectF(std::round(view.center().x() - size / 2), view.bottom() - size, size, size);
}

double shift(double size, double icon, double step)
{
    const double glyph = DockLayout::widgetIcon(icon);
    return (size - glyph) * 0.5 - (step - glyph) * 0.6;
}

QList<std::pair<int, double>> offsets(int index, int count, double shift)
{
    QList<std::pair<int, double>> list;
    // An index of -1, from a key that is not among the slots, ends here and moves nothing.
    if (shift <= 0 || index < 0 || index >= count)
        return list;
    // Slots beyond either end are skipped: index 0 of 3 with a shift of 10 gives slot 1 by 10 and
    // slot 2 by 3.5.
    for (const int distance : { -2, -1, 1, 2 }) {
        const int at = index + distance;
        if (at < 0 || at >= count)
            continue;
        const double factor = std::abs(distance) == 1 ? 1 : secondFactor;
        list.append({ at, distance < 0 ? -factor * shift : factor * shift });
    }
    return list;
}

} // namespace HoverLens

// --- the views of the hover ---

DockTint::DockTint(QObject* parent)
    : QGraphicsEffect(parent)
{
    fade.setEasingCurve(QEasingCurve::InOutQuad);
    // DisplayFrames steps the fade by setting its current time, and this signal carries each new
    // value into the drawing.
    connect(&fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        brightness = value.toDouble();
        update();
    });
}

void DockTint::setBrightness(double value)
{
    brightness = value;
    update();
}

void DockTint::setOpacity(double value)
{
    opacity = value;
    update();
}

void DockTint::draw(QPainter* painter)
{
    // With nothing to change, the source is drawn directly, without the detour over a pixmap and
    // its pixel loop.
    if (brightness <= 0 && opacity >= 1) {
        drawSource(painter);
        return;
    }
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
    if (pixmap.isNull())
        return;
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixmap.devicePixelRatio());
    if (brightness > 0) {
        // The colour controls' brightness: added to every channel, in proportion to
        // the pixel's coverage.
        const int add = int(std::lround(std::min(brightness, 1.0) * 255));
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = line[x];
                const int a = qAlpha(pixel);
                if (a == 0)
                    continue;
                const int lift = add * a / 255;
                // Premultiplied channels may not exceed the alpha, hence the cap. A brightness of
                // 0.115 adds 29; at alpha 128 the lift is 14, so a channel of 120 would reach 134
                // and stops at 128.
                line[x] = qRgba(std::min(qRed(pixel) + lift, a), std::min(qGreen(pixel) + lift, a),
                    std::min(qBlue(pixel) + lift, a), a);
            }
        }
    }
    painter->save();
    // The pixmap and its offset are in device coordinates, so the painter's transform must not be
    // applied to them a second time.
    painter->setWorldTransform(QTransform());
    painter->setOpacity(painter->opacity() * opacity);
    painter->drawImage(offset, image);
    painter->restore();
}

LensIcon::LensIcon(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    zoom.setEasingCurve(QEasingCurve::OutQuad);
    zoom.setStartValue(0.0);
    zoom.setEndValue(1.0);
    connect(&zoom, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress = value.toDouble();
        update();
    });
}

// At 1.5 times magnification start is about 0.67, which shrinks the lens to the tile's width;
// halfway through the zoom the scale is about 0.83.
double LensIcon::currentScale() const
{
    return start + (1 - start) * progress;
}

void LensIcon::paintEvent(QPaintEvent*)
{
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    // Grows from the tile's own size at the bottom centre to the whole lens.
    const double k = currentScale();
    painter.translate(width() / 2.0, height());
    painter.scale(k, k);
    painter.translate(-width() / 2.0, -height());
    const QRectF bounds = QRectF(rect());
    QRectF to = bounds;
    if (usesAppCanvas) {
        // The picture is drawn larger than the lens, so that its middle 0.8125 fills it: a lens of
        // 130 gets a canvas of 160, 15 over on every side, and the clip cuts the rest. begin asks
        // for the pixmap with the same factor, so the two must change together.
        const double grow = (bounds.width() / 0.8125 - bounds.width()) / 2;
        to = bounds.adjusted(-grow, -grow, grow, grow);
        QPainterPath corner;
        corner.addRoundedRect(bounds, bounds.width() * cornerFactor, bounds.height() * cornerFactor);
        painter.setClipPath(corner);
    }
    painter.drawPixmap(to, image, QRectF(image.rect()));
}

DisplayFrames::DisplayFrames(QObject* parent)
    : QObject(parent)
{
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &DisplayFrames::tick);
}

void DisplayFrames::run(QVariantAnimation* animation, const QScreen* screen, std::function<void()> done)
{
    // A second run of the same animation replaces the first, whose done callback is then not
    // called.
    halt(animation);
    const double rate = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
    // 60 Hz gives 17 ms and 144 Hz gives 7 ms; the lower bound keeps the interval from becoming 0.
    timer_.setInterval(std::max(1, int(std::lround(1000.0 / rate))));
    Run run;
    run.animation = animation;
    run.done = std::move(done);
    run.clock.start();
    runs_.append(std::move(run));
    // Puts the animation at its start now instead of at the first tick.
    animation->setCurrentTime(0);
    if (!timer_.isActive())
        timer_.start();
}

void DisplayFrames::halt(QVariantAnimation* animation)
{
    runs_.removeIf([animation](const Run& run) { return run.animation == animation || !run.animation; });
    if (runs_.isEmpty())
        timer_.stop();
}

bool DisplayFrames::running(const QVariantAnimation* animation) const
{
    return std::any_of(
        runs_.cbegin(), runs_.cend(), [animation](const Run& run) { return run.animation == animation; });
}

void DisplayFrames::tick()
{
    // Callbacks are collected and called after the loop, because they may call run or halt, which
    // change the list being walked.
    QList<std::function<void()>> finished;
    for (qsizetype k = 0; k < runs_.size();) {
        Run& run = runs_[k];
        if (!run.animation) {
            runs_.removeAt(k);
            continue;
        }
        const qint64 elapsed = run.clock.elapsed();
        const int duration = run.animation->duration();
        // Capped at the duration, so a late tick still lands on the end value: 160 ms into a run
        // of 150 sets 150.
        run.animation->setCurrentTime(int(std::min<qint64>(elapsed, duration)));
        if (elapsed >= duration) {
            if (run.done)
                finished.append(std::move(run.done));
            runs_.removeAt(k);
            continue;
        }
        ++k;
    }
    // Stopped before the callbacks, so one that starts a new run finds the timer inactive and
    // starts it again.
    if (runs_.isEmpty())
        timer_.stop();
    for (const std::function<void()>& done : std::as_const(finished))
        done();
}

// --- the hover ---

namespace {

DockTint* tintOf(const QWidget* view)
{
    return view ? qobject_cast<DockTint*>(view->graphicsEffect()) : nullptr;
}

DockTint* ensureTint(QWidget* view)
{
    if (DockTint* tint = tintOf(view))
        return tint;
    auto* tint = new DockTint(view);
    // The view owns the effect from here on and deletes it when another effect or none is set, so
    // a tint pointer must not be used after dropIdleTint.
    view->setGraphicsEffect(tint);
    return tint;
}

// A tint left with nothing to do goes, so the view draws directly again.
void dropIdleTint(QWidget* view)
{
    if (DockTint* tint = tintOf(view); tint && tint->brightness <= 0 && tint->opacity >= 1)
        view->setGraphicsEffect(nullptr);
}

QRectF screenRect(const QWidget* view)
{
    return QRectF(QPointF(view->mapToGlobal(QPoint(0, 0))), QSizeF(view->size()));
}

} // namespace

DockHover::DockHover(QObject* parent)
    : QObject(parent)
    , frames_(new DisplayFrames(this))
{
    offsetAnimation_.setDuration(offsetMs);
    offsetAnimation_.setEasingCurve(QEasingCurve::OutQuad);
    offsetAnimation_.setStartValue(0.0);
    offsetAnimation_.setEndValue(1.0);
    connect(&offsetAnimation_, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { moveNeighbours(value.toDouble()); });
}

DockHover::~DockHover()
{
    // The pending callbacks use this object, so none may run after it is gone.
    for (TimerHandle& pending : filterCleanup_)
        pending.cancel();
}

double DockHover::brightness(const QWidget* view)
{
    const DockTint* tint = tintOf(view);
    return tint ? tint->brightness : 0;
}

double DockHover::opacity(const QWidget* view)
{
    const DockTint* tint = tintOf(view);
    return tint ? tint->opacity : 1;
}

bool DockHover::lensShown() const
{
    return overlay_ && overlay_->isVisible();
}

void DockHover::begin(QWidget* view, ShelfStrip* strip, const std::optional<QString>& key)
{
    // 1. The same view again, or a strip that is busy otherwise.
    if (!view || view == face_ || !strip)
        return;
    // Returning here leaves the previous hover as it is, since clear runs further down.
    if (!view->isVisible() || strip->busy || strip->dragActive || strip->motion.active())
        return;
    if (strip->controller && strip->controller->stack)
        return;

    // 2. The previous hover ends.
    clear();
    // Set after clear, which resets it, and before the highlight-only return, so that the next
    // clear finds the view and takes its light off.
    face_ = view;
    const DockTint* tint = tintOf(view);
    // Read before the view is dimmed under the lens; clear puts this opacity back.
    originalAlpha_ = tint ? tint->opacity : 1;

    // 3., 4.
    const double scale = HoverLens::scale(DockPrefs::shelfMagnify.value());
    const QRectF r = screenRect(view);

    // 5. Only the highlight.
    if (reduceMotion() || view->width() > view->height() + 1 || view->window() != strip->panel.data() || !key
        || strip->reveals.contains(*key) || r.height() < 12 || scale <= 1) {
        brighten(view, highlight);
        return;
    }

    // 6. The lens image: an icon view's icon, else a picture of the view.
    QPixmap image;
    bool appCanvas = false;
    const QScreen* screen = view->screen();
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    const double size = HoverLens::size(scale, r.width());
    if (const auto* icon = qobject_cast<const RetinaIcon*>(view); icon && !icon->icon().isNull()) {
        appCanvas = icon->usesAppCanvas;
        const double canvas = appCanvas ? size / 0.8125 : size;
        // In device pixels, so the enlarged icon stays sharp: a canvas of 80 at a ratio of 2 asks
        // for 160.
        const QSize pixels = (QSizeF(canvas, canvas) * ratio).toSize();
        image = icon->icon().pixmap(pixels);
    } else if (qobject_cast<const RetinaIcon*>(view) && view->parentWidget()) {
        // An icon view without its icon shows what its tile draws there.
        image = view->parentWidget()->grab(view->geometry());
    } else {
        image = view->grab();
    }
    // The face stays set, so the same view is not tried again until this hover has ended.
    if (image.isNull())
        return;

    // 7. The lens window over the tile.
    if (!overlay_) {
        // The pointer goes through it to the strip, and no window manager's frame
        // around it takes the pointer either.
        overlay_ = std::make_unique<DockSurface>(
            lensLevel, nullptr, Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint);
        overlay_->setObjectName(QStringLiteral("dockLens"));
        overlay_->setWindowTitle(QStringLiteral("Delvane Dock"));
        overlay_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    overlay_->setGeometry(HoverLens::frame(r, size).toAlignedRect());

    // 8. Its content.
    auto* lens = new LensIcon(overlay_.get());
    lens->setGeometry(0, 0, int(size), int(size));
    lens->image = image;
    lens->usesAppCanvas = appCanvas;
    lens->start = 1 / scale;
    lens->zoom.setDuration(zoomMs);
    icon_ = lens;
    lens->show();

    // 9., 10. Lit, and growing out of the tile.
    brighten(lens, highlight);
    frames_->run(&lens->zoom, overlay_->screen());

    // 11. The neighbours move aside.
    if (strip->layout) {
        const double shift = HoverLens::shift(size, strip->layout->icon, strip->layout->step);
        const qsizetype index = strip->slots.indexOf(*key);
        // The position of each part is noted before the first frame moves it; moveNeighbours and
        // clear both start from that home.
        for (const auto& [at, offset] : HoverLens::offsets(int(index), int(strip->slots.size()), shift))
            for (QWidget* part : strip->parts(strip->slots.at(at)))
                displaced_.append({ part, offset, part->pos() });
        if (!displaced_.isEmpty())
            frames_->run(&offsetAnimation_, overlay_->screen());
    }

    // 12. The tile fades under its lens, which comes to the front.
    ensureTint(view)->setOpacity(dimmed);
    overlay_->show();
    overlay_->raise();
}

void DockHover::clear()
{
    // 1. The hovered view dims its light and shows again.
    if (QWidget* view = face_.data()) {
        // Asked before the window is hidden. While the lens showed, the light was on the lens and
        // not on the view, so the view's fade has to be told to start at the highlight.
        if (lensShown())
            brighten(view, 0, highlight);
        else if (tintOf(view))
            brighten(view, 0);
        // Looked up afresh, because brighten may have added a tint or, without motion, removed it.
        if (DockTint* tint = tintOf(view))
            tint->setOpacity(originalAlpha_);
        dropIdleTint(view);
    }
    // 2.
    face_ = nullptr;
    // 3. The lens goes; its window stays for the next time.
    if (overlay_) {
        overlay_->hide();
        if (icon_) {
            // The zoom belongs to the lens, so its run must end before the lens is deleted.
            frames_->halt(&icon_->zoom);
            delete icon_.data();
        }
    }
    // 4. The neighbours jump back.
    frames_->halt(&offsetAnimation_);
    // Moved to the noted home rather than back by the offset, so rounding leaves no drift. Views
    // destroyed meanwhile are skipped.
    for (const Displaced& moved : std::as_const(displaced_))
        if (moved.view)
            moved.view->move(moved.home);
    displaced_.clear();
}

void DockHover::moveNeighbours(double progress)
{
    // Computed from the home on every frame, so steps do not add up: an offset of 7.2 at half
    // progress is 3.6, rounded to 4.
    for (const Displaced& moved : std::as_const(displaced_))
        if (moved.view)
            moved.view->move(moved.home + QPoint(int(std::lround(moved.offset * progress)), 0));
}

void DockHover::brighten(QWidget* view, double to, std::optional<double> from)
{
    if (!view)
        return;
    // 1. A pending removal of its filter is off.
    if (auto pending = filterCleanup_.find(view); pending != filterCleanup_.end()) {
        // Otherwise the removal left by an earlier fade-out would put out the new light midway.
        pending->cancel();
        filterCleanup_.erase(pending);
    }
    DockTint* existing = tintOf(view);
    // 2. Where the light starts.
    double start = 0;
    // An explicit start wins, then the light the view shows now, so a fade turned round midway
    // goes on from there without a jump.
    if (from)
        start = *from;
    else if (existing)
        start = existing->brightness;
    // 3.
    if (existing)
        frames_->halt(&existing->fade);
    const bool still = reduceMotion();
    // 4. Without motion the light goes off at once.
    if (still && to <= 0) {
        if (existing)
            existing->setBrightness(0);
        // The tint stays if it still holds the view's opacity below 1; clear drops it after
        // restoring that.
        dropIdleTint(view);
        return;
    }
    // 5. The filter at its target; 6. reached over 0.14 s.
    DockTint* tint = ensureTint(view);
    tint->setBrightness(still ? to : start);
    if (!still) {
        tint->fade.setDuration(brightnessMs);
        tint->fade.setStartValue(start);
        tint->fade.setEndValue(to);
        frames_->run(&tint->fade, view->screen());
    }
    // 7. A faded-out filter is taken off once the fade has run.
    if (to <= 0) {
        QPointer<QWidget> target(view);
        // The raw pointer serves as the key of the table and is not followed in the callback; the
        // guarded pointer tells whether the view still exists.
        const QObject* id = view;
        filterCleanup_.insert(id, appClock().after(brightnessMs / 1000.0, this, [this, target, id] {
            filterCleanup_.remove(id);
            if (!target)
                return;
            if (DockTint* left = tintOf(target)) {
                // This timer and the frames run separately, so the last frame may be outstanding.
                // Ending the fade and setting 0 makes the tint idle, whichever comes first.
                frames_->halt(&left->fade);
                left->setBrightness(0);
            }
            dropIdleTint(target);
        }));
    }
}
