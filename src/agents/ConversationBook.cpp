#include "agents/ConversationBook.h"

#include "agents/AgentPrefs.h"
#include "agents/api/Chat.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "panel/Model.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

ConversationBook::ConversationBook() = default;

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

void ConversationBook::restore() { }
void ConversationBook::save()
{
    if (!AgentPrefs::rememberConversations.value())
        return; // an existing file is left alone
    // The book keeps no conversations yet, so the history is the empty list.
    const QString file = archive();
    if (!makePrivateFolder(QFileInfo(file).absolutePath()))
        return;
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.write("[]");
    if (out.commit())
        QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
QString ConversationBook::archive()
{
    return supportFolder() + "/Conversations.json";
}
void ConversationBook::shutdown() { }

void ConversationBook::refreshAgents(const QList<Chat>&) { }

void ConversationBook::detachAgents()
{
    for (auto& conversation : list)
        conversation.agentID.reset();
    Q_EMIT changed();
}

void ConversationBook::send(Model&) { }

void ConversationBook::setFile(const QUrl& url)
{
    Conversation* conversation = current();
    if (!conversation || conversation->agentID || conversation->running)
        return;
    conversation->file = url;
    conversation->detail.clear();
    Q_EMIT changed();
}

void ConversationBook::loadProfiles(Model& model)
{
    model.profilesID = QUuid::createUuid();
}

void ConversationBook::chooseModel(Model& model, const Record& profile)
{
    model.reset(QStringLiteral("Modell"), true, std::nullopt);
    model.imageProfile = profile;
}
