#include "panel/views/InputPage.h"

#include "panel/Pages.h"

#include "panel/views/Controls.h"
#include "panel/views/Theme.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// A file dropped on a text of the panel belongs to the panel (it opens a chat or
// the file tools), never into the text as the words of its address.
void refuseDrops(QAbstractScrollArea* edit)
{
    edit->setAcceptDrops(false);
    edit->viewport()->setAcceptDrops(false);
}

void clearBackground(QAbstractScrollArea* edit)
{
    refuseDrops(edit);
    edit->setFrameShape(QFrame::NoFrame);
    edit->viewport()->setAutoFillBackground(false);
    edit->setAutoFillBackground(false);
    const QString type = QString::fromLatin1(edit->metaObject()->className());
    Theme::follow(edit, [edit, type] {
        edit->setStyleSheet(
            QStringLiteral("%1 { background: transparent; %2 }").arg(type, Theme::css(Theme::primary())));
    });
}

} // namespace

QString InputPage::sendTitle(const std::optional<QString>& activeTool, const QString& pageParam, bool ready)
{
    if (!activeTool)
        return ready ? QStringLiteral("Senden   ⌘ ↵") : QStringLiteral("Chat hat sich geändert");
    if (std::optional<InputLook> look = Pages::inputLookOf(*activeTool, pageParam))
        return look->sendTitle;
    return QStringLiteral("Ausführen   ⌘ ↵");
}

bool InputPage::sendEnabled(bool loading, bool ready, const QString& draft)
{
    return !loading && ready && !draft.trimmed().isEmpty();
}

bool InputPage::showsDestinations(const std::optional<QString>& activeTool, const QString& pageParam)
{
    if (!activeTool)
        return false;
    std::optional<InputLook> look = Pages::inputLookOf(*activeTool, pageParam);
    return look && look->destinations;
}

InputPage::InputPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("inputPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(22, 22, 22, 22);
    column->setSpacing(15);

    auto* header = new QHBoxLayout;
    detail_ = new LineLabel({}, Theme::font(13), Ink::secondary(), this);
    detail_->setObjectName(QStringLiteral("detail"));
    detail_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    header->addWidget(detail_, 1);
    previewButton_ = new PlainButton(this);
    previewButton_->setObjectName(QStringLiteral("previewButton"));
    previewButton_->setFont(Theme::font(13));
    previewButton_->setColours(Ink::accent());
    connect(previewButton_, &QAbstractButton::clicked, this, [this] {
        if (onPreview)
            onPreview();
    });
    header->addWidget(previewButton_);
    column->addLayout(header);

    preview_ = new QPlainTextEdit(this);
    preview_->setObjectName(QStringLiteral("preview"));
    preview_->setReadOnly(true);
    preview_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    preview_->setFont(Theme::monospace(12));
    preview_->setFixedHeight(180);
    clearBackground(preview_);
    column->addWidget(preview_);

    // The editor's frame: `soft` in a 12-point continuous rectangle.
    auto* frame = new Plate(Fill::rounded(12, Ink::soft()), this);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(14, 14, 14, 14);
    editor_ = new QPlainTextEdit(frame);
    editor_->setObjectName(QStringLiteral("editor"));
    editor_->setFont(Theme::font(16));
    clearBackground(editor_);
    frameLayout->addWidget(editor_);
    column->addWidget(frame, 1);
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        if (!writing_ && onDraft)
            onDraft(editor_->toPlainText());
    });

    actionRow_ = new QHBoxLayout;
    quarnButton_ = new PlainButton(this);
    quarnButton_->setObjectName(QStringLiteral("quarnButton"));
    quarnButton_->setLabel(QStringLiteral("In Quarn öffnen"));
    quarnButton_->setFont(Theme::font(13));
    quarnButton_->setColours(Ink::blue());
    connect(quarnButton_, &QAbstractButton::clicked, this, [this] {
        if (onFocusChat)
            onFocusChat();
    });
    actionRow_->addWidget(quarnButton_);
    actionRow_->addStretch(1);
    send_ = new ProminentButton({}, this);
    send_->setObjectName(QStringLiteral("send"));
    connect(send_, &QAbstractButton::clicked, this, [this] {
        if (onSend)
            onSend();
    });
    actionRow_->addWidget(send_);
    column->addLayout(actionRow_);
}

void InputPage::setDestinations(QWidget* destinations)
{
    if (destinations_)
        destinations_->deleteLater();
    destinations_ = destinations;
    if (destinations_) {
        destinations_->setParent(this);
        actionRow_->insertWidget(actionRow_->count() - 1, destinations_);
    }
}

void InputPage::apply(const State& state)
{
    detail_->setText(state.detail);
    previewButton_->setVisible(state.chat);
    previewButton_->setLabel(
        state.preview.isEmpty() ? QStringLiteral("Chatvorschau") : QStringLiteral("Vorschau ausblenden"));
    preview_->setVisible(!state.preview.isEmpty());
    if (preview_->toPlainText() != state.preview) {
        preview_->setPlainText(state.preview);
        // The newest terminal lines are at the end.
        preview_->verticalScrollBar()->setValue(preview_->verticalScrollBar()->maximum());
        preview_->moveCursor(QTextCursor::End);
    }
    if (editor_->toPlainText() != state.draft) {
        writing_ = true;
        editor_->setPlainText(state.draft);
        editor_->moveCursor(QTextCursor::End);
        writing_ = false;
    }
    quarnButton_->setVisible(state.chat);
    if (destinations_)
        destinations_->setVisible(showsDestinations(state.activeTool, state.pageParam));
    send_->setText(sendTitle(state.activeTool, state.pageParam, state.ready));
    send_->setFixedSize(send_->sizeHint());
    send_->setEnabled(sendEnabled(state.loading, state.ready, state.draft));
}

void InputPage::focusSoon()
{
    QTimer::singleShot(0, editor_, [editor = editor_] { editor->setFocus(Qt::OtherFocusReason); });
}

bool InputPage::typing() const
{
    return editor_->hasFocus();
}

void InputPage::showEvent(QShowEvent*)
{
    focusSoon();
}

// --- ResultPage ----------------------------------------------------------------

ResultPage::ResultPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("resultPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The plain text editor's layout knows no line spacing; this one does.
    text_ = new QTextEdit(this);
    text_->setObjectName(QStringLiteral("message"));
    text_->setReadOnly(true);
    text_->setAcceptRichText(false);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text_->setFont(Theme::font(14));
    clearBackground(text_);
    text_->document()->setDocumentMargin(22);
    column->addWidget(text_, 1);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 10, 10, 10);
    copy_ = new ProminentButton(QStringLiteral("Kopieren"), this);
    copy_->setObjectName(QStringLiteral("copy"));
    copy_->setBordered(true);
    copy_->setFixedSize(copy_->sizeHint());
    connect(copy_, &QAbstractButton::clicked, this, [this] {
        if (onCopy)
            onCopy();
    });
    row->addStretch(1);
    row->addWidget(copy_);
    row->addStretch(1);
    column->addLayout(row);
}

void ResultPage::apply(const QString& message)
{
    if (text_->toPlainText() == message)
        return;
    text_->setPlainText(message);
    // Five points of extra space between lines.
    QTextCursor cursor(text_->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLineHeight(5, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(format);
}

QAbstractButton* ResultPage::copy() const
{
    return copy_;
}
