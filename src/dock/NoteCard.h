#pragma once

#include "dock/QuickNote.h"

#include <QWidget>

class PlainButton;
class QLabel;
class QPlainTextEdit;

// The quick note's card: large, an editor of the draft with "Kopieren" and
// "In Notizen sichern"; small, the draft's first line, which opens the details.
class NoteCard : public QWidget {
    Q_OBJECT

public:
    explicit NoteCard(bool large, QWidget* parent = nullptr);

    QuickNote& note() { return note_; }
    QPlainTextEdit* editor() const { return editor_; }
    PlainButton* copyButton() const { return copy_; }
    PlainButton* saveButton() const { return save_; }

Q_SIGNALS:
    // The small card was pressed: the details popup toggles.
    void detailsWanted();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void showNote();

    bool large_;
    QuickNote note_;
    QPlainTextEdit* editor_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* preview_ = nullptr;
    PlainButton* copy_ = nullptr;
    PlainButton* save_ = nullptr;
};
