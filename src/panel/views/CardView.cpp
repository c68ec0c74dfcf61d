#include "panel/views/CardView.h"

#include "panel/AppShell.h"
#include "panel/views/Card.h"
#include "panel/views/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// A glyph for the symbols a card uses, until the views bring their icon set.
QString glyph(const QString& symbol)
{
    if (symbol == QLatin1String("number.square.fill"))
        return QStringLiteral("#");
    if (symbol == QLatin1String("command.square.fill"))
        return QStringLiteral("⌘");
    if (symbol == QLatin1String("xmark.circle.fill"))
        return QStringLiteral("✕");
    return QStringLiteral("•");
}

// One line of text, cut in the middle when it does not fit.
class MiddleElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    void setFullText(const QString& text)
    {
        full_ = text;
        setToolTip(text);
        updateGeometry();
        update();
    }
    const QString& fullText() const { return full_; }
    QSize minimumSizeHint() const override { return QSize(0, fontMetrics().height()); }
    QSize sizeHint() const override { return QSize(fontMetrics().horizontalAdvance(full_), fontMetrics().height()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        const QString shown = fontMetrics().elidedText(full_, Qt::ElideMiddle, width());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
    }

private:
    QString full_;
};

// The plain button around the card's texts: no face of its own.
class PlainButton : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }

protected:
    void paintEvent(QPaintEvent*) override { }
};
} // namespace

CardView::CardView(Card* card, QWidget* parent)
    : QWidget(parent)
    , card_(card)
{
    setFixedSize(Card::width, Card::height);
    setAttribute(Qt::WA_TranslucentBackground);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->setSpacing(10);
    auto* row = new QHBoxLayout();
    row->setSpacing(11);
    outer->addLayout(row);

    icon_ = new QLabel(this);
    QFont iconFont = icon_->font();
    iconFont.setPointSizeF(17);
    icon_->setFont(iconFont);
    row->addWidget(icon_, 0, Qt::AlignVCenter);

    main_ = new PlainButton(this);
    main_->setObjectName(QStringLiteral("cardOpen"));
    main_->setCursor(Qt::PointingHandCursor);
    main_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* texts = new QVBoxLayout(main_);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    auto* title = new MiddleElidedLabel(main_);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    title_ = title;
    info_ = new QLabel(main_);
    info_->setTextFormat(Qt::PlainText);
    info_->setWordWrap(true);
    QFont caption = info_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    info_->setFont(caption);
    info_->setMaximumHeight(QFontMetrics(caption).lineSpacing() * 2);
    QPalette secondary = info_->palette();
    QColor dim = secondary.color(QPalette::WindowText);
    dim.setAlphaF(0.6f);
    secondary.setColor(QPalette::WindowText, dim);
    info_->setPalette(secondary);
    texts->addWidget(title_);
    texts->addWidget(info_);
    texts->addStretch();
    row->addWidget(main_, 1);

    close_ = new QToolButton(this);
    close_->setObjectName(QStringLiteral("cardClose"));
    close_->setAutoRaise(true);
    close_->setProperty("symbol", QStringLiteral("xmark.circle.fill"));
    close_->setText(glyph(QStringLiteral("xmark.circle.fill")));
    close_->setToolTip(QStringLiteral("Schließen"));
    close_->setPalette(secondary);
    row->addWidget(close_, 0, Qt::AlignVCenter);

    connect(main_, &QAbstractButton::clicked, this, [this] {
        if (card_)
            card_->open();
    });
    connect(close_, &QToolButton::clicked, this, [this] {
        if (card_)
            appShell().dismiss(card_);
    });
    if (card)
        connect(card, &Card::changed, this, [this] { refresh(); });
    refresh();
}

void CardView::refresh()
{
    if (!card_)
        return;
    const QString symbol
        = card_->slackRoom() ? QStringLiteral("number.square.fill") : QStringLiteral("command.square.fill");
    icon_->setProperty("symbol", symbol);
    icon_->setText(glyph(symbol));
    QPalette accent = icon_->palette();
    accent.setColor(QPalette::WindowText, Theme::dvAccent());
    icon_->setPalette(accent);
    static_cast<MiddleElidedLabel*>(title_)->setFullText(card_->title);
    title_->setText(card_->title);
    info_->setText(card_->info);
}

void CardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 22, 22);
    QColor fill = palette().color(QPalette::Window);
    fill.setAlphaF(0.94f);
    painter.fillPath(plate, fill);
    painter.setPen(QPen(Theme::soft(), 1));
    painter.drawPath(plate);
}
