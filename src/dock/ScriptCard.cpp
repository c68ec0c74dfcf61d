/*
 * Runs a plug-in command repeatedly while its card is shown: each run works off the main thread,
 * hands its text back and arms the timer for the next one. A loop number, raised on every start
 * and stop, cuts off runs that belong to an earlier showing.
 */
#include "dock/ScriptCard.h"

#include "base/Queues.h"
#include "base/TextFold.h"
#include "plugins/ScriptHost.h"

#include <QPointer>

namespace {
const QString loading = QStringLiteral("Lädt …");
const QString unavailable = QStringLiteral("Widget nicht verfügbar");
} // namespace

ScriptCard::ScriptCard(PluginInfo plugin, QString command, QObject* parent)
    : QObject(parent)
    , plugin_(std::move(plugin))
    , command_(std::move(command))
    , result_(loading)
{
}

ScriptCard::~ScriptCard()
{
    next_.cancel();
}

void ScriptCard::start()
{
    stop();
    running_ = true;
    result_ = loading;
    Q_EMIT changed();
    runOnce();
}

void ScriptCard::stop()
{
    ++loop_;
    running_ = false;
    next_.cancel();
}

void ScriptCard::runOnce()
{
    const quint64 loop = loop_;
    QPointer<ScriptCard> self(this);
    // The worker gets copies, since the card may be destroyed while the command runs.
    const PluginInfo plugin = plugin_;
    const QString command = command_;
    background([self, loop, plugin, command] {
        BlockingWait waiting;
        QString value;
        try {
            value = ScriptHost::run(plugin, command, QString());
        } catch (const std::exception&) {
            value = unavailable;
        }
        onMain([self, loop, value] {
            // The running flag alone is not enough: after start, stop and start the loop number is
            // 3 and the flag is set again, yet an answer from loop 1 must be dropped.
            if (!self || !self->running_ || self->loop_ != loop)
                return; // the card went away meanwhile
            self->result_ = graphemePrefix(value, shownCharacters);
            Q_EMIT self->changed();
            self->next_ = appClock().after(intervalSeconds, self, [self, loop] {
                if (self && self->running_ && self->loop_ == loop)
                    self->runOnce();
            });
        });
    });
}
