#pragma once

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPixmap>
#include <QRectF>
#include <QStaticText>

#include <functional>
#include <optional>

class QPainter;
class QWidget;

// The panel's colours and fonts. Sizes are points at scale 1 (one point is one
// device-independent pixel).
namespace Theme {

// Dark or light drawing: follows the application palette unless forced (tests,
// the preview).
bool dark();
void forceDark(std::optional<bool> dark);

// The panel's accent: sRGB (0.5, 0.8, 1.0) in the dark, (0.02, 0.32, 0.64) in the light.
QColor dvAccent();
// The primary colour at 7.5 %: the faint fill of cards, chips, tiles and badges.
QColor soft();

// The primary colour (black in the light, white in the dark); text uses it at
// `textOpacity`, fills at their own opacity.
constexpr double textOpacity = 0.88;
QColor primary(double opacity = textOpacity);
QColor secondary();
QColor tertiary();
// The system blue that tints the panel's bordered buttons.
QColor systemBlue();
// The regular material the plate and the action card are filled with.
QColor material(double opacity = 1.0);

// Same colour with `opacity` (0…1) times its own alpha.
QColor faded(const QColor& colour, double opacity);

// The system font at `size` points and `weight`.
QFont font(double size, QFont::Weight weight = QFont::Normal);
QFont monospace(double size);
// Named text styles of the platform.
QFont headline(); // 13 pt semibold
QFont caption(); // 10 pt
QFont title2(); // 17 pt

// A rounded rectangle with continuous ("squircle") corners of `radius`.
QPainterPath continuous(const QRectF& rect, double radius);
// A capsule (radius half the shorter side), also continuous.
QPainterPath capsule(const QRectF& rect);

// Fills `rect` in the continuous shape of `radius` (a negative radius: a capsule)
// with `colour`. The shape is drawn once per size, corner, colour, scale and
// sub-pixel place into a picture and copied from it at every paint, in bands
// (drawInBands): smoothing a shape's edges afresh for every paint of a row costs
// more than the copy, and a tall shape is handed to the painter's worker threads,
// whose start a keystroke would wait for.
void fillShape(QPainter& painter, const QRectF& rect, double radius, const QColor& colour);
// Blends `picture` into `target` (in the painter's coordinates; the picture's
// device pixels map one to one onto the device's) in bands of a few device lines,
// each of which the painter draws on this thread.
void drawInBands(QPainter& painter, const QPointF& target, const QPixmap& picture, const QRect& source = {});

// `text` on one line (line breaks as blanks) in `font` (`fontKey` is its key), cut
// with `elide` to `width` when it does not fit, shaped for drawing at `scale`.
// Texts come back (a letter taken back shows the rows of the key before, a page
// shows the same labels each time it comes back), and shaping them is most of
// what drawing a text costs: each is shaped once per font, width and scale, and
// every view that draws it again draws the same shaped text.
QStaticText shapedText(
    const QString& text, const QFont& font, const QString& fontKey, Qt::TextElideMode elide, int width, qreal scale);

// Where a shaped text of `size` is drawn (its top left) in `box` by `alignment`;
// without a horizontal or vertical alignment it sits left, centred in height.
QPointF placed(const QRectF& box, Qt::Alignment alignment, const QSizeF& size);

// Text colour of a label by role, as a style sheet fragment ("color: rgba(...)").
QString css(const QColor& colour);

// Calls `apply` now and again whenever the light or dark appearance changes, for
// as long as `widget` lives (style sheets and palettes, which hold colours).
void follow(QWidget* widget, std::function<void()> apply);

} // namespace Theme

// A colour the views look up when they draw, so they follow a change between the
// light and the dark appearance. A plain QColor stays as it is.
class Ink {
public:
    Ink() = default;
    Ink(const QColor& colour)
        : role_(Role::Fixed)
        , fixed_(colour)
    {
    }
    Ink(Qt::GlobalColor colour)
        : Ink(QColor(colour))
    {
    }

    static Ink primary(double opacity = Theme::textOpacity) { return Ink(Role::Primary, opacity); }
    static Ink secondary() { return Ink(Role::Secondary, 1); }
    static Ink tertiary() { return Ink(Role::Tertiary, 1); }
    static Ink accent(double opacity = 1) { return Ink(Role::Accent, opacity); }
    static Ink soft() { return Ink(Role::Primary, 0.075); }
    static Ink blue() { return Ink(Role::Blue, 1); }
    static Ink material(double opacity = 1) { return Ink(Role::Material, opacity); }

    bool isValid() const { return role_ != Role::None; }
    QColor colour() const;
    bool operator==(const Ink&) const = default;

private:
    enum class Role { None, Fixed, Primary, Secondary, Tertiary, Accent, Blue, Material };
    Ink(Role role, double opacity)
        : role_(role)
        , opacity_(opacity)
    {
    }
    Role role_ = Role::None;
    double opacity_ = 1;
    QColor fixed_;
};
