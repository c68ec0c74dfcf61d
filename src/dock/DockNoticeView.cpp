#include "dock/DockNoticeView.h"

#include "dock/DockPrefs.h"
#include "platform/Motion.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

QFont fontOf(double points, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(std::max(1, int(std::lround(points))));
    font.setWeight(weight);
    return font;
}

// The dots keep this much room on their trailing side; they are this wide.
constexpr double dotTrail = 7;
constexpr double dot = 4;
constexpr double dotGap = 3;
constexpr double rowGap = 4;
constexpr double phaseSeconds = 1.3;

} // namespace

DockNoticeView::DockNoticeView(DockNotice notice, double height, QWidget* parent)
    : QWidget(parent)
    , notice_(std::move(notice))
    , height_(height)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Öffnen"));
    setAccessibleName(notice_.sender.value_or(notice_.kind) + QStringLiteral(" · ") + notice_.text);
}

double DockNoticeView::textSize(double height)
{
    return std::clamp(std::floor(height * 0.22), 10.0, 14.0);
}

double DockNoticeView::spacing(double height)
{
    return height >= 48 ? 2 : 0;
}

QList<DockNoticeView::Line> DockNoticeView::lines(const DockNotice& notice, double height)
{
    const double s = textSize(height);
    QList<Line> out;
    out.append({ notice.sender.value_or(notice.kind), s, QFont::Medium, true });
    if (notice.sender && height >= 40)
        out.append({ notice.kind, s - 1.5, QFont::Normal, true });
    out.append({ notice.text, s + 0.5, QFont::Medium, false });
    return out;
}

QSize DockNoticeView::sizeHint() const
{
    return QSize(160, int(std::lround(height_)));
}

void DockNoticeView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QList<Line> column = lines(notice_, height_);
    const double gap = spacing(height_);
    const double dotsLeft = width() - dotTrail - dot;
    const double textWidth = std::max(dotsLeft - rowGap, 0.0);
    double total = 0;
    QList<double> heights;
    for (const Line& line : column) {
        const QFontMetricsF metrics(fontOf(line.size, line.weight));
        heights.append(metrics.height());
        total += metrics.height();
    }
    total += gap * double(column.size() - 1);
    double y = (height() - total) / 2;
    for (qsizetype k = 0; k < column.size(); ++k) {
        const Line& line = column.at(k);
        const QFont font = fontOf(line.size, line.weight);
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        painter.setPen(line.secondary ? QColor::fromRgbF(1, 1, 1, 0.88) : QColor(Qt::white));
        // One line each: a long text is cut, never wrapped.
        const QString shown = metrics.elidedText(line.text, Qt::ElideRight, textWidth);
        painter.drawText(QPointF(0, y + metrics.ascent()), shown);
        y += heights.at(k) + gap;
    }
    const double dotsHeight = 3 * dot + 2 * dotGap;
    double dy = (height() - dotsHeight) / 2;
    painter.setPen(Qt::NoPen);
    for (int k = 0; k < 3; ++k) {
        QColor ink(Qt::white);
        ink.setAlphaF(k == phase_ ? 0.9 : 0.22);
        painter.setBrush(ink);
        painter.drawEllipse(QRectF(dotsLeft, dy, dot, dot));
        dy += dot + dotGap;
    }
}

void DockNoticeView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && notice_.open) {
        // The action ends the notice, which may take this bubble down: run a copy.
        const std::function<void()> open = notice_.open;
        open();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void DockNoticeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (phase_ < 2 && !step_.active() && DockPrefs::dockExtraMotion.value() && !reduceMotion())
        stepPhase();
}

void DockNoticeView::hideEvent(QHideEvent* event)
{
    step_.cancel();
    QWidget::hideEvent(event);
}

void DockNoticeView::stepPhase()
{
    QPointer<DockNoticeView> self(this);
    step_ = appClock().after(phaseSeconds, this, [self] {
        if (!self)
            return;
        self->phase_ = std::min(self->phase_ + 1, 2);
        self->update();
        if (self->phase_ < 2)
            self->stepPhase();
    });
}

PortraitGlyph::PortraitGlyph(QString name, QImage image, QWidget* parent)
    : QWidget(parent)
    , name_(std::move(name))
    , image_(std::move(image))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
}

QString PortraitGlyph::initials(const QString& name)
{
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString out;
    for (qsizetype k = 0; k < words.size() && k < 2; ++k)
        out += words.at(k).left(1);
    return out.toUpper();
}

void PortraitGlyph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF disc = QRectF(rect()).adjusted(4, 4, -4, -4);
    if (disc.width() <= 0 || disc.height() <= 0)
        return;
    QPainterPath clip;
    clip.addEllipse(disc);
    painter.setClipPath(clip);
    if (!image_.isNull()) {
        // Scaled to fill; the clip cuts what stands out.
        const QSizeF fill = QSizeF(image_.size()).scaled(disc.size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target(disc.center() - QPointF(fill.width() / 2, fill.height() / 2), fill);
        painter.drawImage(target, image_);
        return;
    }
    QLinearGradient gradient(disc.topLeft(), disc.bottomRight());
    gradient.setColorAt(0, QColor(0x58, 0x56, 0xD6)); // indigo
    gradient.setColorAt(1, QColor(0x00, 0x7A, 0xFF)); // blue
    painter.fillRect(disc, gradient);
    const QString letters = initials(name_);
    if (letters.isEmpty())
        return;
    QFont font;
    font.setPixelSize(12);
    font.setWeight(QFont::DemiBold);
    // Too wide for the disc: down to 0.6 of the size.
    for (int pixels = 12; pixels > 7; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetricsF(font).horizontalAdvance(letters) <= disc.width() - 2)
            break;
    }
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(disc, Qt::AlignCenter, letters);
}
