/*
 * Resolves colours and fonts for the current appearance and draws shapes and text through caches.
 * The theme's colours rest on dark(), and an Ink keeps a role that is turned into a colour only
 * when asked, so a change of appearance needs no stored colour replaced there. fillShape() renders
 * a shape into a pixmap once and copies it with drawInBands(), while shapedText() keeps laid-out
 * text. The cache keys hold the colour or, for text, leave it to the painter, so neither cache is
 * emptied when the appearance changes. The caches are plain statics without a lock and must be
 * used from one thread.
 */
#include "panel/views/Theme.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>

namespace Theme {

namespace {
// Empty means that the palette decides.
std::optional<bool> forcedDark;

// The family is picked on the first call and kept, so fonts added later are not noticed. The font
// database needs the application object, so that call must come after it is created.
QString family()
{
    // Inter comes close to the system font the panel was drawn for; without it the
    // platform's default sans serif is used.
    static const QString chosen = [] {
        const QStringList families = QFontDatabase::families();
        for (const QString& candidate :
            { QStringLiteral("Inter"), QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans") })
            if (families.contains(candidate))
                return candidate;
        return QApplication::font().family();
    }();
    return chosen;
}
} // namespace

bool dark()
{
    if (forcedDark)
        return *forcedDark;
    // Judges by the window background: (40, 40, 44) has a lightness of 42 and counts as dark,
    // (246, 246, 248) has 247 and counts as light.
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

void forceDark(std::optional<bool> value)
{
    // Set before the events go out, because their handlers ask dark() again.
    forcedDark = value;
    // Everything that holds colours draws again, as after a change of the palette.
    if (!QApplication::instance())
        return;
    // sendEvent() runs the handlers at once, including those installed by follow(), while update()
    // only schedules the repaint.
    for (QWidget* widget : QApplication::allWidgets()) {
        QEvent changed(QEvent::ApplicationPaletteChange);
        QApplication::sendEvent(widget, &changed);
        widget->update();
    }
}

QColor dvAccent()
{
    return dark() ? QColor::fromRgbF(0.5f, 0.8f, 1.0f) : QColor::fromRgbF(0.02f, 0.32f, 0.64f);
}

QColor soft()
{
    return primary(0.075);
}

QColor primary(double opacity)
{
    QColor colour = dark() ? QColor(255, 255, 255) : QColor(0, 0, 0);
    // Opacities outside 0 to 1 are clamped, so 1.5 draws fully opaque.
    colour.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
    return colour;
}

QColor secondary()
{
    // An alpha of 153 out of 255 is 60 %; the 77 in tertiary() is about 30 %.
    return dark() ? QColor(235, 235, 245, 153) : QColor(60, 60, 67, 153);
}

QColor tertiary()
{
    return dark() ? QColor(235, 235, 245, 77) : QColor(60, 60, 67, 77);
}

QColor systemBlue()
{
    return dark() ? QColor(10, 132, 255) : QColor(0, 122, 255);
}

QColor material(double opacity)
{
    QColor colour = dark() ? QColor(40, 40, 44) : QColor(246, 246, 248);
    colour.setAlphaF(float(opacity));
    return colour;
}

QColor faded(const QColor& colour, double opacity)
{
    // Multiplies instead of replacing the alpha: the secondary colour at 0.5 ends at 0.6 × 0.5 =
    // 0.3.
    QColor result = colour;
    result.setAlphaF(float(colour.alphaF() * opacity));
    return result;
}

QFont font(double size, QFont::Weight weight)
{
    QFont f(family());
    // Setting pixels instead of points keeps the size independent of the screen's DPI. Pixel sizes
    // are whole numbers, so 12.5 becomes 13.
    f.setPixelSize(int(std::lround(size)));
    f.setWeight(weight);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QFont monospace(double size)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPixelSize(int(std::lround(size)));
    return f;
}

QFont headline()
{
    return font(13, QFont::DemiBold);
}
QFont caption()
{
    return font(10);
}
QFont title2()
{
    return font(17);
}

QPainterPath continuous(const QRectF& rect, double radius)
{
    // A superellipse-like corner: the curve starts earlier than a circular arc and
    // its control points sit closer to the corner, which gives the smooth join
    // of continuous corners.
    QPainterPath path;
    // The radius is held to half the shorter side; zero or a negative value gives a plain
    // rectangle.
    const double r = std::min(radius, std::min(rect.width(), rect.height()) / 2);
    if (r <= 0) {
        path.addRect(rect);
        return path;
    }
    // The extent gets the same cap, so that two corners on one side cannot overlap. In a 100 by 40
    // box a radius of 10 gives e = 12.8 and k = 5.12, while 16 would give 20.48 and is cut to 20,
    // with k = 8.
    const double e = std::min(r * 1.28, std::min(rect.width(), rect.height()) / 2); // extent of the corner
    const double k = e * 0.4; // pull of the handles
    const double l = rect.left(), t = rect.top(), ri = rect.right(), b = rect.bottom();
    // Runs clockwise from the top left. Each curve starts `e` before a corner and ends `e` after
    // it, with both handles `k` away from the corner.
    path.moveTo(l + e, t);
    path.lineTo(ri - e, t);
    path.cubicTo(ri - k, t, ri, t + k, ri, t + e);
    path.lineTo(ri, b - e);
    path.cubicTo(ri, b - k, ri - k, b, ri - e, b);
    path.lineTo(l + e, b);
    path.cubicTo(l + k, b, l, b - k, l, b - e);
    path.lineTo(l, t + e);
    path.cubicTo(l, t + k, l + k, t, l + e, t);
    path.closeSubpath();
    return path;
}

QPainterPath capsule(const QRectF& rect)
{
    QPainterPath path;
    const double r = std::min(rect.width(), rect.height()) / 2;
    path.addRoundedRect(rect, r, r);
    return path;
}

void drawInBands(QPainter& painter, const QPointF& target, const QPixmap& picture, const QRect& source)
{
    // A null source means the whole picture; any other is cut to the picture's bounds. If nothing
    // is left, the loop below does not run.
    const QRect whole = source.isNull() ? picture.rect() : (source & picture.rect());
    const qreal scale = picture.devicePixelRatio();
    // The painter hands a call of more than about a hundred spans (lines, or pieces
    // of lines between the clip's edges) to its worker threads and waits for them.
    constexpr int band = 32;
    // QRect's bottom() is the last line inside, hence the + 1 in the height. A picture of 70 lines
    // is drawn in bands of 32, 32 and 6.
    for (int top = whole.top(); top <= whole.bottom(); top += band) {
        const QRect piece(whole.left(), top, whole.width(), std::min(band, whole.bottom() + 1 - top));
        const QRectF to(target + QPointF(piece.topLeft() - whole.topLeft()) / scale, QSizeF(piece.size()) / scale);
        painter.drawPixmap(to, picture, QRectF(piece));
    }
}

namespace {
// x and y are the sub-pixel offset of the corner, not its position, so equal shapes at different
// places share one picture.
struct ShapeKey {
    qreal width, height, radius, x, y, scale;
    QRgb colour;
    bool operator==(const ShapeKey&) const = default;
};

size_t qHash(const ShapeKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.width, key.height, key.radius, key.x, key.y, key.scale, key.colour);
}
} // namespace

void fillShape(QPainter& painter, const QRectF& rect, double radius, const QColor& colour)
{
    // Nothing would be visible, and an empty rectangle could not give a usable picture.
    if (!colour.isValid() || colour.alpha() == 0 || rect.isEmpty())
        return;
    const auto shape = [radius](const QRectF& box) { return radius < 0 ? capsule(box) : continuous(box, radius); };
    const QTransform device = painter.deviceTransform();
    const qreal scale = device.m11();
    // Only an upright picture at one scale is copied as it was drawn; anything else
    // is filled directly.
    if (device.type() > QTransform::TxScale || scale <= 0 || device.m22() != scale
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() != 1
        || !painter.testRenderHint(QPainter::Antialiasing)) {
        painter.fillPath(shape(rect), colour);
        return;
    }
    // Splits the corner into a whole device pixel and a remainder: 10.25 becomes 10 and 0.25. The
    // remainder is drawn into the picture, so its smoothed edges match a direct fill at that
    // place.
    const QPointF origin = device.map(rect.topLeft());
    const QPointF pixel(std::floor(origin.x()), std::floor(origin.y()));
    const QPointF offset = origin - pixel;
    static QHash<ShapeKey, QPixmap> pictures;
    const ShapeKey key { rect.width(), rect.height(), radius, offset.x(), offset.y(), scale, colour.rgba() };
    auto found = pictures.constFind(key);
    if (found == pictures.constEnd()) {
        // Rounded up so that the last partly covered pixel fits: an offset of 0.5 and a width of
        // 20 at scale 1.5 need 30.5, so 31 pixels.
        QPixmap picture(
            int(std::ceil(offset.x() + rect.width() * scale)), int(std::ceil(offset.y() + rect.height() * scale)));
        picture.fill(Qt::transparent);
        {
            QPainter drawing(&picture);
            drawing.setRenderHint(QPainter::Antialiasing);
            drawing.translate(offset);
            drawing.scale(scale, scale);
            drawing.fillPath(shape(QRectF(QPointF(0, 0), rect.size())), colour);
        }
        // Set only after drawing, which scaled by hand in raw pixels; set earlier, the ratio would
        // have scaled the shape twice.
        picture.setDevicePixelRatio(scale);
        // At 256 pictures the whole cache is dropped. This comes before the insert, so `found`
        // stays valid for the copy below.
        if (pictures.size() >= 256)
            pictures.clear();
        found = pictures.insert(key, picture);
    }
    // The whole pixel is mapped back to the painter's coordinates, which makes the copy land
    // exactly on the device's pixel grid.
    drawInBands(painter, device.inverted().map(pixel), *found);
}

namespace {
// The font enters by its key alone, so callers must give different fonts different keys, or one
// would get the other's shaped text.
struct TextKey {
    QString text;
    QString font;
    int width;
    int elide;
    qreal scale;
    bool operator==(const TextKey&) const = default;
};

size_t qHash(const TextKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.font, key.width, key.elide, key.scale);
}

} // namespace

QStaticText shapedText(
    const QString& text, const QFont& font, const QString& fontKey, Qt::TextElideMode elide, int width, qreal scale)
{
    static QHash<TextKey, QStaticText> shaped;
    constexpr qsizetype kept = 4096;
    TextKey key { text, fontKey, width, int(elide), scale };
    if (const auto found = shaped.constFind(key); found != shaped.constEnd())
        return *found;
    // Most texts fit: shaped once to be drawn, they are measured too. Only one that
    // does not (or only just does) is shaped again to be cut.
    QString single = text;
    single.replace(QLatin1Char('\n'), QLatin1Char(' '));
    QStaticText result;
    // Without this, text that looks like markup could be laid out as rich text.
    result.setTextFormat(Qt::PlainText);
    result.setPerformanceHint(QStaticText::AggressiveCaching);
    result.setText(single);
    // Laid out for the device's pixels: a text prepared for other pixels is laid out
    // again when it is first drawn.
    const QTransform pixels = QTransform::fromScale(scale, scale);
    result.prepare(pixels, font);
    // The one-pixel margin sends borderline texts to the exact check. At width 100 a text of 98.6
    // is taken as it is; one of 99.5 goes to elidedText(), and if that returns it unchanged, the
    // first layout is kept.
    if (result.size().width() > width - 1) {
        const QString cut = QFontMetricsF(font).elidedText(single, elide, width);
        if (cut != single) {
            result.setText(cut);
            result.prepare(pixels, font);
        }
    }
    if (shaped.size() >= kept)
        shaped.clear();
    shaped.insert(std::move(key), result);
    return result;
}

// A 40 by 12 text centred in a 100 by 20 box at the origin lands at (30, 4). A text larger than
// the box sticks out equally on both sides when centred.
QPointF placed(const QRectF& box, Qt::Alignment alignment, const QSizeF& size)
{
    double x = box.left();
    if (alignment & Qt::AlignRight)
        x = box.right() - size.width();
    else if (alignment & Qt::AlignHCenter)
        x = box.left() + (box.width() - size.width()) / 2;
    double y = box.top() + (box.height() - size.height()) / 2;
    if (alignment & Qt::AlignTop)
        y = box.top();
    else if (alignment & Qt::AlignBottom)
        y = box.bottom() - size.height();
    return QPointF(x, y);
}

QString css(const QColor& colour)
{
    // The alpha is written as a fraction with three decimals, so (60, 60, 67, 153) ends in 0.600.
    return QStringLiteral("color: rgba(%1, %2, %3, %4);")
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue())
        .arg(colour.alphaF(), 0, 'f', 3);
}

namespace {
// Runs a callback when its widget is told of a new application palette. It is a child of the
// widget and is deleted with it.
class Follower : public QObject {
public:
    Follower(QWidget* widget, std::function<void()> apply)
        : QObject(widget)
        , apply_(std::move(apply))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Only the application-wide event counts. A callback that sets the widget's own palette
        // causes a PaletteChange instead and so does not trigger itself.
        if (event->type() == QEvent::ApplicationPaletteChange)
            apply_();
        // The event is passed on, so the widget still does its own handling after the callback.
        return false;
    }

private:
    std::function<void()> apply_;
};
} // namespace

void follow(QWidget* widget, std::function<void()> apply)
{
    // The first call has to come before the move, which leaves `apply` without its target.
    apply();
    new Follower(widget, std::move(apply));
}

} // namespace Theme

// For Primary and Material the opacity is the alpha itself; for the other theme roles it
// multiplies the alpha the colour already has. A fixed colour ignores it, and None gives an
// invalid colour, which fillShape() skips.
QColor Ink::colour() const
{
    switch (role_) {
    case Role::None:
        return {};
    case Role::Fixed:
        return fixed_;
    case Role::Primary:
        return Theme::primary(opacity_);
    case Role::Secondary:
        return Theme::faded(Theme::secondary(), opacity_);
    case Role::Tertiary:
        return Theme::faded(Theme::tertiary(), opacity_);
    case Role::Accent:
        return Theme::faded(Theme::dvAccent(), opacity_);
    case Role::Blue:
        return Theme::faded(Theme::systemBlue(), opacity_);
    case Role::Material:
        return Theme::material(opacity_);
    }
    return {};
}
