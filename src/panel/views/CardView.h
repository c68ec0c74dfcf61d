#pragma once

#include "panel/views/Controls.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

class Card;

// The face of a toast card: icon, title and info (the button that opens the card)
// and a close button, on a rounded glass plate, in the panel's fonts and colours.
class CardView : public QWidget {
    Q_OBJECT
public:
    explicit CardView(Card* card, QWidget* parent = nullptr);

    SymbolView* icon() const { return icon_; }
    QAbstractButton* mainButton() const { return main_; }
    // One line, cut in the middle; the info on at most two lines.
    LinesLabel* titleLabel() const { return title_; }
    LinesLabel* infoLabel() const { return info_; }
    PlainButton* closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    QPointer<Card> card_;
    SymbolView* icon_ = nullptr;
    QAbstractButton* main_ = nullptr;
    LinesLabel* title_ = nullptr;
    LinesLabel* info_ = nullptr;
    PlainButton* close_ = nullptr;
};
