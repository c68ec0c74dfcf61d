#include "panel/views/CardView.h"

#include "panel/AppShell.h"
#include "panel/views/Card.h"
#include "panel/views/Controls.h"
#include "panel/views/Theme.h"
#include "platform/FloatingWindows.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace {
// The button around the card's texts: it draws nothing of its own.
class TextsButton : public QAbstractButton {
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
    setFont(Theme::font(13));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->setSpacing(10);
    auto* row = new QHBoxLayout();
    row->setSpacing(11);
    outer->addLayout(row);

    icon_ = new SymbolView(QStringLiteral("command.square.fill"), Theme::title2().pixelSize(), Ink::accent(), this);
    icon_->setObjectName(QStringLiteral("cardIcon"));
    row->addWidget(icon_, 0, Qt::AlignVCenter);

    main_ = new TextsButton(this);
    main_->setObjectName(QStringLiteral("cardOpen"));
    main_->setCursor(Qt::PointingHandCursor);
    main_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* texts = new QVBoxLayout(main_);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(4);
    title_ = new LinesLabel(QString(), 1, Qt::ElideMiddle, main_);
    title_->setObjectName(QStringLiteral("cardTitle"));
    title_->setFont(Theme::font(13, QFont::DemiBold));
    info_ = new LinesLabel(QString(), 2, Qt::ElideMiddle, main_);
    info_->setObjectName(QStringLiteral("cardInfo"));
    info_->setFont(Theme::caption());
    Theme::follow(this, [this] {
        title_->setStyleSheet(Theme::css(Theme::primary()));
        info_->setStyleSheet(Theme::css(Theme::secondary()));
    });
    // Title and info take the width the row leaves; they never widen the card.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    info_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(title_);
    texts->addWidget(info_);
    texts->addStretch();
    row->addWidget(main_, 1);

    close_ = new PlainButton(this);
    close_->setObjectName(QStringLiteral("cardClose"));
    close_->setLabel({}, QStringLiteral("xmark.circle.fill"));
    close_->setSymbolSize(15);
    close_->setColours(Ink::secondary());
    close_->setFrame(QSize(18, 18));
    close_->setToolTip(QStringLiteral("Schließen"));
    close_->setAccessibleName(QStringLiteral("Schließen"));
    row->addWidget(close_, 0, Qt::AlignVCenter);

    connect(main_, &QAbstractButton::clicked, this, [this] {
        if (card_)
            card_->open();
    });
    connect(close_, &QAbstractButton::clicked, this, [this] {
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
    icon_->setSymbol(card_->slackRoom() ? QStringLiteral("number.square.fill") : QStringLiteral("command.square.fill"));
    // Titles and infos come from other programs (a Slack message, a job's output):
    // plain text, the whole of it in the tip when it is cut.
    title_->setText(card_->title);
    info_->setText(card_->info);
}

void CardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!translucentWindows()) {
        // Without a compositor a translucent pixel shows dark and a clear one black:
        // the card is drawn opaque to its edges, and the window's rounded shape
        // (the panel's mask) cuts the corners.
        QColor face = Theme::material();
        face.setAlpha(255);
        painter.fillRect(rect(), face);
        painter.setPen(QPen(Theme::primary(0.1), 1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 22, 22);
        return;
    }
    const QPainterPath plate = Theme::continuous(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 22);
    painter.fillPath(plate, Theme::material(0.96));
    painter.setPen(QPen(Theme::primary(0.1), 1));
    painter.drawPath(plate);
}
