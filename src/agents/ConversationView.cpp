/*
 * Builds the chat page once and afterwards only adjusts it: the constructor creates the widgets,
 * and refresh copies the state of the book's current conversation into them. Model::updated drives
 * refresh, and handlers that change a flag of the page call it themselves. User input goes the
 * other way, from a widget into the conversation book. A conversation with an agentID belongs to a
 * terminal session, one without it to a CLI profile, and that choice decides which bars and
 * buttons show. Flags such as writingDraft_ and the lastSelected_ and lastRun_ values keep the two
 * directions from disturbing each other.
 */
#include "agents/internal/ConversationView.h"

#include "agents/ChatViews.h"
#include "agents/internal/ConversationFeed.h"
#include "agents/internal/TextView.h"
#include "base/Record.h"
#include "base/TextFold.h"
#include "panel/Model.h"
#include "panel/views/Controls.h"
#include "panel/views/EmbeddedViews.h"
#include "platform/FileChooser.h"
#include "plugins/Plugins.h"

#include <QAction>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

// A region drawn on a filled rounded shape (the input box, the blocked box).
class FilledBox : public QWidget {
public:
    FilledBox(double radius, QWidget* parent)
        : QWidget(parent)
        , radius_(radius)
    {
    }

protected:
    // Fills the whole widget rectangle; child widgets are painted on top of it afterwards, so the
    // shape serves as their background.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(Theme::continuous(QRectF(rect()), radius_), Theme::soft());
    }

private:
    double radius_;
};

// Makes a button with an empty label, so the tooltip is the only wording that tells the user what
// it does.
PlainButton* symbolButton(const QString& symbol, const QString& help, QWidget* parent, double size = 15)
{
    auto* button = new PlainButton(parent);
    button->setLabel(QString(), symbol);
    button->setSymbolSize(size);
    button->setColours(Ink::primary(0.7), Ink::primary(0.7));
    button->setToolTip(plainToolTip(help));
    return button;
}

PlainButton* textButton(const QString& text, const Ink& colour, QWidget* parent)
{
    auto* button = new PlainButton(parent);
    button->setLabel(text);
    button->setFont(Theme::caption());
    button->setColours(colour);
    return button;
}

// Handing the owner to the layout's constructor installs it there, so the owner must not have a
// layout yet. Margins start at zero instead of the style's default; callers that want padding set
// it on the returned layout.
QHBoxLayout* row(QWidget* owner, int spacing)
{
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// Chooses between plain text and Markdown. The user's own lines stay plain, so asterisks they
// typed remain visible. Other lines are parsed only while their UTF-8 form fits markdownLimit: a
// text of exactly that many "ä" passes the cheap length test but takes two bytes per letter and
// fails the second.
StyledText ConversationView::render(const Line& line)
{
    if (line.text.isEmpty())
        return InlineMarkdown::plain(QStringLiteral("…"));
    if (line.me)
        return InlineMarkdown::plain(line.text);
    // Every character takes at least one byte: a longer text is not encoded to know.
    if (line.text.size() <= markdownLimit && line.text.toUtf8().size() <= markdownLimit) {
        // A text that does not parse falls through to the plain form below, so the line is still
        // shown in full.
        if (auto styled = InlineMarkdown::parse(line.text))
            return *styled;
    }
    return InlineMarkdown::plain(line.text);
}

// Composes the history entry from run mark, title and the start of the first line. With title "A"
// and no lines it gives "A · Neues Gespräch", and "● A · Neues Gespräch" during a run.
// refreshMenus compares these strings, so a started or finished run also renews the menu.
QString ConversationView::conversationTitle(const Conversation& conversation)
{
    const QString first = conversation.lines.isEmpty() ? QStringLiteral("Neues Gespräch")
                                                       : graphemePrefix(conversation.lines.first().text, 52);
    return (conversation.run ? QStringLiteral("● ") : QString()) + conversation.title + QStringLiteral(" · ") + first;
}

// Composes the session's menu entry; a session with a parent is marked by a leading arrow instead
// of being nested in a submenu.
QString ConversationView::sessionTitle(const Chat& session)
{
    return (session.parent ? QStringLiteral("↳ ") : QString()) + session.label() + QStringLiteral("  ·  ")
        + session.address + QStringLiteral(" · ") + session.state();
}

// Takes a reference to the model's conversation book, so the model must already have one, and both
// must outlive the page.
ConversationView::ConversationView(Model& model, QWidget* parent)
    : QWidget(parent)
    , m_(model)
    , book_(*model.conversations)
{
    setObjectName(QStringLiteral("ConversationView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(21, 6, 21, 13);
    column->setSpacing(10);
    // Creates the header row and confirmation_, so it has to run before either is added to the
    // column. The row is not kept in a member but found again by its object name; renaming it in
    // one place only would hand a null widget to the layout.
    buildHeader(this);
    column->addWidget(findChild<QWidget*>(QStringLiteral("headerRow")));
    column->addWidget(confirmation_);

    hint_ = new QWidget(this);
    hint_->setObjectName(QStringLiteral("hint"));
    auto* hintColumn = new QVBoxLayout(hint_);
    hintColumn->setContentsMargins(0, 0, 0, 0);
    hintColumn->addStretch(1);
    auto* hintText = new LineLabel(
        QStringLiteral("Wähle ein Profil für deinen ersten Chat."), Theme::font(13), Ink::secondary(), hint_);
    hintText->setAlignment(Qt::AlignCenter);
    hintColumn->addWidget(hintText);
    hintColumn->addStretch(1);
    // The hint and the selected part both stretch, but refresh shows exactly one of them, so the
    // visible one gets the free height.
    column->addWidget(hint_, 1);

    selectedPart_ = new QWidget(this);
    selectedPart_->setObjectName(QStringLiteral("selected"));
    buildSelected(selectedPart_);
    column->addWidget(selectedPart_, 1);

    // Connected and run last, because refresh uses the widgets of all the build methods without
    // checking for null.
    connect(&m_, &Model::updated, this, &ConversationView::refresh);
    refresh();
}

// Builds the header row and, as a separate child of the owner, the remove confirmation. The
// constructor places both in the column, which puts the confirmation below the row and not inside
// it. Both menus stay empty here; refreshMenus fills them.
void ConversationView::buildHeader(QWidget* owner)
{
    auto* header = new QWidget(owner);
    header->setObjectName(QStringLiteral("headerRow"));
    auto* layout = row(header, 12);

    profileButton_ = new PlainButton(header);
    profileButton_->setObjectName(QStringLiteral("profileMenu"));
    profileButton_->setFont(Theme::font(13));
    profileButton_->setColours(Ink::primary(), Ink::primary());
    profileButton_->setMaximumLabelWidth(225, Qt::ElideRight);
    profileButton_->setMaximumWidth(225);
    profileMenu_ = new QMenu(profileButton_);
    // The menu is opened by hand at the button's lower left corner. popup returns at once, so the
    // handler does not wait for a choice.
    connect(profileButton_, &QAbstractButton::clicked, this,
        [this] { profileMenu_->popup(profileButton_->mapToGlobal(QPoint(0, profileButton_->height()))); });
    layout->addWidget(profileButton_);
    layout->addStretch(1);

    rawSwitch_ = new PlainButton(header);
    rawSwitch_->setObjectName(QStringLiteral("rawSwitch"));
    rawSwitch_->setFont(Theme::font(12, QFont::Medium));
    rawSwitch_->setFill(Fill::capsule(Ink::soft()));
    rawSwitch_->setPadding(QMargins(10, 4, 10, 4));
    rawSwitch_->setColours(Ink::primary(), Ink::primary());
    // With this policy Qt builds the context menu from the widget's own actions. refreshHeader
    // reaches the copy action as the first of them, so another action must not be added before it.
    rawSwitch_->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* copyTerminal = new QAction(QStringLiteral("Terminalauszug kopieren"), rawSwitch_);
    copyTerminal->setObjectName(QStringLiteral("copyTerminal"));
    // The conversation is looked up when the action fires, since the selection may have changed
    // after the menu was built.
    connect(copyTerminal, &QAction::triggered, this, [this] {
        if (const Conversation* selected = book_.current())
            copyForAgentViews(m_, selected->terminal);
    });
    rawSwitch_->addAction(copyTerminal);
    // The raw view is a state of the page, not of the conversation: refresh turns it off again
    // when another conversation is selected.
    connect(rawSwitch_, &QAbstractButton::clicked, this, [this] {
        rawTerminal_ = !rawTerminal_;
        refresh();
    });
    layout->addWidget(rawSwitch_);

    historyButton_ = symbolButton(QStringLiteral("clock.arrow.circlepath"), QStringLiteral("Gespräche"), header);
    historyButton_->setObjectName(QStringLiteral("historyMenu"));
    historyMenu_ = new QMenu(historyButton_);
    connect(historyButton_, &QAbstractButton::clicked, this,
        [this] { historyMenu_->popup(historyButton_->mapToGlobal(QPoint(0, historyButton_->height()))); });
    layout->addWidget(historyButton_);

    newButton_ = symbolButton(QStringLiteral("square.and.pencil"), QStringLiteral("Neuer Chat"), header);
    newButton_->setObjectName(QStringLiteral("newConversation"));
    connect(newButton_, &QAbstractButton::clicked, this, &ConversationView::startNew);
    layout->addWidget(newButton_);

    removeButton_ = symbolButton(QStringLiteral("trash"), QStringLiteral("Gespräch aus Delvane entfernen"), header);
    removeButton_->setObjectName(QStringLiteral("removeConversation"));
    // The click only asks. Nothing leaves the book until the confirmation's own button is pressed.
    connect(removeButton_, &QAbstractButton::clicked, this, [this] {
        removing_ = true;
        refresh();
    });
    layout->addWidget(removeButton_);

    // The remove confirmation, in the page rather than a modal window: nothing
    // else waits while it shows.
    confirmation_ = new FilledBox(12, owner);
    confirmation_->setObjectName(QStringLiteral("removeConfirmation"));
    auto* box = new QVBoxLayout(confirmation_);
    box->setContentsMargins(12, 10, 12, 10);
    box->setSpacing(4);
    box->addWidget(new LineLabel(
        QStringLiteral("Gespräch aus Delvane entfernen?"), Theme::headline(), Ink::primary(), confirmation_));
    box->addWidget(new LineLabel(QStringLiteral("Daten im CLI-Profil und beim Anbieter bleiben erhalten."),
        Theme::caption(), Ink::secondary(), confirmation_));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = textButton(QStringLiteral("Abbrechen"), Ink::primary(), confirmation_);
    cancel->setObjectName(QStringLiteral("cancelRemove"));
    auto* remove = textButton(QStringLiteral("Entfernen"), Ink(QColor(0xff, 0x3b, 0x30)), confirmation_);
    remove->setObjectName(QStringLiteral("confirmRemove"));
    buttons->addWidget(cancel);
    buttons->addWidget(remove);
    box->addLayout(buttons);
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        removing_ = false;
        refresh();
    });
    // The flag is cleared before the conversation is forgotten, so a refresh during that call
    // would already find the confirmation closed.
    connect(remove, &QAbstractButton::clicked, this, [this] {
        removing_ = false;
        book_.forget();
        refresh();
    });
}

// Stacks the parts of an open conversation from top to bottom in the order they are added. Two
// pairs share a place: agentBar_ and cliBar_, and the blocked box and the input box.
// refreshSelected shows one of each pair. The column must be installed before buildInput runs,
// which appends to it.
void ConversationView::buildSelected(QWidget* owner)
{
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // The session bar of a terminal conversation.
    agentBar_ = new QWidget(owner);
    agentBar_->setObjectName(QStringLiteral("agentBar"));
    auto* agentRow = row(agentBar_, 6);
    // The controls of a live session are grouped in one widget, so a single call can swap them for
    // the notice that the session has ended.
    agentLive_ = new QWidget(agentBar_);
    auto* live = row(agentLive_, 6);
    live->addWidget(new SymbolView(QStringLiteral("terminal"), 10, Ink::accent(), agentLive_));
    agentState_ = new LineLabel(QString(), Theme::caption(), Ink::accent(), agentLive_);
    live->addWidget(agentState_);
    agentSubtitle_ = new LineLabel(QString(), Theme::caption(), Ink::secondary(), agentLive_);
    live->addWidget(agentSubtitle_, 1);
    auto* reread = textButton(QStringLiteral("Aktualisieren"), Ink::accent(), agentLive_);
    reread->setObjectName(QStringLiteral("readSession"));
    connect(reread, &QAbstractButton::clicked, this, [this] {
        const Conversation* selected = book_.current();
        if (!selected)
            return;
        // The session is searched for again at the click, as it may have ended since the bar was
        // drawn; then nothing happens.
        if (auto session = sessionOf(*selected))
            book_.read(*session, selected->id);
    });
    live->addWidget(reread);
    auto* focus = textButton(QStringLiteral("Quarn öffnen ↗"), Ink::accent(), agentLive_);
    focus->setObjectName(QStringLiteral("focusSession"));
    connect(focus, &QAbstractButton::clicked, this, [this] {
        if (const Conversation* selected = book_.current())
            if (auto session = sessionOf(*selected))
                m_.focusChat(*session);
    });
    live->addWidget(focus);
    agentRow->addWidget(agentLive_, 1);
    agentGone_ = new LineLabel(
        QStringLiteral("Diese Sitzung ist nicht mehr aktiv."), Theme::caption(), Ink::secondary(), agentBar_);
    agentRow->addWidget(agentGone_, 1);
    column->addWidget(agentBar_);

    // The model field of a CLI conversation.
    cliBar_ = new QWidget(owner);
    cliBar_->setObjectName(QStringLiteral("cliBar"));
    auto* cli = row(cliBar_, 6);
    cliSymbol_ = new SymbolView(QStringLiteral("terminal"), 10, Ink::secondary(), cliBar_);
    cli->addWidget(cliSymbol_);
    modelField_ = new QLineEdit(cliBar_);
    modelField_->setObjectName(QStringLiteral("modelField"));
    modelField_->setFrame(false);
    modelField_->setFont(Theme::caption());
    // Leaves out the focus ring macOS would draw around the field, which would stand out in this
    // frameless row.
    modelField_->setAttribute(Qt::WA_MacShowFocusRect, false);
    modelField_->setStyleSheet(QStringLiteral("background: transparent;"));
    // textEdited reports changes by the user but not setText. Therefore refreshSelected can write
    // the stored model into the field without triggering another store.
    connect(modelField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        const auto i = book_.index();
        if (!i)
            return;
        // The trimmed text is stored while the field keeps what was typed: " abc " in the field
        // becomes "abc" in the book. The write bypasses the book's methods, so the signal follows
        // by hand.
        book_.list[*i].model = trimSpacesAndTabs(text);
        Q_EMIT book_.changed();
    });
    cli->addWidget(modelField_, 1);
    mode_ = new LineLabel(QString(), Theme::caption(), Ink::secondary(), cliBar_);
    cli->addWidget(mode_);
    column->addWidget(cliBar_);

    feed_ = new ConversationFeed(m_, owner);
    column->addWidget(feed_, 1);

    detail_ = new LinesLabel(QString(), 3, Qt::ElideRight, owner);
    detail_->setObjectName(QStringLiteral("detail"));
    // Plain text is set explicitly because a QLabel otherwise guesses the format, and a message
    // containing tags could be shown as rich text.
    detail_->setTextFormat(Qt::PlainText);
    detail_->setFont(Theme::caption());
    detail_->setStyleSheet(Theme::css(Theme::secondary()));
    detail_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    column->addWidget(detail_);

    attachmentRow_ = new QWidget(owner);
    attachmentRow_->setObjectName(QStringLiteral("attachmentRow"));
    auto* attached = row(attachmentRow_, 6);
    attached->addWidget(new SymbolView(QStringLiteral("paperclip"), 10, Ink::primary(), attachmentRow_));
    attachmentName_ = new LineLabel(QString(), Theme::caption(), Ink::primary(), attachmentRow_);
    attached->addWidget(attachmentName_, 1);
    auto* detach = textButton(QStringLiteral("Entfernen"), Ink::accent(), attachmentRow_);
    detach->setObjectName(QStringLiteral("removeAttachment"));
    // The index is checked at the click: without a current conversation there is no attachment to
    // take away and no change to announce.
    connect(detach, &QAbstractButton::clicked, this, [this] {
        if (const auto i = book_.index()) {
            book_.list[*i].attachment.reset();
            Q_EMIT book_.changed();
        }
    });
    attached->addWidget(detach);
    column->addWidget(attachmentRow_);

    // Takes the place of input box and footer while a terminal session waits for an answer that
    // has to be given in the terminal itself.
    blocked_ = new FilledBox(15, owner);
    blocked_->setObjectName(QStringLiteral("blockedBox"));
    auto* blockedRow = row(blocked_, 8);
    blockedRow->setContentsMargins(12, 12, 12, 12);
    blockedRow->addWidget(new LineLabel(
        QStringLiteral("Diese Eingabe benötigt das Quarn-Terminal."), Theme::font(13), Ink::secondary(), blocked_));
    blockedRow->addStretch(1);
    auto* answer = textButton(QStringLiteral("In Quarn antworten ↗"), Ink::accent(), blocked_);
    answer->setObjectName(QStringLiteral("answerInQuarn"));
    answer->setFont(Theme::font(13));
    connect(answer, &QAbstractButton::clicked, this, [this] {
        if (const Conversation* selected = book_.current())
            if (auto session = sessionOf(*selected))
                m_.focusChat(*session);
    });
    blockedRow->addWidget(answer);
    column->addWidget(blocked_);

    buildInput(owner);
}

// Appends the input box and the footer to the owner's column. The cast is unchecked, so the owner
// must already carry a QVBoxLayout, as buildSelected arranges before it calls this.
void ConversationView::buildInput(QWidget* owner)
{
    auto* column = static_cast<QVBoxLayout*>(owner->layout());
    input_ = new FilledBox(19, owner);
    input_->setObjectName(QStringLiteral("inputBox"));
    auto* layout = row(input_, 12);
    layout->setContentsMargins(12, 12, 12, 12);

    attachButton_ = symbolButton(QStringLiteral("plus.circle"),
        QStringLiteral("Text oder PDF bis 16.000 Zeichen · PDF bis 10 Seiten · Bilder mit Codex"), input_, 17);
    attachButton_->setObjectName(QStringLiteral("attach"));
    connect(attachButton_, &QAbstractButton::clicked, this, &ConversationView::chooseFile);
    layout->addWidget(attachButton_, 0, Qt::AlignBottom);

    auto* editorBox = new QWidget(input_);
    // The height is fixed, so a long draft scrolls within the editor and does not push the feed
    // up.
    editorBox->setFixedHeight(57);
    editor_ = new QPlainTextEdit(editorBox);
    editor_->setObjectName(QStringLiteral("questionEditor"));
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->setFont(Theme::font(15));
    editor_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    editor_->viewport()->setAutoFillBackground(false);
    editor_->document()->setDocumentMargin(0);
    editor_->setContentsMargins(5, 0, 0, 0); // the text starts where the placeholder does
    // The filter is how the page learns that the editor gained or lost focus; see eventFilter.
    editor_->installEventFilter(this);
    placeholder_ = new QLabel(QStringLiteral("Frage eingeben …"), editorBox);
    placeholder_->setObjectName(QStringLiteral("placeholder"));
    placeholder_->setTextFormat(Qt::PlainText);
    placeholder_->setFont(Theme::font(15));
    placeholder_->setStyleSheet(Theme::css(Theme::secondary()));
    // The placeholder lies over the editor. Without this attribute it would catch clicks meant to
    // put the cursor there.
    placeholder_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* stack = new QGridLayout(editorBox);
    stack->setContentsMargins(0, 0, 0, 0);
    // Editor and placeholder share cell 0, 0, so they overlap; raise below keeps the placeholder
    // in front.
    stack->addWidget(editor_, 0, 0);
    stack->addWidget(placeholder_, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    placeholder_->setContentsMargins(5, 0, 0, 0);
    placeholder_->raise();
    // Stores what the user types. While refreshSelected writes the draft into the editor this
    // handler must stay out, or the text just read from the book would be sent back to it in the
    // middle of a refresh.
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
        if (writingDraft_)
            return;
        placeholder_->setVisible(editor_->toPlainText().isEmpty());
        book_.setDraft(editor_->toPlainText());
    });
    layout->addWidget(editorBox, 1, Qt::AlignBottom);

    // An empty place for the voice controls. Its layout is needed later, when refreshSelected adds
    // the controls through voiceHolder_->layout().
    voiceHolder_ = new QWidget(input_);
    auto* voiceRow = row(voiceHolder_, 0);
    (void)voiceRow;
    layout->addWidget(voiceHolder_, 0, Qt::AlignBottom);

    // Send and stop sit side by side in the layout, but refreshSelected shows only one at a time,
    // so they appear as one button that changes.
    sendButton_ = new PlainButton(input_);
    sendButton_->setObjectName(QStringLiteral("send"));
    sendButton_->setLabel(QString(), QStringLiteral("arrow.up.circle.fill"));
    sendButton_->setSymbolSize(22);
    sendButton_->setColours(Ink::accent(), Ink::accent());
    connect(sendButton_, &QAbstractButton::clicked, this, [this] { book_.send(m_); });
    layout->addWidget(sendButton_, 0, Qt::AlignBottom);
    stopButton_ = new PlainButton(input_);
    stopButton_->setObjectName(QStringLiteral("stop"));
    stopButton_->setLabel(QString(), QStringLiteral("stop.circle.fill"));
    stopButton_->setSymbolSize(22);
    stopButton_->setColours(Ink::primary(), Ink::primary());
    connect(stopButton_, &QAbstractButton::clicked, this, [this] { book_.stop(); });
    layout->addWidget(stopButton_, 0, Qt::AlignBottom);
    column->addWidget(input_);

    footer_ = new QWidget(owner);
    footer_->setObjectName(QStringLiteral("footer"));
    auto* foot = row(footer_, 6);
    foot->setContentsMargins(5, 0, 5, 0);
    destination_ = new LineLabel(QString(), Theme::caption(), Ink::secondary(), footer_);
    foot->addWidget(destination_, 1);
    progress_ = new QProgressBar(footer_);
    // Equal minimum and maximum of 0 make Qt show a busy indicator without a percentage, since the
    // length of a run is not known.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedSize(36, 6);
    foot->addWidget(progress_);
    foot->addWidget(new LineLabel(QStringLiteral("⌘ ↵   Senden"), Theme::caption(), Ink::secondary(), footer_));
    column->addWidget(footer_);
}

// Finds the live session by comparing keys and returns a copy. Nothing comes back in two cases:
// the conversation has no agentID, or its session is no longer among the model's chats. Callers
// that must tell these apart check agentID themselves.
std::optional<Chat> ConversationView::sessionOf(const Conversation& conversation) const
{
    if (!conversation.agentID)
        return std::nullopt;
    for (const Chat& chat : m_.chats())
        if (chat.key() == *conversation.agentID)
            return chat;
    return std::nullopt;
}

// Brings the page in line with the current conversation. It first compares selection and run state
// with the previous call, because only a change may move the focus; an ordinary update must not
// pull it away from another control.
void ConversationView::refresh()
{
    const Conversation* selected = book_.current();
    const std::optional<QUuid> id = selected ? std::optional(selected->id) : std::nullopt;
    // Three states, so that no selection differs from a selected conversation at rest.
    const RunState run = !selected ? RunState::none : selected->run ? RunState::running : RunState::idle;
    bool focus = false;
    // Another conversation, or none, starts in the chat view again and asks for the focus.
    if (id != lastSelected_) {
        lastSelected_ = id;
        rawTerminal_ = false;
        focus = true;
    }
    // A finished run, running to idle, returns the focus, because the editor was disabled during
    // the run and a disabled widget cannot keep it. A starting run, idle to running, asks for
    // nothing.
    if (run != lastRun_) {
        lastRun_ = run;
        focus = focus || run == RunState::idle;
    }

    refreshHeader(selected);
    refreshMenus(selected);
    hint_->setVisible(!selected);
    selectedPart_->setVisible(selected != nullptr);
    if (selected)
        refreshSelected(*selected, sessionOf(*selected));
    // Comes after the parts are updated: focusEditor needs the editor enabled and visible, and
    // refreshSelected has only just settled both.
    if (focus && selected) {
        typing_ = true;
        focusEditor();
    }
}

// Updates the header for a selection or for none. The pointer may be null, so each use of it is
// guarded; terminal is true only with a selection, which covers the block below.
void ConversationView::refreshHeader(const Conversation* selected)
{
    profileButton_->setLabel(
        selected ? selected->title : QStringLiteral("Profil wählen"), QStringLiteral("person.crop.circle"));
    const bool terminal = selected && selected->agentID;
    rawSwitch_->setVisible(terminal);
    if (terminal) {
        rawSwitch_->setLabel(rawTerminal_ ? QStringLiteral("Chat") : QStringLiteral("Terminal"),
            rawTerminal_ ? QStringLiteral("bubble.left") : QStringLiteral("terminal"));
        rawSwitch_->setToolTip(
            rawTerminal_ ? QStringLiteral("Zur Chatansicht") : QStringLiteral("Unveränderten Terminalauszug anzeigen"));
        // The first action is the copy entry from buildHeader; with an empty excerpt there is
        // nothing to copy.
        rawSwitch_->actions().first()->setEnabled(!selected->terminal.isEmpty());
    }
    // A conversation cannot be removed while it runs; the run has to end or be stopped first.
    removeButton_->setEnabled(selected && !selected->run);
    confirmation_->setVisible(removing_);
}

// Renews both menus, but only when their entries have changed. Each menu is described by a list of
// strings that is compared with the list of the last build. Without this, frequent updates would
// clear a menu while the user has it open.
void ConversationView::refreshMenus(const Conversation*)
{
    const QList<Record> profiles = m_.chatProfiles();
    const QList<Chat> sessions = m_.chats();
    QStringList items;
    // The line breaks keep the fields apart: id "ab" with info "c" would otherwise look the same
    // as id "a" with info "bc".
    for (const Record& profile : profiles)
        items << profile.id + QStringLiteral("\n") + profile.info + QStringLiteral("\n") + profile.title;
    for (const Chat& session : sessions)
        items << session.key() + QStringLiteral("\n") + sessionTitle(session);
    if (items != profileItems_) {
        profileItems_ = items;
        profileMenu_->clear();
        for (const Record& profile : profiles) {
            // In a menu text an ampersand marks a shortcut letter, so names pass through
            // withoutMnemonics before they are added.
            QAction* action = profileMenu_->addAction(withoutMnemonics(profile.title));
            // The action holds its own copy of the profile, since the local list is gone by the
            // time it is chosen.
            connect(action, &QAction::triggered, this, [this, profile] {
                book_.select(profile, false);
                typing_ = true;
                focusEditor();
            });
        }
        if (!sessions.isEmpty()) {
            profileMenu_->addSeparator();
            for (const Chat& session : sessions) {
                QAction* action = profileMenu_->addAction(withoutMnemonics(sessionTitle(session)));
                connect(action, &QAction::triggered, this, [this, session] { m_.openAgent(session); });
            }
        }
    }

    items.clear();
    // Walks from the end of the book's list to its start, as the building loop below does, so the
    // last conversation stands at the top. The id is part of the string because two conversations
    // may have equal titles.
    for (qsizetype i = book_.list.size() - 1; i >= 0; --i)
        items << book_.list[i].id.toString() + conversationTitle(book_.list[i]);
    if (items != historyItems_) {
        historyItems_ = items;
        historyMenu_->clear();
        for (qsizetype i = book_.list.size() - 1; i >= 0; --i) {
            const Conversation& conversation = book_.list[i];
            QAction* action = historyMenu_->addAction(withoutMnemonics(conversationTitle(conversation)));
            // The id is copied for the handler. A reference into the list could dangle once the
            // book adds or removes conversations.
            const QUuid id = conversation.id;
            connect(action, &QAction::triggered, this, [this, id] {
                // The selection is set before the agents are refreshed, so that the refresh
                // already works with the newly chosen conversation.
                book_.setSelected(id);
                book_.refreshAgents(m_.chats());
            });
        }
    }
}

// Fills the parts below the header for one conversation. The session is the result of sessionOf:
// empty for a CLI conversation, and also for a terminal conversation whose session has ended.
void ConversationView::refreshSelected(const Conversation& conversation, const std::optional<Chat>& session)
{
    const bool terminal = conversation.agentID.has_value();
    const bool running = conversation.run.has_value();
    // Needs a live session: once it has ended, the normal input box shows again even if it was
    // blocked before.
    const bool blocked = terminal && session && session->status == QLatin1String("blocked");

    agentBar_->setVisible(terminal);
    cliBar_->setVisible(!terminal);
    if (terminal) {
        agentLive_->setVisible(session.has_value());
        agentGone_->setVisible(!session);
        if (session) {
            agentState_->setText(session->state());
            agentSubtitle_->setText(session->subtitle());
        }
    } else {
        const bool ollama = conversation.provider == QLatin1String("ollama");
        cliSymbol_->setSymbol(ollama ? QStringLiteral("desktopcomputer") : QStringLiteral("terminal"));
        modelField_->setPlaceholderText(
            ollama ? QStringLiteral("Lokale Modell-ID eingeben") : QStringLiteral("Modell-ID · leer für Standard"));
        // What the user is typing keeps its spaces until they are trimmed on store.
        if (trimSpacesAndTabs(modelField_->text()) != conversation.model)
            modelField_->setText(conversation.model);
        // The model can be chosen only before the first line. After that the field shows it but
        // takes no input.
        modelField_->setEnabled(!running && conversation.lines.isEmpty());
        mode_->setText(conversation.provider == QLatin1String("codex") ? QStringLiteral("Codex-Thread · nur lesen")
                : ollama                                               ? QStringLiteral("Lokal · Verlaufsauszug")
                                                                       : QStringLiteral("CLI · Verlaufsauszug"));
    }

    // The page only passes on which view is wanted; the feed does the switching between chat and
    // raw terminal text.
    feed_->apply(conversation, rawTerminal_);

    detail_->setVisible(!conversation.detail.isEmpty());
    detail_->setText(conversation.detail);

    attachmentRow_->setVisible(conversation.attachment.has_value());
    if (conversation.attachment)
        attachmentName_->setText(QFileInfo(conversation.attachment->path()).fileName());
    // During a run the row stays visible but its remove button is disabled along with it.
    attachmentRow_->setEnabled(!running);

    blocked_->setVisible(blocked);
    input_->setVisible(!blocked);
    footer_->setVisible(!blocked);

    attachButton_->setVisible(!terminal);
    attachButton_->setEnabled(!running);
    // The editor is rewritten only when it differs from the draft, for instance after a change of
    // conversation. setPlainText drops the cursor position and the undo history, so doing it on
    // each refresh would disturb typing.
    if (editor_->toPlainText() != conversation.draft) {
        writingDraft_ = true;
        editor_->setPlainText(conversation.draft);
        editor_->moveCursor(QTextCursor::End);
        writingDraft_ = false;
    }
    // Set here as well, because the editor's own handler returns early while the draft is being
    // written.
    placeholder_->setVisible(conversation.draft.isEmpty());
    editor_->setEnabled(!running);

    // The voice controls belong to one conversation; another one gets its own.
    const QString voiceFor
        = plugins().enabled(QStringLiteral("voice")) ? conversation.id.toString(QUuid::WithoutBraces) : QString();
    // The identity property tells which conversation the controls were made for. A different id
    // removes them, and so does a disabled plugin, since voiceFor is then empty and matches no id.
    if (voice_ && voice_->property("identity").toString() != voiceFor) {
        delete voice_;
        voice_ = nullptr;
    }
    // If no controls are provided, voice_ stays null and the next refresh tries again.
    if (!voiceFor.isEmpty() && !voice_) {
        voice_ = EmbeddedViews::makeIfProvided(agents::voiceChatControls, m_, voiceFor, voiceHolder_);
        if (voice_) {
            voice_->setProperty("identity", voiceFor);
            voiceHolder_->layout()->addWidget(voice_);
        }
    }
    voiceHolder_->setVisible(voice_ != nullptr);

    // Only a running CLI conversation offers stop. A running terminal conversation keeps the send
    // button, disabled by the line that sets its state below.
    const bool stop = running && !terminal;
    sendButton_->setVisible(!stop);
    stopButton_->setVisible(stop);
    sendButton_->setEnabled(!conversation.draft.isEmpty() && !running);
    sendButton_->setToolTip(
        plainToolTip(QStringLiteral("An ") + conversation.title + QStringLiteral(" senden · ⌘ Return")));

    destination_->setText(terminal ? QStringLiteral("Direkt ans ausgewählte Terminal")
            : conversation.provider == QLatin1String("ollama")
            ? QStringLiteral("Lokaler Ollama-Dienst")
            : QStringLiteral("An ") + conversation.title + QStringLiteral(" · mögliche Anbieterkosten"));
    progress_->setVisible(running);
}

// Starts another conversation with the profile of the current one, rebuilt as a Record from the
// fields the conversation kept. With a terminal conversation or no selection there is no such
// profile to reuse, and the first of the model's profiles is taken.
void ConversationView::startNew()
{
    const Conversation* selected = book_.current();
    if (selected && !selected->agentID) {
        Record record;
        record.title = selected->title;
        record.id = selected->profile;
        record.info = selected->homePath;
        book_.select(record, true);
    } else {
        book_.select(m_.chatProfiles().first(), true);
    }
    // Called directly, so the page shows the new conversation when the method returns.
    refresh();
}

// Without a chosen path, as after a cancelled dialog, the present attachment stays as it is.
void ConversationView::chooseFile()
{
    if (auto path = fileChooser().chooseFile({ QStringLiteral("Datei anhängen"), false, window() }))
        book_.setFile(QUrl::fromLocalFile(*path));
}

// Gives the editor the focus only if it can take it now. isVisibleTo(this) notices when the input
// box is hidden inside the page, as with a blocked session; isVisible covers the page itself being
// hidden.
void ConversationView::focusEditor()
{
    if (editor_->isEnabled() && editor_->isVisibleTo(this) && isVisible())
        editor_->setFocus(Qt::OtherFocusReason);
}

// Keeps typing_ equal to the editor's actual focus. The event is only observed and goes on to the
// base class, so the editor still handles it.
bool ConversationView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == editor_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        typing_ = event->type() == QEvent::FocusIn;
    return QWidget::eventFilter(watched, event);
}

// A refresh on a hidden page cannot set the focus, because focusEditor declines there. The request
// is therefore made again when the page appears.
void ConversationView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    typing_ = true;
    focusEditor();
}
