#include "panel/views/ActionSheet.h"

#include "panel/views/Controls.h"
#include "panel/views/Theme.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace {
constexpr int cardWidth = 345;
constexpr int margin = 16;

// The card's face: the regular material in an 18-point continuous rectangle.
// Clicks on it stay on the card.
class Card : public Plate {
public:
    explicit Card(QWidget* parent)
        : Plate(Fill::rounded(18, Ink::material(0.97)), parent)
    {
    }

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
};
} // namespace

ActionSheet::ActionSheet(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("actionSheet"));
    setAttribute(Qt::WA_TranslucentBackground);
    card_ = new Card(this);
    card_->setObjectName(QStringLiteral("actionCard"));
    card_->setFixedWidth(cardWidth);
    auto* shadow = new QGraphicsDropShadowEffect(card_);
    shadow->setColor(QColor(0, 0, 0, int(0.33 * 255)));
    shadow->setBlurRadius(24); // a 12-point shadow radius
    shadow->setOffset(0, 0);
    card_->setGraphicsEffect(shadow);

    list_ = new QVBoxLayout(card_);
    list_->setContentsMargins(9, 9, 9, 9);
    list_->setSpacing(3);
    auto* header = new LineLabel(QStringLiteral("Aktionen"), Theme::font(10, QFont::Bold), Ink::secondary(), card_);
    header->setObjectName(QStringLiteral("header"));
    header->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto* headerBox = new QWidget(card_);
    auto* headerRow = new QHBoxLayout(headerBox);
    headerRow->setContentsMargins(8, 8, 8, 8);
    headerRow->addWidget(header);
    header->setFixedHeight(header->sizeHint().height());
    list_->addWidget(headerBox);
}

void ActionSheet::apply(const QList<Entry>& entries, int highlighted)
{
    if (entries != entries_) {
        for (PlainButton* button : buttons_) {
            button->hide();
            button->deleteLater();
        }
        buttons_.clear();
        entries_ = entries;
        for (int i = 0; i < entries_.size(); ++i) {
            auto* button = new PlainButton(card_);
            button->setObjectName(QStringLiteral("action"));
            button->setLabel(entries_[i].title, entries_[i].icon);
            button->setFont(Theme::font(13));
            button->setColours(Ink::primary(), Ink::primary());
            button->setPadding(QMargins(10, 10, 10, 10));
            button->setLeading(true);
            button->setMaximumLabelWidth(cardWidth - 18, Qt::ElideRight);
            connect(button, &QAbstractButton::clicked, this, [this, i] {
                if (onRun)
                    onRun(i);
            });
            list_->addWidget(button);
            buttons_.append(button);
        }
    }
    highlighted_ = highlighted;
    for (int i = 0; i < buttons_.size(); ++i)
        buttons_[i]->setFill(i == highlighted ? Fill::rounded(10, Ink::accent(0.2)) : Fill::none());
    card_->adjustSize();
    place();
}

void ActionSheet::place()
{
    card_->adjustSize();
    const QSize size(cardWidth, card_->sizeHint().height());
    card_->setGeometry(width() - margin - size.width(), height() - margin - size.height(), size.width(), size.height());
}

void ActionSheet::resizeEvent(QResizeEvent*)
{
    place();
}

void ActionSheet::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(Theme::continuous(QRectF(rect()), 28), QColor(0, 0, 0, int(0.16 * 255)));
}

void ActionSheet::mousePressEvent(QMouseEvent* event)
{
    pressedOutside_ = !card_->geometry().contains(event->position().toPoint());
    event->accept();
}

void ActionSheet::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (pressedOutside_ && !card_->geometry().contains(event->position().toPoint()) && onDismiss)
        onDismiss();
    pressedOutside_ = false;
}
