#include "panel/views/Badge.h"

#include "panel/views/Theme.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>

#include <cmath>

namespace {
constexpr double padX = 7, padY = 4;
QFont badgeFont()
{
    return Theme::font(11, QFont::Medium);
}
} // namespace

Badge::Badge(const QString& text, QWidget* parent)
    : QWidget(parent)
    , text_(text)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

void Badge::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    updateGeometry();
    update();
}

QSize Badge::sizeHint() const
{
    // Measured once per text: the rows ask for it whenever they show another tag.
    static QHash<QString, QSize> sizes;
    if (const auto found = sizes.constFind(text_); found != sizes.constEnd())
        return *found;
    const QFontMetricsF metrics(badgeFont());
    const QSize size(
        int(std::ceil(metrics.horizontalAdvance(text_) + 2 * padX)), int(std::ceil(metrics.height() + 2 * padY)));
    if (sizes.size() >= 4096)
        sizes.clear();
    sizes.insert(text_, size);
    return size;
}

namespace {
struct PictureKey {
    QString text;
    QSize size;
    qreal scale;
    QRgb fill, ink;
    bool operator==(const PictureKey&) const = default;
};

size_t qHash(const PictureKey& key, size_t seed = 0)
{
    return qHashMulti(seed, key.text, key.size.width(), key.size.height(), key.scale, key.fill, key.ink);
}
} // namespace

void Badge::paintEvent(QPaintEvent*)
{
    // Rows show the same few tags again and again: each badge's picture (its
    // capsule and its shaped text) is drawn once and copied at every paint.
    const qreal scale = devicePixelRatioF();
    const QColor fill = Theme::soft();
    const QColor ink = Theme::primary(0.84 * Theme::textOpacity);
    static QHash<PictureKey, QPixmap> pictures;
    const PictureKey key { text_, size(), scale, fill.rgba(), ink.rgba() };
    auto found = pictures.constFind(key);
    if (found == pictures.constEnd()) {
        QPixmap picture(size() * scale);
        picture.setDevicePixelRatio(scale);
        picture.fill(Qt::transparent);
        {
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(Theme::capsule(QRectF(rect())), fill);
            painter.setFont(badgeFont());
            painter.setPen(ink);
            painter.drawText(QRectF(rect()), Qt::AlignCenter, text_);
        }
        if (pictures.size() >= 512)
            pictures.clear();
        found = pictures.insert(key, picture);
    }
    QPainter painter(this);
    Theme::drawInBands(painter, QPointF(0, 0), *found);
}
