/*
 * Shows processor load and used memory as two text lines, which the large form heads with a title.
 * The figures object samples from show to hide, and each sample it accepts emits changed, which
 * rewrites both labels. A left release inside the card emits pressed; what that opens is up to the
 * receiver.
 */
#include "dock/SystemCard.h"

#include "panel/views/Theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace {
QLabel* line(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}
} // namespace

SystemCard::SystemCard(bool large, QString procRoot, QWidget* parent)
    : QWidget(parent)
    , large_(large)
    , figures_(std::move(procRoot))
{
    setToolTip(QStringLiteral("CPU-Auslastung und belegter Arbeitsspeicher"));
    setAccessibleName(toolTip());
    setCursor(Qt::PointingHandCursor);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(large ? 8 : 2);
    column->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    const QFont font = Theme::font(large ? 18 : 11, QFont::Medium);
    if (large)
        column->addWidget(line(QStringLiteral("Systemübersicht"), Theme::headline(), Theme::primary(), this));
    column->addWidget(load_ = line({}, font, large ? Theme::primary() : QColor(Qt::white), this));
    column->addWidget(memory_ = line({}, font, large ? Theme::secondary() : QColor(255, 255, 255, 224), this));
    connect(&figures_, &SystemFigures::changed, this, &SystemCard::showFigures);
    // Gives the labels their "…" texts before any sample exists, so they are not empty when the
    // card is first laid out.
    showFigures();
}

void SystemCard::showFigures()
{
    load_->setText(figures_.loadText());
    memory_->setText(figures_.memoryText());
}

void SystemCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // start() forgets earlier readings: the first good sample brings memory back at once, while
    // the load reads "CPU …" until the second.
    figures_.start();
}

void SystemCard::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    figures_.stop();
}

void SystemCard::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go outside the card cancels the press.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT pressed();
}
