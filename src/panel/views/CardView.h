#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class Card;
class QLabel;
class QToolButton;

// The face of a toast card: icon, title and info (the button that opens the card)
// and a close button, on a rounded glass plate.
class CardView : public QWidget {
    Q_OBJECT
public:
    explicit CardView(Card* card, QWidget* parent = nullptr);

    QLabel* icon() const { return icon_; }
    QAbstractButton* mainButton() const { return main_; }
    QLabel* titleLabel() const { return title_; }
    QLabel* infoLabel() const { return info_; }
    QToolButton* closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QPointer<Card> card_;
    QLabel* icon_ = nullptr;
    QAbstractButton* main_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* info_ = nullptr;
    QToolButton* close_ = nullptr;
};
