// The page of one Slack conversation or thread.
#include "base/Queues.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/views/Controls.h"
#include "panel/views/Theme.h"
#include "slack/SlackAPI.h"
#include "slack/SlackInbox.h"
#include "slack/SlackTimeline.h"
#include "slack/SlackViews.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Shows one Slack conversation or thread and lets the user write in it. SlackRoomView picks the
// page: whenever the inbox changes it compares the open thread with the one shown and, if they
// differ, builds a new SlackConversation. That page holds no messages itself; it draws everything
// from its shared SlackTimeline, and buttons and composer act on the timeline or the inbox, whose
// change signals lead back to render. SlackHistoryAccess takes the place of the message list while
// the right to read the history is missing.
ProminentButton* borderedButton(const QString& text, QWidget* parent)
{
    auto* button = new ProminentButton(text, parent);
    button->setBordered(true);
    return button;
}

// Without a client, or while the client lists no scopes, the right is assumed to be there; only a
// known list lacking chat:write says no.
bool mayWrite(const SlackInbox& box)
{
    return !box.api || box.api->scopes.isEmpty() || box.api->scopes.contains(QStringLiteral("chat:write"));
}

} // namespace

// --- SlackHistoryAccess ---

SlackHistoryAccess::SlackHistoryAccess(
    Model& model, SlackInbox& box, std::shared_ptr<SlackTimeline> line, QWidget* parent)
    : QWidget(parent)
    , model_(&model)
    , box_(&box)
    , line_(std::move(line))
{
    auto* outer = new QHBoxLayout(this);
    auto* inner = new QWidget(this);
    inner->setMaximumWidth(480);
    outer->addStretch(1);
    outer->addWidget(inner, 0, Qt::AlignVCenter);
    outer->addStretch(1);
    auto* column = new QVBoxLayout(inner);
    column->setSpacing(10);
    column->setAlignment(Qt::AlignHCenter);

    auto* symbol = new SymbolView(QStringLiteral("lock.bubble"), 28, Ink::accent(), inner);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    // Adds the label to the column and hands it back, so the status label below can be kept in a
    // member.
    auto centred = [&](QLabel* label) {
        label->setAlignment(Qt::AlignHCenter);
        label->setWordWrap(true);
        column->addWidget(label);
        return label;
    };
    centred(slackLabel(
        QStringLiteral("Slack hat den Verlauf nicht freigegeben"), Theme::headline(), Theme::primary(), inner));
    centred(slackLabel(QStringLiteral("Unter „OAuth & Permissions“ → „User Token Scopes“ fehlt"), Theme::font(13),
        Theme::secondary(), inner));
    auto* capsule = new Plate(Fill::capsule(Ink::soft()), inner);
    auto* capsuleRow = new QHBoxLayout(capsule);
    capsuleRow->setContentsMargins(12, 5, 12, 5);
    // The missing right depends on the kind of room, so its name is put together from the room's
    // scope and can be selected for copying.
    auto* scope
        = slackLabel(line_->room.scope() + QStringLiteral(":history"), Theme::monospace(13), Theme::primary(), capsule);
    QFont bold = scope->font();
    bold.setBold(true);
    scope->setFont(bold);
    scope->setObjectName(QStringLiteral("missingRight"));
    scope->setTextInteractionFlags(Qt::TextSelectableByMouse);
    capsuleRow->addWidget(scope);
    column->addWidget(capsule, 0, Qt::AlignHCenter);
    centred(slackLabel(QStringLiteral("Recht ergänzen, die App im Workspace neu installieren und den aktuellen User "
                                      "OAuth Token in Delvane speichern."),
        Theme::font(13), Theme::secondary(), inner));

    auto* buttons = new QHBoxLayout;
    auto* apps = borderedButton(QStringLiteral("Slack-Apps öffnen ↗"), inner);
    auto* token = borderedButton(QStringLiteral("Token ändern"), inner);
    checkButton = borderedButton(QStringLiteral("Erneut prüfen"), inner);
    buttons->addStretch(1);
    for (QWidget* button :
        { static_cast<QWidget*>(apps), static_cast<QWidget*>(token), static_cast<QWidget*>(checkButton.data()) })
        buttons->addWidget(button);
    buttons->addStretch(1);
    column->addLayout(buttons);
    statusLabel = centred(slackLabel(QString(), Theme::caption(), Theme::secondary(), inner));

    connect(apps, &QAbstractButton::clicked, this, [] { openSlackApps(); });
    connect(token, &QAbstractButton::clicked, this, [this] {
        if (model_)
            model_->go(slackSetupRoute);
    });
    connect(checkButton, &QAbstractButton::clicked, this, &SlackHistoryAccess::recheck);
    render();
}

// The button and the status line follow from `checking` and `status` alone; whoever changes either
// must call this afterwards.
void SlackHistoryAccess::render()
{
    checkButton->setText(checking ? QStringLiteral("Prüfe …") : QStringLiteral("Erneut prüfen"));
    checkButton->setEnabled(!checking);
    statusLabel->setText(status);
    statusLabel->setVisible(!status.isEmpty());
}

// Asks Slack again in two steps: auth.test first, then a fetch of the history if the scopes don't
// already rule it out. `checking` stays set across both answers and blocks a second run.
void SlackHistoryAccess::recheck()
{
    if (checking || !box_ || !box_->api)
        return;
    checking = true;
    render();
    // The client of this moment is kept to tell, when the answer comes, whether the inbox still
    // uses it.
    const std::shared_ptr<SlackAPI> client = box_->api;
    // The answer may arrive after this widget is gone; the guarded pointer is then null and the
    // callback returns at once.
    QPointer<SlackHistoryAccess> self(this);
    client->call(QStringLiteral("auth.test"), {}, std::make_shared<SlackTask>(), [self, client](SlackAnswer answer) {
        if (!self || !self->box_)
            return;
        SlackInbox& box = *self->box_;
        // Ends the check early. Without a text the status line stays as it was.
        auto stop = [&](std::optional<QString> text) {
            if (text)
                self->status = *text;
            self->checking = false;
            self->render();
        };
        if (!answer)
            return stop(answer.error.description());
        // The client was replaced during the check, so this answer says nothing about the current
        // one.
        if (box.api != client)
            return stop(std::nullopt);
        box.announce();
        appShell().updateToolBadges();
        if (self->model_)
            self->model_->announce();
        const QString right = self->line_->room.scope() + QStringLiteral(":history");
        // An empty scope list proves nothing; in that case the fetch below has to show whether the
        // history is open.
        if (!client->scopes.isEmpty() && !client->scopes.contains(right))
            return stop(QStringLiteral("Der gespeicherte Token hat dieses Recht noch nicht."));
        // Held locally so that the timeline lives through the call even if this widget is deleted
        // meanwhile.
        std::shared_ptr<SlackTimeline> line = self->line_;
        // Inbox and widget are guarded separately: the inbox goes back to watching even when the
        // page has been closed.
        QPointer<SlackInbox> inbox(&box);
        line->fetch(box, false, false, nullptr, [self, inbox] {
            if (inbox)
                inbox->watch();
            if (self) {
                self->checking = false;
                self->render();
            }
        });
    });
}

// --- SlackConversation ---

QString SlackConversation::kindText(const SlackRoom& room)
{
    if (room.direct())
        return QStringLiteral("Direktnachricht");
    if (room.is_private.value_or(false))
        return QStringLiteral("Privater Channel");
    return QStringLiteral("Channel");
}

SlackConversation::SlackConversation(
    Model& model, SlackInbox& box, std::shared_ptr<SlackTimeline> timeline, QWidget* parent)
    : QWidget(parent)
    , line(std::move(timeline))
    , model_(&model)
    , box_(&box)
{
    // A timeline with a parent message is a thread. It gets a close button, its own wording and no
    // reply buttons on its bubbles.
    const bool thread = line->parent.has_value();
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(18, 10, 18, 10);
    page->setSpacing(5);

    // Header.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(5, 0, 5, 0);
    header->setSpacing(8);
    if (thread) {
        closeThread = new PlainButton(this);
        closeThread->setObjectName(QStringLiteral("closeThread"));
        closeThread->setLabel(QStringLiteral("Thread schließen"), QStringLiteral("chevron.left"));
        closeThread->setColours(Ink::accent());
        closeThread->setFont(Theme::font(12));
        connect(closeThread, &QAbstractButton::clicked, this, &SlackConversation::leaveThread);
        header->addWidget(closeThread);
    } else {
        auto* label = new PlainButton(this);
        label->setLabel(kindText(line->room), line->room.icon());
        label->setColours(Ink::secondary());
        label->setFont(Theme::font(12));
        // Only the look of a button is wanted here, symbol and text; clicks pass through it.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        header->addWidget(label);
        kind = slackLabel(kindText(line->room), Theme::font(12), Theme::secondary(), this);
        kind->hide();
    }
    header->addStretch(1);
    older = new PlainButton(this);
    older->setObjectName(QStringLiteral("older"));
    older->setLabel(thread ? QStringLiteral("Weitere Antworten") : QStringLiteral("Ältere Nachrichten"),
        thread ? QStringLiteral("arrow.down.circle") : QStringLiteral("arrow.up.circle"));
    older->setColours(Ink::accent());
    older->setFont(Theme::font(12));
    header->addWidget(older);
    progress = slackLabel(QStringLiteral("Lädt …"), Theme::caption(), Theme::secondary(), this);
    progress->setObjectName(QStringLiteral("progress"));
    header->addWidget(progress);
    reload = slackReloadButton(QStringLiteral("Verlauf aktualisieren"), this);
    header->addWidget(reload);
    page->addLayout(header);

    // Content: the messages, or the hint about the missing right.
    scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("messages"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The column takes the width of the viewport, which lets long messages wrap instead of running
    // out to the side.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    column_ = new QWidget;
    column_->setAutoFillBackground(false);
    list_ = new QVBoxLayout(column_);
    list_->setContentsMargins(5, 8, 5, 8);
    list_->setSpacing(6);
    empty = slackLabel(QStringLiteral("Noch keine Nachrichten"), Theme::font(13), Theme::secondary(), column_);
    empty->setContentsMargins(8, 8, 8, 8);
    // The empty line sits at index 0 and the stretch at the end; renderMessages counts on this and
    // inserts bubbles from index 1.
    list_->addWidget(empty);
    list_->addStretch(1);
    scroll->setWidget(column_);
    page->addWidget(scroll, 1);
    // Shares the place of the message list; render shows one of the two at a time.
    history = new SlackHistoryAccess(model, box, line, this);
    page->addWidget(history, 1);

    // Status line.
    statusRow = new QWidget(this);
    auto* status = new QHBoxLayout(statusRow);
    status->setContentsMargins(0, 0, 0, 0);
    statusText = slackLabel(QString(), Theme::caption(), Theme::secondary(), statusRow);
    statusText->setObjectName(QStringLiteral("statusText"));
    statusText->setWordWrap(true);
    status->addWidget(statusText, 1);
    auto* check = new PlainButton(statusRow);
    check->setLabel(QStringLiteral("Verbindung prüfen"));
    check->setFont(Theme::caption());
    check->setColours(Ink::accent());
    status->addWidget(check);
    page->addWidget(statusRow);
    connect(check, &QAbstractButton::clicked, this, [this] {
        if (model_)
            model_->go(slackSetupRoute);
    });

    // Composer.
    auto* plate = new Plate(Fill::rounded(15, Ink::soft()), this);
    auto* composerRow = new QHBoxLayout(plate);
    composerRow->setContentsMargins(14, 8, 9, 8);
    composerRow->setSpacing(8);
    composer = new QPlainTextEdit(plate);
    composer->setObjectName(QStringLiteral("composer"));
    composer->setFrameShape(QFrame::NoFrame);
    composer->setFont(Theme::font(14));
    composer->setPlaceholderText(
        thread ? QStringLiteral("Im Thread antworten") : QStringLiteral("Nachricht an ") + box.label(line->room));
    composer->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    composer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    composer->viewport()->setAutoFillBackground(false);
    composer->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    // The draft belongs to the timeline, not to the text field. It is filled in before textChanged
    // is connected, so this writes nothing back.
    composer->setPlainText(line->draft());
    composerRow->addWidget(composer, 1, Qt::AlignBottom);
    sendButton = new PlainButton(plate);
    sendButton->setObjectName(QStringLiteral("send"));
    sendButton->setLabel(QString(), QStringLiteral("arrow.up.circle.fill"));
    sendButton->setSymbolSize(27);
    sendButton->setColours(Ink::accent());
    sendButton->setAccessibleName(QStringLiteral("Senden"));
    sendButton->setToolTip(plainToolTip(QStringLiteral("Senden · ⌘↵")));
    composerRow->addWidget(sendButton, 0, Qt::AlignBottom);
    page->addWidget(plate);

    // The first flag asks for the older page; the reload button passes false for the newest one.
    connect(older, &QAbstractButton::clicked, this, [this] {
        if (box_)
            line->fetch(*box_, true, false);
    });
    connect(reload, &QAbstractButton::clicked, this, [this] {
        if (box_)
            line->fetch(*box_, false, false);
    });
    connect(sendButton, &QAbstractButton::clicked, this, [this] {
        if (box_)
            line->send(*box_);
    });
    // Draft and field update each other, here and in render. Both sides write only when the texts
    // differ, which keeps them from calling each other without end.
    connect(composer, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = composer->toPlainText();
        if (text != line->draft())
            line->draft = text;
        sizeComposer();
    });
    // The scroll range grows only once new bubbles have been laid out, so a pending target is
    // applied again when their height is known.
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        if (pendingScroll_)
            scrollTo(pendingScroll_->first, pendingScroll_->second);
    });
    // The timeline reports messages, errors and sending, the inbox names and scopes; render reads
    // both, so either signal may call it.
    connect(line.get(), &SlackTimeline::changed, this, &SlackConversation::render);
    connect(&box, &SlackInbox::changed, this, &SlackConversation::render);

    sizeComposer();
    render();

    // On screen: this timeline is the active one, the composer takes the keyboard
    // and the newest page is loaded.
    box.active = line;
    // Focus waits for the next turn of the event loop, since SlackRoomView adds this page to its
    // layout only after the constructor returns.
    QPointer<QPlainTextEdit> field = composer;
    QTimer::singleShot(0, this, [field] {
        if (field && field->window())
            field->setFocus();
    });
    // Comes last, when every widget that render touches exists and the signals are connected.
    line->fetch(box, false, false);
}

// Only clears the open thread. The page is not replaced here but by SlackRoomView::render, which
// notices the difference.
void SlackConversation::leaveThread()
{
    if (box_)
        box_->threadID.edit([](std::optional<QString>& open) { open.reset(); });
}

SlackConversation::~SlackConversation()
{
    // When one page replaces another, the new one has already made itself active before the old
    // one is destroyed. Clearing without this comparison would switch off the new page.
    if (box_ && box_->active == line)
        box_->active = nullptr;
}

// Follows the timeline's order rather than the map's, and leaves out messages without a living
// bubble.
QList<QPointer<SlackBubble>> SlackConversation::bubbles() const
{
    QList<QPointer<SlackBubble>> list;
    for (const SlackMessage& message : line->messages()) {
        const auto found = shown_.find(message.ts);
        if (found != shown_.end() && found->second)
            list.append(found->second);
    }
    return list;
}

// Fits the composer to its text, counting lines as wrapped on screen.
void SlackConversation::sizeComposer()
{
    const QFontMetrics metrics(composer->font());
    int lines = 0;
    // A paragraph not laid out yet reports no lines and counts as one.
    for (QTextBlock block = composer->document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    // Two paragraphs wrapped to 2 and 1 lines give a height of 3; a text of 7 lines stays at 4 and
    // scrolls.
    lines = std::clamp(lines, 1, 4);
    const int margins = int(composer->document()->documentMargin() * 2) + 12;
    composer->setFixedHeight(lines * metrics.lineSpacing() + margins);
}

// Does nothing when the message has no bubble. Without `centre` it goes to the very end, whatever
// the message's own position.
void SlackConversation::scrollTo(const QString& ts, bool centre)
{
    const auto found = shown_.find(ts);
    if (found == shown_.end() || !found->second)
        return;
    QScrollBar* bar = scroll->verticalScrollBar();
    const QWidget* bubble = found->second;
    // A bubble at 900 with height 60 in a viewport of 400 gives 900 + 30 - 200 = 730, which puts
    // its middle in the middle of the view. The scroll bar itself limits values outside its range.
    if (centre)
        bar->setValue(bubble->y() + bubble->height() / 2 - scroll->viewport()->height() / 2);
    else
        bar->setValue(bar->maximum());
}

// Matches bubbles to messages by time stamp, which must be unique within the timeline. Existing
// bubbles are reused, new messages get one, and the rest are deleted.
void SlackConversation::renderMessages()
{
    const QList<SlackMessage>& messages = line->messages();
    const bool thread = line->parent.has_value();
    std::map<QString, QPointer<SlackBubble>> kept;
    for (const SlackMessage& message : messages) {
        auto found = shown_.find(message.ts);
        if (found != shown_.end() && found->second) {
            kept[message.ts] = found->second;
            // Taken out of the old map, so that what remains there after the loop is exactly the
            // bubbles whose messages have gone.
            shown_.erase(found);
            continue;
        }
        // Stays empty inside a thread, from which no further thread can be opened.
        std::function<void()> reply;
        if (!thread) {
            QPointer<SlackInbox> box = box_;
            // Holds a guarded inbox and its own copy of the time stamp, as the click may come long
            // after this pass.
            reply = [box, ts = message.ts] {
                if (box)
                    box->threadID = ts;
            };
        }
        kept[message.ts] = new SlackBubble(*box_, message, std::move(reply), column_);
    }
    for (auto& [ts, bubble] : shown_)
        delete bubble.data();
    shown_ = std::move(kept);
    // The list again in the timeline's order, after the empty line and before the stretch.
    for (const SlackMessage& message : messages)
        list_->removeWidget(shown_[message.ts]);
    int at = 1;
    for (const SlackMessage& message : messages)
        list_->insertWidget(at++, shown_[message.ts]);

    const QString first = messages.isEmpty() ? QString() : messages.first().ts;
    const QString last = messages.isEmpty() ? QString() : messages.last().ts;
    if (!thread) {
        // Decides where to scroll in a conversation. If the first message goes from 10 to 5, older
        // ones were added above, and 10 is centred to keep the reader's place. If only the last
        // goes from 20 to 21, the view moves to the end. On the first filled page `first_` is
        // still empty, so it opens at the end too.
        if (!first_.isEmpty() && !first.isEmpty() && first != first_ && shown_.count(first_))
            pendingScroll_ = std::pair { first_, true };
        else if (!last.isEmpty() && last != last_)
            pendingScroll_ = std::pair { last, false };
        if (pendingScroll_) {
            // The new bubbles have no final size yet; the scroll waits one turn and has the column
            // adjust itself first.
            QPointer<SlackConversation> self(this);
            QTimer::singleShot(0, this, [self] {
                if (self && self->pendingScroll_) {
                    self->column_->adjustSize();
                    self->scrollTo(self->pendingScroll_->first, self->pendingScroll_->second);
                }
            });
        }
    }
    // Remembered only now, because the comparison above needs the ends of the previous pass.
    first_ = first;
    last_ = last;
}

// Brings the whole page in line with timeline and inbox. It may run at any time and as often as
// signals arrive.
void SlackConversation::render()
{
    if (!box_)
        return;
    const SlackInbox& box = *box_;
    const bool needsHistory = line->needsHistory();
    older->setVisible(line->hasMore() && !needsHistory);
    older->setEnabled(!line->busy());
    progress->setVisible(line->busy());
    scroll->setVisible(!needsHistory);
    history->setVisible(needsHistory);
    renderMessages();
    // The hint claims that there is nothing to show, so it waits until loading is over and no
    // problem is reported.
    empty->setVisible(line->messages().isEmpty() && !line->busy() && line->problem().isEmpty());

    const bool writeMissing = !mayWrite(box);
    // With the history right missing, SlackHistoryAccess already explains the problem, so it alone
    // doesn't open the status line.
    const bool problem = !needsHistory && !line->problem().isEmpty();
    statusRow->setVisible(problem || !line->sendError().isEmpty() || writeMissing);
    // One line for three cases, the most pressing first: a failed send, then a loading problem,
    // then the missing write right.
    statusText->setText(!line->sendError().isEmpty() ? line->sendError()
            : !line->problem().isEmpty()             ? line->problem()
                                                     : QStringLiteral("Zum Senden fehlt chat:write"));

    // setPlainText resets the cursor and the undo history, so it must not run while the user's
    // typing already matches the draft.
    if (composer->toPlainText() != line->draft())
        composer->setPlainText(line->draft());
    // Locked during sending, so the text can't be changed under way.
    composer->setEnabled(!line->sending());
    sendButton->setEnabled(
        !line->sending() && !line->draft().trimmed().isEmpty() && box.api != nullptr && mayWrite(box));
}

// --- SlackRoomView ---

SlackRoomView::SlackRoomView(Model& model, SlackInbox& box, const QString& room, QWidget* parent)
    : QWidget(parent)
    , model_(&model)
    , box_(&box)
    , room_(room)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&box, &SlackInbox::changed, this, &SlackRoomView::render);
    // The first page is built here, without waiting for a signal.
    render();
}

// Runs on every inbox change but rebuilds only when another thread is opened or the thread is
// closed; otherwise the page keeps its scroll position and focus.
void SlackRoomView::render()
{
    if (!box_ || !model_)
        return;
    const std::optional<QString> thread = box_->threadID();
    // Two levels of optional: the outer one is empty before the first page, the inner one means
    // the conversation itself rather than a thread.
    if (shownThread_ && *shownThread_ == thread)
        return;
    const SlackRoom* found = nullptr;
    for (const SlackRoom& candidate : box_->rooms)
        if (candidate.id == room_)
            found = &candidate;
    // `shownThread_` is still untouched here, so a room that joins the list later is picked up at
    // the next change.
    if (!found)
        return;
    // Set before the new page is built, so that a change signalled during its construction stops
    // at the comparison above instead of building a second page.
    shownThread_ = thread;
    // The old page may be the sender of this change (a bubble's reply button).
    if (conversation) {
        // Hidden and out of the layout at once, since the actual deletion waits for the event
        // loop.
        conversation->hide();
        layout()->removeWidget(conversation);
        conversation->deleteLater();
    }
    conversation = new SlackConversation(*model_, *box_, box_->timeline(*found, thread), this);
    layout()->addWidget(conversation);
}
