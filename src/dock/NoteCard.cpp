/*
 * Builds one of two layouts over the card's own QuickNote and keeps it in step with that note.
 * Typing goes from the editor into the draft, the note's change signal leads to showNote(), and
 * showNote() writes text, status and button states back into the widgets. Both directions compare
 * the texts first, so an edit does not circle between editor and draft. The widgets of the layout
 * that was not built stay null, which is why large_ is tested before they are used.
 */
#include "dock/NoteCard.h"

#include "panel/views/Controls.h"
#include "panel/views/Theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>

namespace {
// Plain text format shows a note's markup as typed: "<b>" stays three characters. The minimum
// width of 1 lets the layout squeeze a label below its text width, so a long first line cannot
// widen the card.
QLabel* line(const QString& text, const QFont& font, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setMinimumWidth(1);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}
} // namespace

NoteCard::NoteCard(bool large, QWidget* parent)
    : QWidget(parent)
    , large_(large)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (!large) {
        column->setSpacing(1);
        setCursor(Qt::PointingHandCursor);
        auto* head = new QHBoxLayout;
        head->setSpacing(4);
        head->addWidget(new SymbolView(QStringLiteral("square.and.pencil"), 11, Ink(QColor(Qt::white)), this));
        head->addWidget(line(QStringLiteral("Schnellnotiz"), Theme::font(11, QFont::Medium), Qt::white, this));
        head->addStretch();
        column->addLayout(head);
        column->addWidget(preview_ = line({}, Theme::caption(), QColor(255, 255, 255, 224), this));
    } else {
        editor_ = new QPlainTextEdit(this);
        editor_->setAccessibleName(QStringLiteral("Schnellnotiz"));
        editor_->setFrameShape(QFrame::NoFrame);
        editor_->setFont(Theme::font(13));
        editor_->document()->setDocumentMargin(7);
        editor_->setStyleSheet(
            QStringLiteral("QPlainTextEdit { background: rgba(255, 204, 0, 28); border-radius: 10px; }"));
        editor_->setPlainText(note_.draft());
        // Connected after the first fill, which therefore is not reported as an edit. When
        // showNote() sets the text later, it already equals the draft and nothing is written back.
        connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
            if (editor_->toPlainText() != note_.draft())
                note_.setDraft(editor_->toPlainText());
        });
        column->addWidget(editor_, 1);
        auto* row = new QHBoxLayout;
        row->addWidget(status_ = line({}, Theme::caption(), Theme::secondary(), this));
        row->addStretch();
        copy_ = new PlainButton(this);
        copy_->setLabel(QStringLiteral("Kopieren"));
        copy_->setColours(Ink::primary());
        connect(copy_, &QAbstractButton::clicked, this, [this] { note_.copy(); });
        row->addWidget(copy_);
        save_ = new PlainButton(this);
        save_->setLabel(QStringLiteral("In Notizen sichern"));
        save_->setColours(Ink(QColor(Qt::white)));
        save_->setFill(Fill::capsule(Ink::accent()));
        save_->setPadding(QMargins(9, 3, 9, 3));
        connect(save_, &QAbstractButton::clicked, this, [this] { note_.save(); });
        row->addWidget(save_);
        column->addLayout(row);
    }
    connect(&note_, &QuickNote::changed, this, &NoteCard::showNote);
    showNote();
}

void NoteCard::showNote()
{
    const QString draft = note_.draft();
    if (!large_) {
        // The part before the first line break: "Milch\nBrot" previews as "Milch".
        const QString first = draft.section(u'\n', 0, 0);
        preview_->setText(draft.isEmpty() ? QStringLiteral("Notiz schreiben") : first);
        return;
    }
    // setPlainText() resets the cursor and the undo history, so it must not run for text that was
    // just typed here.
    if (editor_->toPlainText() != draft)
        editor_->setPlainText(draft);
    status_->setText(note_.status());
    copy_->setEnabled(note_.canCopy());
    save_->setEnabled(note_.canSave());
}

void NoteCard::mouseReleaseEvent(QMouseEvent* event)
{
    // The release also arrives when the pointer has left the card; dragging off before letting go
    // cancels the press.
    if (!large_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT detailsWanted();
}
