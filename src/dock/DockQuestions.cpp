// Pending Quarn questions at the dock: laying the strips out for them, catching
// up on a layout that had to wait, and answering one.
#include "agents/AgentChats.h"
#include "agents/AgentPrefs.h"
#include "agents/QuarnQuestions.h"
#include "base/Queues.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/SlotKey.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "plugins/Plugins.h"

#include <QPointer>

#include <utility>

namespace {

const QString quarn = QStringLiteral("quarn");

// Jumps a strip's running widget animation to its end.
void settleMotion(ShelfStrip& strip)
{
    // The callback is taken out of the strip before anything runs, so neither cancelMotion nor the
    // callback itself finds it still set, and it runs at most once.
    std::function<void()> finish = std::exchange(strip.finishMotion, nullptr);
    strip.cancelMotion();
    if (finish)
        finish();
}

// Gives the first chat the question matches. None means the session is no longer listed, and the
// callers then leave the question pending.
std::optional<Chat> listed(const QList<Chat>& chats, const QuarnQuestion& question)
{
    for (const Chat& chat : chats)
        if (question.matches(chat))
            return chat;
    return std::nullopt;
}

// Drops an answered question; the last one gone, the strips lose its slot.
void drop(ShelfController& c, const QuarnQuestion& question)
{
    c.questions->remove(question);
    if (c.questions->items->isEmpty())
        c.updateQuestionLayout();
}

// Opens the question's session on the panel's conversation page, at the tile.
void openInPanel(ShelfController* controller, ShelfStrip* on, const QuarnQuestion question, const QString key)
{
    // A question reaches drop only after its chat was found, so each early return before that
    // keeps it pending.
    if (!controller || !on || !controller->model)
        return;
    ShelfController& c = *controller;
    // Held weakly because drop may lay the strips out again, which can run stored callbacks; the
    // pointer is tested once more afterwards.
    QPointer<ShelfStrip> strip(on);
    if (!plugins().enabled(quarn))
        return;
    const std::optional<Chat> chat = listed(c.model->chats(), question);
    if (!chat)
        return;
    drop(c, question);
    if (!strip)
        return;
    settleMotion(*strip);
    c.widgetStrip = strip;
    // Dropping the last question can take the slot away. Without a key, position() asks the strip
    // for its anchor rectangle with no slot named.
    c.widgetKey = strip->slots.contains(key) ? std::optional<QString>(key) : std::nullopt;
    AgentChats::openAgent(*c.model, *chat);
    appShell().show();
}

} // namespace

void ShelfController::updateQuestionLayout()
{
    if (!active)
        return;
    // Typing, an open stack or preview, a drag or a busy strip on any screen postpones the layout
    // for all strips, not just for the one concerned.
    bool held = inputStrip || stack || preview;
    for (const ShelfStrip* strip : std::as_const(strips))
        if (strip && (strip->dragActive || strip->busy))
            held = true;
    if (held) {
        questionLayoutPending = true;
        return;
    }
    questionLayoutPending = false;
    const bool pending = !questions->items->isEmpty();
    // The loop walks a copy of the list, so callbacks run by settleMotion or a rebuild can't
    // disturb the iteration.
    const QList<ShelfStrip*> on = strips;
    for (ShelfStrip* strip : on) {
        if (!strip)
            continue;
        settleMotion(*strip);
        // A strip is rebuilt when it carries the added slot, which may have to go, or when a
        // question waits and it has no Quarn slot. Otherwise the slots stay and only the widgets
        // are laid out.
        if (strip->extraQuarnSlot || (pending && !strip->quarnSlot()))
            strip->populate();
        else
            strip->animateWidgets(false);
    }
    Q_EMIT changed();
}

void ShelfController::finishQuestionLayout()
{
    if (!questionLayoutPending)
        return;
    // The flag is tested again inside, so several queued calls lead to one layout. If something
    // still holds it, updateQuestionLayout sets the flag anew.
    QPointer<ShelfController> self(this);
    onMain([self] {
        if (self && self->questionLayoutPending)
            self->updateQuestionLayout();
    });
}

void ShelfController::answer(QuarnQuestion question, ShelfStrip* strip, QString key)
{
    // Only the question now in front can be answered; a click that arrives for an earlier one does
    // nothing.
    const std::optional<QuarnQuestion> current = questions->current();
    if (!current || current->id != question.id)
        return;
    if (!plugins().enabled(quarn) || !model)
        return;
    if (!listed(model->chats(), question))
        return;
    // These three are what makes updateQuestionLayout wait, so they are closed before drop may ask
    // for a layout.
    closeStack();
    closePreview();
    endSearch();
    QPointer<ShelfController> self(this);
    QPointer<ShelfStrip> weak(strip);
    if (!AgentPrefs::quarnReplyExternal.value()) {
        openInPanel(this, strip, question, key);
        return;
    }
    // In Quarn itself: the session as Quarn lists it now, brought forward there;
    // whatever fails opens the panel instead.
    background([self, weak, question, key] {
        bool focused = false;
        try {
            // An unlisted session leaves focused false just as an exception does, and both lead to
            // the panel.
            if (const std::optional<Chat> chat = listed(Chat::parse(Chat::pluginChatData()), question)) {
                chat->focus();
                focused = true;
            }
        } catch (const std::exception&) {
            focused = false;
        }
        // Questions, strips and model are touched only back here, where the controller may be gone
        // by now.
        onMain([self, weak, question, key, focused] {
            if (!self)
                return;
            if (focused)
                drop(*self, question);
            else
                openInPanel(self, weak, question, key);
        });
    });
}

void ShelfStrip::addQuarnSlot(QMap<QString, QList<ShortcutTool>>& toolsOf)
{
    if (!controller || !controller->questions || controller->questions->items->isEmpty())
        return;
    const QString key = SlotKey::tool(quarn);
    if (slots.contains(key))
        return;
    // A tool held by a slot counts as well, but only if that slot is on this strip.
    for (auto it = toolsOf.cbegin(); it != toolsOf.cend(); ++it)
        if (slots.contains(it.key()))
            for (const ShortcutTool& tool : it.value())
                if (tool.id == quarn)
                    return;
    const QString bundle = AgentPrefs::quarnBundleID.value();
    for (const ShelfItem& item : std::as_const(controller->items)) {
        const std::optional<RunningApp> app = item.running();
        const bool quarnApp = (app && app->bundleId == bundle) || item.path().endsWith(QLatin1String("/Quarn.app"))
            || item.path().endsWith(QLatin1String("/") + bundle);
        if (quarnApp && slots.contains(item.path()))
            return;
    }
    const std::optional<ShortcutTool> tool = ShelfController::tool(quarn);
    if (!tool)
        return;
    // Steps back over the utilities at the end: with two ordinary slots followed by two utilities,
    // the index goes from 4 to 2. If all slots are utilities it ends at 0.
    qsizetype at = slots.size();
    while (at > 0 && DockUtility::isUtility(slots.at(at - 1)))
        --at;
    slots.insert(at, key);
    toolsOf.insert(key, { *tool });
    extraQuarnSlot = true;
}
