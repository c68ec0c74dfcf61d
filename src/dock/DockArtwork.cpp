/*
 * Turns a tool into an icon that is drawn to fit the size it is asked for. toolImage decides whose
 * picture is shown: an application's icon, the artwork of the plug-in behind a command, or the
 * tool's own artwork. For artwork, image derives a key from the id, looks up gradient and glyph
 * under it, and hands both to an ArtworkEngine inside a cached QIcon. Glyphs come from the
 * built-in drawings, which glyphDocument wraps into an SVG document, or else from the symbol set.
 * The icon cache is one shared static without a lock, so calls must stay on one thread.
 */
#include "dock/DockArtwork.h"

#include "dock/ShelfController.h"
#include "dock/SlotKey.h"
#include "panel/views/Symbols.h"
#include "platform/Workspace.h"
#include "plugins/Plugins.h"

#include <QCache>
#include <QHash>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSvgRenderer>

#include <charconv>
#include <cmath>
#include <memory>

namespace DockArtwork {

namespace {

const QString commandPrefix = SlotKey::commandPrefix;
const QString puzzle = QStringLiteral("puzzlepiece.extension");
// Corner radius on the 128-unit square of side; draw scales it, so a 64-pixel icon gets corners of
// 15 pixels.
constexpr double radius = 30;
// The glyph's box as a share of the plate's width: about 82 units of 128.
constexpr double glyphShare = 0.64;

// Colour stops by artwork key, listed from the upper left of the plate to the lower right. Keys
// carry no command prefix, so "track" serves the id "cmd:track".
const QHash<QString, QList<QRgb>>& gradients()
{
    static const QHash<QString, QList<QRgb>> table {
        { QStringLiteral("dock"), { 0x6CBAFF, 0x0E4BDE } },
        { QStringLiteral("slack"), { 0xF188C1, 0x781877 } },
        { QStringLiteral("quarn"), { 0x586784, 0x0E1321 } },
        { QStringLiteral("clipboard"), { 0x38C8E8, 0x0063A8 } },
        { QStringLiteral("files"), { 0x38C8E8, 0x0063A8 } },
        { QStringLiteral("capture"), { 0xB485FF, 0x522ACD } },
        { QStringLiteral("rewrite"), { 0xB485FF, 0x522ACD } },
        { QStringLiteral("audio"), { 0x2CCEAF, 0x016D60 } },
        { QStringLiteral("monitor"), { 0x2CCEAF, 0x016D60 } },
        { QStringLiteral("awake"), { 0xFFB742, 0xD54614 } },
        { QStringLiteral("calculator"), { 0xFFB742, 0xD54614 } },
        { QStringLiteral("words"), { 0x737DA3, 0x273253 } },
        { QStringLiteral("handbuch"), { 0x737DA3, 0x273253 } },
        { QStringLiteral("palette"), { 0xFD9459, 0xD73382, 0x7021BA } },
        { QStringLiteral("browser"), { 0x6EABFF, 0x1645C8 } },
        { QStringLiteral("fans"), { 0x29C8AD, 0x007977, 0x005764 } },
        { QStringLiteral("cleaner"), { 0x58D5DE, 0x1470CA, 0x0955A7 } },
        { QStringLiteral("voice"), { 0xFF7185, 0xBE144E } },
        { QStringLiteral("email"), { 0x64D6FF, 0x1258DC } },
        { QStringLiteral("week-progress"), { 0xFF876F, 0xB61541 } },
        { QStringLiteral("canvas"), { 0x68CDDD, 0x394481 } },
        { QStringLiteral("tiling"), { 0x54CED6, 0x126589 } },
        { QStringLiteral("chat"), { 0x66CCFF, 0x5842C7 } },
        { QStringLiteral("ask"), { 0xAF8BFF, 0x503ABB } },
        { QStringLiteral("track"), { 0xFFB742, 0xD54614 } },
        { QStringLiteral("generate"), { 0xFB9980, 0xC13E91, 0x5422A1 } },
    };
    return table;
}

// Line drawings in a 24-unit square.
const QHash<QString, QString>& paths()
{
    // Values are bare path data; glyphDocument puts the path element around them.
    static const QHash<QString, QString> table {
        // a hub with four curved blades
        { QStringLiteral("fans"),
            QStringLiteral("M14 12a2 2 0 1 1-4 0a2 2 0 1 1 4 0z M12 10c0-4 1.5-6.5 5-6.5 M14 12c4 0 6.5 1.5 6.5 5 "
                           "M12 14c0 4-1.5 6.5-5 6.5 M10 12c-4 0-6.5-1.5-6.5-5") },
        // a keyboard with rows of keys and a sparkle at the top right
        { QStringLiteral("cleaner"),
            QStringLiteral("M4 10h12a2 2 0 0 1 2 2v6a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2v-6a2 2 0 0 1 2-2z M5.5 13.5h.01 "
                           "M8.5 13.5h.01 M11.5 13.5h.01 M14.5 13.5h.01 M6 16.5h8 "
                           "M19 2l.9 2.1 2.1.9-2.1.9-.9 2.1-.9-2.1-2.1-.9 2.1-.9z") },
        // a clipboard with its clip and two lines of text
        { QStringLiteral("clipboard"),
            QStringLiteral("M9 3h6v3H9z M9 4.5H7a2 2 0 0 0-2 2V19a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V6.5a2 2 0 0 0-2-2h-2 "
                           "M8.5 12h7 M8.5 16h4.5") },
        // four corner brackets around three lines of text
        { QStringLiteral("capture"),
            QStringLiteral("M3 8V5a2 2 0 0 1 2-2h3 M16 3h3a2 2 0 0 1 2 2v3 M21 16v3a2 2 0 0 1-2 2h-3 "
                           "M8 21H5a2 2 0 0 1-2-2v-3 M8 9h8 M8 12h8 M8 15h5") },
        // a window with a tab bar and a plus sign
        { QStringLiteral("browser"),
            QStringLiteral("M5 4h14a2 2 0 0 1 2 2v12a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V6a2 2 0 0 1 2-2z M3 9h18 M9 4v5 "
                           "M12 12v5 M9.5 14.5h5") },
        // a speaker with two sound waves
        { QStringLiteral("audio"),
            QStringLiteral("M4 9h3l5-4v14l-5-4H4z M15.5 9.5a3.5 3.5 0 0 1 0 5 M18 7a7 7 0 0 1 0 10") },
        // a gauge with its needle
        { QStringLiteral("monitor"),
            QStringLiteral("M4 17a8 8 0 1 1 16 0 M12 17l4-5 M12 17h.01 M7 13.5h.01 M17 13.5h.01 M12 10h.01") },
        // an eyedropper
        { QStringLiteral("palette"),
            QStringLiteral("M13 7l4 4 M15 5l1.5-1.5a2.1 2.1 0 0 1 3 3L18 8 M14 8l-8 8-1 3 3-1 8-8") },
        // plus, minus, times and equals
        { QStringLiteral("calculator"),
            QStringLiteral("M7 4v6 M4 7h6 M14 7h6 M4.5 14.5l5 5 M9.5 14.5l-5 5 M14 15h6 M14 19h6") },
        // a letter A beside three lines of text
        { QStringLiteral("rewrite"), QStringLiteral("M3 18l4-12 4 12 M4.5 14h5 M14 8h7 M14 12h7 M14 16h5") },
        // a page with a folded corner and a small chart line
        { QStringLiteral("files"),
            QStringLiteral("M7 3h7l5 5v11a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2z M14 3v5h5 "
                           "M8.5 17l2.5-3 2 2 2.5-3.5") },
        // a cup with a handle and two wisps of steam
        { QStringLiteral("awake"),
            QStringLiteral("M5 10h11v5a5 5 0 0 1-5 5h-1a5 5 0 0 1-5-5z M16 11h1a3 3 0 0 1 0 6h-1 "
                           "M9 3c-1 1.5 1 2.5 0 4 M13 3c-1 1.5 1 2.5 0 4") },
        // a hash sign
        { QStringLiteral("words"), QStringLiteral("M10 4L8 20 M16 4l-2 16 M5 9h15 M4 15h15") },
        // an open book
        { QStringLiteral("handbuch"),
            QStringLiteral("M12 6.5C10 5 7 4.5 3 5v13c4-.5 7 0 9 1.5 2-1.5 5-2 9-1.5V5c-4-.5-7 0-9 1.5z M12 6.5v13") },
    };
    return table;
}

// Drawings in a 44-unit square.
const QHash<QString, QString>& largeGlyphs()
{
    // Values are complete SVG elements, since some drawings need a rectangle beside the path, and
    // go into the document unwrapped. glyphDocument looks here first, so a key present in both
    // tables would use this one.
    static const QHash<QString, QString> table {
        { QStringLiteral("dock"),
            QStringLiteral(R"(<rect x="3" y="13" width="38" height="19" rx="6"/>)"
                           R"(<path d="M11 21V25M18 21V25M25 21V25M32 21V25"/>)") },
        { QStringLiteral("slack"), QStringLiteral(R"(<path d="M18 7L12 37M31 7L25 37M8 16H37M6 28H35"/>)") },
        { QStringLiteral("quarn"),
            QStringLiteral(R"(<rect x="5" y="7" width="34" height="30" rx="6"/>)"
                           R"(<path d="M12 17L18 22L12 27M23 28H31"/>)") },
    };
    return table;
}

// The glyph of a key: its drawing, or a symbol of the set.
struct Glyph {
    // Shared, so that cloned engines use one parsed renderer instead of parsing the document
    // again.
    std::shared_ptr<QSvgRenderer> drawing;
    QString symbol; // when there is no drawing; empty: no glyph
};

// Tries the key's own drawing first, then the symbol passed in as icon, then the puzzle piece.
Glyph glyphOf(const QString& key, const QString& icon)
{
    Glyph glyph;
    const QByteArray document = glyphDocument(key);
    if (!document.isEmpty()) {
        auto renderer = std::make_shared<QSvgRenderer>(document);
        // A document that does not parse, or has no size, is treated like a missing one and falls
        // through to the symbols.
        if (renderer->isValid() && !renderer->defaultSize().isEmpty()) {
            glyph.drawing = std::move(renderer);
            return glyph;
        }
    }
    // A plug-in's symbol is a name of the set, never a path.
    if (DockQuickAction::plainSymbol(icon) && Symbols::known(icon))
        glyph.symbol = icon;
    else if (Symbols::known(puzzle))
        glyph.symbol = puzzle;
    // With neither symbol known the glyph stays empty, and draw paints the plate alone.
    return glyph;
}

// Draws itself at whatever size it is asked for.
class ArtworkEngine : public QIconEngine {
public:
    ArtworkEngine(QList<QColor> colours, Glyph glyph)
        : colours_(std::move(colours))
        , glyph_(std::move(glyph))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        draw(*painter, QRectF(rect));
    }

    // Without a scale, one unit of the requested size is one pixel.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode, QIcon::State, qreal scale) override
    {
        // A size of 44 by 44 at scale 2 gives a pixmap of 88 by 88 device pixels.
        const QSize device = (QSizeF(size) * scale).toSize();
        QPixmap result(device);
        result.fill(Qt::transparent);
        QPainter painter(&result);
        draw(painter, QRectF(QPointF(0, 0), QSizeF(device)));
        painter.end();
        // Set after painting: until here the pixmap's ratio is 1 and the box is given in device
        // pixels. With the ratio set earlier, the painter would scale that box a second time.
        result.setDevicePixelRatio(scale);
        return result;
    }

    QIconEngine* clone() const override { return new ArtworkEngine(colours_, glyph_); }
    QString key() const override { return QStringLiteral("DockArtwork"); }

private:
    void draw(QPainter& painter, const QRectF& box) const
    {
        // The artwork stays square and centred in an oblong box: 100 by 60 gives a square of 60
        // that starts 20 from the left.
        const double w = std::min(box.width(), box.height());
        // Returning before save keeps save and restore paired, and an empty box has nothing to
        // draw.
        if (w <= 0)
            return;
        const QRectF square(box.center().x() - w / 2, box.center().y() - w / 2, w, w);
        const double unit = w / side;
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);

        // The gradient runs at −60 degrees (down to the right), across the whole
        // square: its ends are where the corners fall on its line.
        const double angle = -60.0 * M_PI / 180.0;
        // This comes to about (0.5, 0.87). The sine is negated because the angle counts upwards
        // while the painter's y axis points down.
        const QPointF direction(std::cos(angle), -std::sin(angle)); // y downwards
        // Half the length of the square's projection onto that direction. For a width of 128 it is
        // (64 + 110.9) / 2, about 87.4, which is exactly how far along the line the lower right
        // corner lies from the centre.
        const double half = (w * std::abs(direction.x()) + w * std::abs(direction.y())) / 2;
        const QPointF centre = square.center();
        QLinearGradient gradient(centre - direction * half, centre + direction * half);
        const qsizetype n = colours_.size();
        // Stops are spread evenly: three colours land at 0, 0.5 and 1. A single colour sits at 0,
        // which avoids dividing by zero.
        for (qsizetype i = 0; i < n; ++i)
            gradient.setColorAt(n > 1 ? double(i) / double(n - 1) : 0, colours_.at(i));
        QPainterPath plate;
        plate.addRoundedRect(square, radius * unit, radius * unit);
        painter.fillPath(plate, gradient);

        const double g = glyphShare * w;
        const QRectF glyphBox(centre.x() - g / 2, centre.y() - g / 2, g, g);
        // The glyph goes over the plate at full opacity whatever the caller's painter was set to;
        // restore gives the caller its settings back.
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setOpacity(1);
        if (glyph_.drawing) {
            glyph_.drawing->render(&painter, glyphBox);
        } else if (!glyph_.symbol.isEmpty()) {
            const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
            const QTransform& t = painter.worldTransform();
            // Pixels per unit on the real device: the length of the transformed x axis, which a
            // rotation leaves unchanged, times the device's ratio. The lower bound keeps the scale
            // above zero when the transform collapses the axis.
            const double scale = std::max(std::hypot(t.m11(), t.m12()), 1e-6) * ratio;
            // The target is in the painter's units, the source in the pixmap's pixels. For a plate
            // of 44 the glyph measures 28.16, so at scale 2 the source is 56.32 pixels wide.
            painter.drawPixmap(glyphBox, Symbols::pixmap(glyph_.symbol, g, Qt::white, scale),
                QRectF(QPointF(0, 0), QSizeF(g, g) * scale));
        }
        painter.restore();
    }

    QList<QColor> colours_;
    Glyph glyph_;
};

} // namespace

// "cmd:track" becomes "track"; an id without the prefix, such as "chat", is its own key.
QString artworkKey(const QString& id)
{
    return id.startsWith(commandPrefix) ? id.mid(commandPrefix.size()) : id;
}

QList<QColor> gradient(const QString& key)
{
    // A key without an entry gets the same two blues as "dock", so the result has at least two
    // stops.
    static const QList<QRgb> fallback { 0x6CBAFF, 0x0E4BDE };
    const QList<QRgb> rgb = gradients().value(key, fallback);
    QList<QColor> colours;
    // The table's numbers hold no alpha byte; building from the three channels yields opaque
    // colours.
    for (const QRgb value : rgb)
        colours.append(QColor::fromRgb(qRed(value), qGreen(value), qBlue(value)));
    return colours;
}

QString shortest(double value)
{
    char text[64];
    // Without a precision argument to_chars writes the shortest form that reads back the same,
    // with a point as decimal mark in every locale, as SVG needs. 64 characters are ample for
    // that.
    const auto result = std::to_chars(std::begin(text), std::end(text), value);
    // to_chars writes no terminating zero, so the length comes from the end pointer.
    return QString::fromLatin1(text, int(result.ptr - text));
}

QByteArray glyphDocument(const QString& key)
{
    QString markup;
    double s = 0;
    if (const auto large = largeGlyphs().constFind(key); large != largeGlyphs().cend()) {
        markup = *large;
        s = 44;
    } else if (const auto path = paths().constFind(key); path != paths().cend()) {
        markup = QStringLiteral(R"(<path d="%1"/>)").arg(*path);
        s = 24;
    } else {
        // An empty document tells glyphOf to turn to the symbol set.
        return {};
    }
    const QString size = shortest(s);
    // The view box matches the drawing's own square, and the stroke is 7.5 percent of it: about
    // 1.8 of 24 or 3.3 of 44, so both sets show equally thick lines at the same icon size. The
    // width and height of 256 provide the default size that glyphOf checks; render still fits the
    // drawing to its box.
    const QString document = QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" )"
                                            R"(viewBox="0 0 %1 %1" fill="none" stroke="white" stroke-width="%2" )"
                                            R"(stroke-linejoin="round" stroke-linecap="round">%3</svg>)")
                                 .arg(size, shortest(s * 0.075), markup);
    return document.toUtf8();
}

QIcon image(const QString& id, const QString& icon, const QString& title)
{
    // Entries have the default cost of 1, so the limit counts icons, and the least recently used
    // one is dropped when it is exceeded.
    static QCache<QString, QIcon> cache(cacheLimit);
    // The null characters keep the parts apart: "ab" with "c" and "a" with "bc" would otherwise
    // share a key.
    const QString key = id + QChar(0) + icon + QChar(0) + title;
    if (const QIcon* known = cache.object(key))
        return *known;
    const QString artwork = artworkKey(id);
    // The icon takes ownership of the engine.
    const QIcon made(new ArtworkEngine(gradient(artwork), glyphOf(artwork, icon)));
    // The cached copy shares its engine and cache key with the returned icon, so callers can
    // recognise a repeated picture by that key.
    cache.insert(key, new QIcon(made));
    return made;
}

QIcon toolImage(const ShortcutTool& tool)
{
    if (SlotKey::isApplication(tool.id)) {
        const QImage picture = workspace().icon(tool.id, int(side));
        // A missing application icon yields a null QIcon; no artwork is drawn in its place.
        return picture.isNull() ? QIcon() : QIcon(QPixmap::fromImage(picture));
    }
    if (tool.id.startsWith(commandPrefix)) {
        // A plug-in's command shows its plug-in's artwork.
        const QString route = tool.id.mid(commandPrefix.size());
        // The provider registered for the route is asked first, and the plug-in list only when
        // there is none.
        std::optional<QString> owner = Plugins::provider(route);
        if (!owner)
            if (const PluginInfo* plugin = plugins().commandFor(route))
                owner = plugin->id;
        // Passing the owner's id, symbol and title lets the commands of one plug-in share one
        // cache entry. An owner without a tool of its own falls through to the command's artwork.
        if (owner)
            if (const std::optional<ShortcutTool> own = ShelfController::tool(*owner))
                return image(own->id, own->icon, own->title);
    }
    return image(tool.id, tool.icon, tool.title);
}

} // namespace DockArtwork
