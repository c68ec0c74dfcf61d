// The panel model's operations that belong to the agents subsystem: the least
// each page needs until the chat runner and the Quarn client land here.
#include "panel/Model.h"

#include "agents/ConversationBook.h"
#include "agents/QuarnUpdates.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "panel/AppShell.h"
#include "panel/PanelPrefs.h"

#include <QFileInfo>

void Model::openThread(std::optional<Record> profile, QString seed)
{
    Conversation* shown = profile ? nullptr : conversations->current();
    if (!shown || (!seed.isEmpty() && (shown->agentID || shown->run))) {
        const Record chosen = profile.value_or(defaultChatProfile());
        shown = &conversations->start(chosen.title, chosen.id);
    }
    if (!seed.isEmpty())
        shown->draft = seed;
    reset(QStringLiteral("Chat"), true, std::nullopt);
}

void Model::openFileChat(const QUrl& url)
{
    const Record profile = profiles.isEmpty() ? defaultChatProfile() : profiles.first();
    conversations->start(profile.title, profile.id);
    conversations->setFile(url);
    reset(QStringLiteral("Chat"), true, std::nullopt);
}

void Model::openAgent(const Chat& session)
{
    Conversation& conversation = conversations->start(session.label(), session.agent);
    conversation.agentID = session.key();
    reset(QStringLiteral("Chat"), true, session.key());
}

void Model::chat(const Chat& session)
{
    // Without a chosen skill the session opens as a terminal conversation; with
    // one, the input page sends the text together with the skill.
    if (!activeSkill) {
        openAgent(session);
        return;
    }
    reset(QStringLiteral("Eingabe"), true, session.key());
    prompt = session.label();
    currentChat = session;
}

void Model::cli(const Record& profile)
{
    openThread(profile, QString());
}

void Model::readChat(const Chat&)
{
    preview = QStringLiteral("Lade Terminalansicht …");
}

void Model::focusChat(const Chat&) { }

void Model::updateChats()
{
    quarnStream->updateChats(*this);
}

void Model::loadProfiles()
{
    conversations->loadProfiles(*this);
}

Record Model::defaultChatProfile() const
{
    if (!profiles.isEmpty())
        return profiles.first();
    return Record { QStringLiteral("Codex"), QStringLiteral("Codex CLI"), QStringLiteral("codex"), QString(),
        std::nullopt };
}

void Model::chooseModel(const Record& profile)
{
    conversations->chooseModel(*this, profile);
}

void Model::codexImage(const Record&, const Record&)
{
    reset(QStringLiteral("Eingabe"), true, std::nullopt);
    prompt = QStringLiteral("Bild generieren");
}

void Model::imagePrompt()
{
    reset(QStringLiteral("Eingabe"), true, std::nullopt);
    prompt = QStringLiteral("Nano Banana · ") + PanelPrefs::model.value() + QStringLiteral(" · API-Kosten möglich");
}

void Model::job(const QString& title, bool image, std::function<QString()> work)
{
    Job entry;
    entry.id = QUuid::createUuid();
    entry.title = title;
    entry.isImage = image;
    const QUuid id = entry.id;
    jobs.edit([&](QList<Job>& list) { list.prepend(entry); });
    go(QStringLiteral("jobs"));
    inBackground(this, std::move(work), [id](Model& model, Outcome<QString> outcome) {
        const QString output = outcome.value.value_or(QStringLiteral("Fehler\n\n") + outcome.failure);
        QString finished;
        model.jobs.edit([&](QList<Job>& list) {
            for (Job& item : list)
                if (item.id == id) {
                    item.running = false;
                    item.output = output;
                    finished = item.title;
                }
        });
        if (!PanelPrefs::jobsMute.value())
            appShell().toast(finished, output.left(200), id);
    });
}

void Model::displayJob(const Job& entry)
{
    if (entry.running) {
        notice = QStringLiteral("Auftrag läuft …");
        return;
    }
    // The output comes from a script: compare resolved paths, so that ".." or a
    // link cannot lead the open out of the pictures folder.
    const QString pictures = QFileInfo(picturesFolder()).canonicalFilePath() + QStringLiteral("/");
    const QFileInfo image(entry.output);
    if (entry.isImage && image.isFile() && pictures.size() > 1 && image.canonicalFilePath().startsWith(pictures)) {
        appShell().hide();
        openOrSay(entry.output);
        return;
    }
    reset(QStringLiteral("Ergebnis"), true, std::nullopt);
    prompt = entry.title;
    message = entry.output;
}
