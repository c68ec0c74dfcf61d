#include "panel/views/Symbols.h"

#include "base/Globals.h"
#include "panel/views/Theme.h"

#include <QCache>
#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>

namespace Symbols {

namespace {

constexpr qint64 tableLimit = 256 * 1024;
constexpr qint64 iconLimit = 64 * 1024;

const QHash<QString, QString>& table()
{
    static const QHash<QString, QString> map = [] {
        QHash<QString, QString> result;
        QFile file(resourcePath(QStringLiteral("icons/symbols.tsv")));
        if (!file.open(QIODevice::ReadOnly))
            return result;
        const QByteArray text = file.read(tableLimit);
        for (const QByteArray& raw : text.split('\n')) {
            const QByteArray line = raw.trimmed();
            if (line.isEmpty() || line.startsWith('#'))
                continue;
            const int tab = line.indexOf('\t');
            if (tab <= 0)
                continue;
            result.insert(QString::fromUtf8(line.left(tab)), QString::fromUtf8(line.mid(tab + 1).trimmed()));
        }
        return result;
    }();
    return map;
}

// The SVG text of an icon with its drawing colour filled in.
QByteArray svg(const QString& name, const QColor& colour)
{
    static QHash<QString, QByteArray> cache;
    auto it = cache.find(name);
    if (it == cache.end()) {
        QByteArray content;
        const QString path = file(name);
        if (!path.isEmpty()) {
            QFile f(path);
            // Read at its own size: a read of the limit keeps the limit's room.
            if (f.open(QIODevice::ReadOnly) && f.size() > 0)
                content = f.read(std::min(f.size(), iconLimit));
        }
        it = cache.insert(name, content);
    }
    if (it->isEmpty())
        return {};
    QByteArray text = *it;
    const QByteArray rgb = colour.name(QColor::HexRgb).toLatin1();
    text.replace("currentColor", rgb);
    // The alpha goes on the whole drawing through the painter's opacity.
    return text;
}

// A plain glyph for names without an icon: a rounded square outline with the
// name's first letter, so a missing icon never leaves a hole.
void drawFallback(QPainter& painter, const QString& name, double size, const QColor& colour)
{
    const QRectF box(size * 0.12, size * 0.12, size * 0.76, size * 0.76);
    QPen pen(colour, std::max(1.0, size / 14));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(box, size * 0.18, size * 0.18);
    QFont font = Theme::font(size * 0.48, QFont::DemiBold);
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter, name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper());
}

} // namespace

QString file(const QString& name)
{
    const auto it = table().find(name);
    if (it == table().end())
        return {};
    const QString path = resourcePath(QStringLiteral("icons/tabler/") + *it + QStringLiteral(".svg"));
    return QFile::exists(path) ? path : QString();
}

bool known(const QString& name)
{
    return !file(name).isEmpty();
}

namespace {
struct PictureKey {
    QString name;
    double size;
    QRgb colour;
    double scale;
    bool operator==(const PictureKey&) const = default;
};
size_t qHash(const PictureKey& key, size_t seed)
{
    return qHashMulti(seed, key.name, key.size, key.colour, key.scale);
}
} // namespace

QPixmap pixmap(const QString& name, double size, const QColor& colour, double devicePixelRatio)
{
    // Every symbol tile and button draws its icon at each paint; rendering the SVG
    // each time would cost more than the rest of the paint. Pictures are kept, at
    // most 4 MiB of them (main thread, like every pixmap).
    static QCache<PictureKey, QPixmap> kept(4 * 1024);
    const PictureKey key { name, size, colour.rgba(), devicePixelRatio };
    if (const QPixmap* known = kept.object(key))
        return *known;
    const int device = std::max(1, int(std::ceil(size * devicePixelRatio)));
    QPixmap result(device, device);
    result.setDevicePixelRatio(devicePixelRatio);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(colour.alphaF());
    QColor solid = colour;
    solid.setAlphaF(1);
    const QByteArray text = svg(name, solid);
    QSvgRenderer renderer(text);
    if (!text.isEmpty() && renderer.isValid())
        renderer.render(&painter, QRectF(0, 0, size, size));
    else
        drawFallback(painter, name, size, solid);
    painter.end();
    kept.insert(key, new QPixmap(result), std::max(1, device * device * 4 / 1024));
    return result;
}

QIcon icon(const QString& name, double size, const QColor& colour)
{
    QIcon result;
    result.addPixmap(pixmap(name, size, colour, 1.0));
    result.addPixmap(pixmap(name, size, colour, 2.0));
    return result;
}

QIcon icon(const QString& name)
{
    return icon(name, 16, Theme::primary());
}

} // namespace Symbols
