#pragma once

#include "dock/WidgetSource.h"

#include <QPointer>
#include <QWidget>

class PlainButton;
class QLabel;
class QuarnQuestions;

// The card in the widget slot of the dock's Quarn tile while questions are
// pending: the current question with its session, "Direkt antworten", arrows to
// the newer and older questions when there are several, and "Frage ausblenden"
// in its context menu. It follows the questions and lays itself out for its
// size (compact below 48 points, narrow below 232). Main thread.
class QuarnQuestionView : public QWidget {
    Q_OBJECT
public:
    QuarnQuestionView(WidgetSource source, QuarnQuestions& questions, QWidget* parent = nullptr);

    // The base text size for a card h points high: floor(h × 0.23), held to 10 … 14.
    static double textSize(double height);

    // The parts as they show now (none while they do not).
    QWidget* answerButton() const { return answer_; }
    QLabel* sessionLine() const { return session_; }
    QLabel* questionLine() const { return question_; }
    QLabel* sessionTail() const { return tail_; }
    PlainButton* newer() const { return up_; }
    PlainButton* older() const { return down_; }
    QLabel* position() const { return position_; }

    // "Direkt antworten": the dock answers the current question at this widget.
    void answer();
    // "Frage ausblenden": the current question leaves the dock.
    void hideQuestion();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void rebuild();

    WidgetSource source_;
    QPointer<QuarnQuestions> questions_;
    QWidget* answer_ = nullptr;
    QLabel* session_ = nullptr;
    QLabel* question_ = nullptr;
    QLabel* tail_ = nullptr;
    PlainButton* up_ = nullptr;
    PlainButton* down_ = nullptr;
    QLabel* position_ = nullptr;
    QSize builtFor_;
};
