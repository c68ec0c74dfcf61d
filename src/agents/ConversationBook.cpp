#include "agents/ConversationBook.h"

#include "agents/AgentPrefs.h"
#include "agents/api/Chat.h"
#include "agents/internal/ChatRunner.h"
#include "agents/internal/HistoryFile.h"
#include "base/CheckedFile.h"
#include "base/Failure.h"
#include "base/Globals.h"
#include "base/Queues.h"
#include "panel/Bridge.h"
#include "panel/Model.h"
#include "plugins/Plugins.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <thread>

namespace {

const QString saveFailed = QStringLiteral("Verlauf konnte nicht gespeichert werden. ");
const QString stoppedText = QStringLiteral("Gestoppt");

QString providerOf(const QString& profile)
{
    if (profile.startsWith(QStringLiteral("codex")))
        return QStringLiteral("codex");
    if (profile.startsWith(QStringLiteral("claude")))
        return QStringLiteral("claude");
    return profile;
}

} // namespace

ConversationBook::ConversationBook() = default;

ConversationBook::~ConversationBook()
{
    saveTask.cancel();
    stopChildren();
}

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
    const auto i = index();
    return i ? &list[*i] : nullptr;
}

const Conversation* ConversationBook::current() const
{
    const auto i = index();
    return i ? &list[*i] : nullptr;
}

Conversation* ConversationBook::byID(const QUuid& id)
{
    for (Conversation& conversation : list)
        if (conversation.id == id)
            return &conversation;
    return nullptr;
}

Conversation* ConversationBook::byRun(const QUuid& run)
{
    for (Conversation& conversation : list)
        if (conversation.run == run)
            return &conversation;
    return nullptr;
}

void ConversationBook::setSelected(std::optional<QUuid> id)
{
    selected = id;
    Q_EMIT changed();
}

QString ConversationBook::draft() const
{
    const Conversation* conversation = current();
    return conversation ? conversation->draft : QString();
}

void ConversationBook::setDraft(const QString& text)
{
    Conversation* conversation = current();
    if (!conversation)
        return;
    conversation->draft = text;
    Q_EMIT changed();
    deferSave();
}

Conversation& ConversationBook::start(const QString& title, const QString& profile)
{
    Conversation conversation;
    conversation.title = title;
    conversation.profile = profile;
    conversation.provider = providerOf(profile);
    list.append(conversation);
    selected = list.last().id;
    Q_EMIT changed();
    return list.last();
}

void ConversationBook::select(const Record& record, bool fresh)
{
    if (!fresh) {
        for (qsizetype i = list.size() - 1; i >= 0; --i) {
            const Conversation& candidate = list[i];
            if (candidate.profile == record.id && candidate.homePath == record.info && candidate.title == record.title
                && !candidate.agentID) {
                setSelected(candidate.id);
                return;
            }
        }
    }
    Conversation conversation;
    conversation.profile = record.id;
    conversation.homePath = record.info;
    conversation.title = record.title;
    conversation.provider = providerOf(record.id);
    list.append(conversation);
    setSelected(conversation.id);
}

void ConversationBook::forget()
{
    const auto i = index();
    if (!i || list[*i].run)
        return;
    list.removeAt(*i);
    selected = list.isEmpty() ? std::nullopt : std::optional<QUuid>(list.last().id);
    Q_EMIT changed();
    save();
}

void ConversationBook::setFile(const QUrl& url)
{
    Conversation* conversation = current();
    if (!conversation || conversation->agentID || conversation->run)
        return;
    conversation->attachment = url;
    conversation->detail.clear();
    Q_EMIT changed();
}

// --- the chat runner ---

void ConversationBook::send(Model& model)
{
    Conversation* conversation = current();
    if (!conversation || conversation->run)
        return;
    const QString text = conversation->draft.trimmed();
    if (text.isEmpty() || text.toUtf8().size() > ChatRunner::draftLimit) {
        conversation->detail = QStringLiteral("Frage eingeben · maximal 64 KB");
        Q_EMIT changed();
        return;
    }
    if (conversation->agentID) {
        sendToTerminal(model, *conversation, text);
        return;
    }
    if (conversation->provider != QStringLiteral("ollama")) {
        if (waitingForProfiles(model))
            return;
        const bool offered = std::any_of(model.profiles.begin(), model.profiles.end(), [&](const Record& record) {
            return record.id == conversation->profile && record.info == conversation->homePath
                && record.title == conversation->title;
        });
        if (!offered) {
            conversation->detail = QStringLiteral("Profil nicht verfügbar. Profil neu wählen.");
            Q_EMIT changed();
            return;
        }
    }
    startRequest(*conversation, text);
}

bool ConversationBook::waitingForProfiles(Model& model)
{
    // The profile is checked against the loaded list: send once it is there.
    wantProfiles(model);
    if (!profilesUnderWay_)
        return false;
    const QUuid id = current()->id;
    profileWaiters_.append([this, &model, id] {
        if (const Conversation* shown = current(); shown && shown->id == id)
            send(model);
    });
    return true;
}

void ConversationBook::startRequest(Conversation& conversation, const QString& text)
{
    const QString node = nodePath();
    const QString script = resourcePath(QStringLiteral("dialog.mjs"));
    if (node.isEmpty() || !QFileInfo(script).isFile()) {
        conversation.detail = QStringLiteral("Node.js 20 oder neuer benötigt.");
        Q_EMIT changed();
        return;
    }
    const Conversation before = conversation;
    const QUuid run = QUuid::createUuid();
    const auto child = std::make_shared<ChatChild>(node, script, ChatRunner::environment());
    children.insert(run, child);
    live_.removeIf([](const std::weak_ptr<ChatChild>& entry) { return entry.expired(); });
    live_.append(child);
    conversation.run = run;
    conversation.detail.clear();
    const QString transcript = ChatRunner::transcript(conversation.lines);
    Q_EMIT changed();

    // The file is read and the request built off the main thread; the launch comes
    // back here without anyone waiting for it, so a stop in between launches nothing.
    QPointer<ConversationBook> book(this);
    background([book, before, text, transcript, run] {
        QByteArray request;
        QString fileName;
        std::optional<QString> failure;
        try {
            const AttachmentParts parts = attachment(before.attachment, before.provider);
            request = ChatRunner::request(
                before, text + parts.text, ChatRunner::history(before.provider, transcript), parts.image);
            if (before.attachment)
                fileName = QFileInfo(before.attachment->toLocalFile()).fileName();
        } catch (const std::exception& thrown) {
            failure = errorText(thrown);
        }
        onMain([book, before, text, run, request, fileName, failure] {
            if (!book)
                return;
            if (failure)
                book->finish(run, failure, before);
            else
                book->launch(run, request, text, fileName);
        });
    });
}

void ConversationBook::launch(const QUuid& run, const QByteArray& request, const QString& text, const QString& fileName)
{
    Conversation* conversation = byRun(run);
    const std::shared_ptr<ChatChild> child = children.value(run);
    if (!conversation || !child) {
        children.remove(run); // stopped before it started: nothing is launched
        return;
    }
    const Conversation before = *conversation;
    try {
        child->launch();
    } catch (const std::exception& thrown) {
        finish(run, errorText(thrown), before);
        return;
    }
    Line question;
    question.me = true;
    question.text = fileName.isEmpty() ? text : text + QStringLiteral("\n📎 ") + fileName;
    conversation->lines.append(question);
    conversation->draft.clear();
    conversation->attachment.reset();
    conversation->lines.append(Line {});
    Q_EMIT changed();

    QPointer<ConversationBook> book(this);
    std::thread([child, request, run, before, book] {
        child->serve(
            request,
            [book, run](const ReplyStream::Update& update) {
                onMain([book, run, update] {
                    if (book)
                        book->publish(run, update.thread, update.answer);
                });
            },
            [book, run, before](const std::optional<QString>& error) {
                onMain([book, run, before, error] {
                    if (book)
                        book->finish(run, error, before);
                });
            });
    }).detach();
}

void ConversationBook::publish(const QUuid& run, const std::optional<QString>& thread, const QString& answer)
{
    Conversation* conversation = byRun(run);
    if (!conversation)
        return;
    if (thread)
        conversation->thread = thread;
    if (!conversation->lines.isEmpty())
        conversation->lines.last().text = answer;
    Q_EMIT changed();
}

void ConversationBook::finish(const QUuid& run, const std::optional<QString>& error, const Conversation& before)
{
    children.remove(run);
    Conversation* conversation = byRun(run);
    if (!conversation)
        return;
    conversation->run.reset();
    conversation->detail = error.value_or(QString());
    if (error && conversation->draft.isEmpty()) {
        conversation->draft = before.draft;
        conversation->attachment = before.attachment;
    }
    if (!conversation->lines.isEmpty() && conversation->lines.last().text.isEmpty())
        conversation->lines.removeLast();
    Q_EMIT changed();
    deferSave();
}

void ConversationBook::stop()
{
    Conversation* conversation = current();
    if (!conversation || !conversation->run || conversation->agentID)
        return;
    const QUuid run = *conversation->run;
    conversation->run.reset();
    conversation->detail = stoppedText;
    if (const std::shared_ptr<ChatChild> child = children.take(run))
        child->terminate();
    Q_EMIT changed();
}

void ConversationBook::stopChildren()
{
    QList<std::shared_ptr<ChatChild>> running;
    for (const std::weak_ptr<ChatChild>& entry : std::as_const(live_))
        if (std::shared_ptr<ChatChild> child = entry.lock())
            running.append(child);
    live_.clear();
    for (const std::shared_ptr<ChatChild>& child : running)
        child->terminate();
    // Each child gets its grace before the SIGKILL; past that only the reaping is
    // left, so the wait stays short even for a child that ignores SIGTERM.
    const double deadline = ChatChild::steadyNow() + ChatRunner::killGrace + 1.0;
    for (const std::shared_ptr<ChatChild>& child : running)
        child->waitServed(deadline);
}

// --- the history file ---

QString ConversationBook::archive()
{
    return supportFolder() + QStringLiteral("/Conversations.json");
}

void ConversationBook::deferSave()
{
    if (!AgentPrefs::rememberConversations.value())
        return;
    saveTask.cancel();
    saveTask = appClock().after(1.0, this, [this] { save(); });
}

void ConversationBook::save()
{
    saveTask.cancel();
    if (!AgentPrefs::rememberConversations.value()) {
        fileChecked_ = false; // switched on again, the file is looked at afresh
        return;
    }
    const QString file = archive();
    try {
        if (!makePrivateFolder(QFileInfo(file).absolutePath()))
            throw Failure(QStringLiteral("Ordner nicht anlegbar: ") + QFileInfo(file).absolutePath());
        if (!fileChecked_) {
            // A file this run has not read may hold someone's history that the book
            // cannot decode: it is kept aside, never written over.
            try {
                fileBroken_ = !HistoryFile::decode(Plugins::read(file, HistoryFile::readLimit)).has_value();
            } catch (const std::exception&) {
                fileBroken_ = QFileInfo::exists(file) || QFileInfo(file).isSymLink();
            }
            fileChecked_ = true;
        }
        const QByteArray bytes = HistoryFile::encode(HistoryFile::kept(list));
        if (bytes.size() > HistoryFile::writeLimit)
            throw Failure(QStringLiteral("Verlauf zu groß. Alte Gespräche löschen."));
        if (fileBroken_) {
            HistoryFile::moveAside(file);
            fileBroken_ = false;
        }
        HistoryFile::write(file, bytes);
    } catch (const std::exception& thrown) {
        if (Conversation* conversation = current()) {
            conversation->detail = saveFailed + errorText(thrown);
            Q_EMIT changed();
        }
    }
}

void ConversationBook::restore()
{
    if (!AgentPrefs::rememberConversations.value())
        return;
    const QString file = archive();
    CheckedFile::removeLeftovers(file);
    fileChecked_ = true;
    std::optional<QList<Conversation>> restored;
    try {
        restored = HistoryFile::decode(Plugins::read(file, HistoryFile::readLimit));
    } catch (const std::exception&) {
        restored.reset();
    }
    fileBroken_ = !restored && (QFileInfo::exists(file) || QFileInfo(file).isSymLink());
    if (!restored)
        return;
    list.clear();
    for (Conversation& conversation : *restored) {
        if (conversation.agentID)
            continue;
        conversation.run.reset(); // no request of an earlier run is in flight
        list.append(std::move(conversation));
    }
    selected = list.isEmpty() ? std::nullopt : std::optional<QUuid>(list.last().id);
    Q_EMIT changed();
}

void ConversationBook::shutdown()
{
    save();
    stopChildren();
}
