#include "panel/Model.h"

#include "agents/ConversationBook.h"
#include "agents/QuarnUpdates.h"
#include "dock/ShelfController.h"
#include "mail/CalendarStore.h"
#include "mail/MailInbox.h"
#include "plugins/Plugins.h"
#include "panel/AppShell.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "slack/SlackConnection.h"
#include "tools/QuickTools.h"
#include "voice/VoiceController.h"

void Model::reloadPlugins(std::optional<QString> id, bool on)
{
    if (switchPlugin)
        switchPlugin(id, on);
    else if (id)
        plugins().toggle(*id, on);
    else
        plugins().reload();

    features->reconcile();

    // Each test below takes the registry's lock for its one look-up only; no
    // feature is called while it is held.
    if (!plugins().enabled(QStringLiteral("quarn")))
        conversations->detachAgents();

    if (activeTool && !plugins().commandFor(*activeTool))
        reset(QString(), true, std::nullopt);

    ShelfController* shelf = appShell().shelf();
    if (shelf) {
        shelf->syncPlugin();
        if (shelf->active) {
            shelf->closeStack();
            for (ShelfStrip* strip : shelf->strips)
                strip->populate();
        }
    }

    if (!id || *id == QStringLiteral("quarn"))
        quarnStream->configure();

    if (!plugins().enabled(QStringLiteral("email")))
        mail->clear();

    if (!plugins().enabled(QStringLiteral("slack"))) {
        slack->clearSession();
        if (Plugins::provider(route()) == QStringLiteral("slack"))
            reset(QString(), true, std::nullopt);
        slackStatus = QString();
    }

    if (!plugins().enabled(QStringLiteral("quarn"))) {
        if (shelf) {
            const bool hadQuestions = !shelf->questions->items.isEmpty();
            shelf->questions->reset();
            if (hadQuestions)
                shelf->updateQuestionLayout();
        }
        chats = {};
        loadedChats = false;
        quarnError.clear();
        if (!id)
            refreshCalendar(false, false);
    } else {
        if (!id || *id == QStringLiteral("quarn"))
            updateChats();
        if (!id)
            refreshCalendar(false, false);
    }

    announce();
}

void Model::installRefreshHooks()
{
    quarnStream->configure();

    // A burst of calendar changes causes one local refresh, a second after the last.
    QPointer<Model> self(this);
    connect(events.get(), &CalendarStore::changed, this, [self] {
        if (!self || !pref().boolean(QStringLiteral("calendar")))
            return;
        self->eventChange.cancel();
        self->eventChange = appClock().after(1.0, self, [self] {
            if (self)
                self->refreshCalendar(false, true);
        });
    });

    refreshTimer_ = appClock().every(
        120, this,
        [self] {
            if (self && appShell().panelVisible() && !self->screenAsleep)
                self->refreshIfNeeded();
        },
        20);
}

void Model::screensDidSleep()
{
    screenAsleep = true;
    features->voice->cancel();
    quarnStream->stop();
}

void Model::screensDidWake()
{
    screenAsleep = false;
    quarnStream->configure();
    refreshIfNeeded();
}
