#include "agents/ConversationBook.h"

#include "agents/Chat.h"
#include "panel/Probe.h"
#include "shell/Globals.h"

ConversationBook::ConversationBook() { probe::note(QStringLiteral("ConversationBook")); }

std::optional<int> ConversationBook::index() const
{
    if (!selected)
        return std::nullopt;
    for (int i = 0; i < list.size(); ++i)
        if (list[i].id == *selected)
            return i;
    return std::nullopt;
}

Conversation* ConversationBook::current()
{
    auto i = index();
    return i ? &list[*i] : nullptr;
}

Conversation& ConversationBook::start(const QString& title, const QString& profile)
{
    Conversation conversation;
    conversation.title = title;
    conversation.profile = profile;
    list.append(conversation);
    selected = list.last().id;
    Q_EMIT changed();
    return list.last();
}

void ConversationBook::select(std::optional<QUuid> id)
{
    selected = id;
    Q_EMIT changed();
}

void ConversationBook::restore() { probe::note(QStringLiteral("ConversationBook.restore")); }
void ConversationBook::save() { probe::note(QStringLiteral("ConversationBook.save")); }
QString ConversationBook::archive() { return supportFolder() + "/Conversations.json"; }
void ConversationBook::shutdown() { probe::note(QStringLiteral("ConversationBook.shutdown")); }

void ConversationBook::refreshAgents(const QList<Chat>&)
{
    probe::note(QStringLiteral("ConversationBook.refreshAgents"));
}

void ConversationBook::detachAgents()
{
    probe::note(QStringLiteral("ConversationBook.detachAgents"));
    for (auto& conversation : list)
        conversation.agentID.reset();
    Q_EMIT changed();
}

void ConversationBook::send(Model&) { probe::note(QStringLiteral("ConversationBook.send")); }

void ConversationBook::setFile(const QUrl& url)
{
    Conversation* conversation = current();
    if (!conversation || conversation->agentID || conversation->running)
        return;
    conversation->file = url;
    conversation->detail.clear();
    Q_EMIT changed();
}
