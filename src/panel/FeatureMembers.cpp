// The model's members whose work belongs to a feature: each hands on to the body
// the feature provided (Seams.h).
#include "panel/Model.h"
#include "panel/Seams.h"

// --- agents, chats and the agent terminal ---

void Model::openThread(std::optional<Record> profile, QString seed)
{
    Seams::call<&Model::openThread>(*this, std::move(profile), std::move(seed));
}

void Model::openFileChat(const QUrl& url)
{
    Seams::call<&Model::openFileChat>(*this, url);
}

void Model::openAgent(const Chat& session)
{
    Seams::call<&Model::openAgent>(*this, session);
}

void Model::enterChat(std::optional<QString> agent)
{
    Seams::call<&Model::enterChat>(*this, std::move(agent));
}

void Model::chat(const Chat& session)
{
    Seams::call<&Model::chat>(*this, session);
}

void Model::cli(const Record& profile)
{
    Seams::call<&Model::cli>(*this, profile);
}

void Model::readChat(const Chat& session)
{
    Seams::call<&Model::readChat>(*this, session);
}

void Model::focusChat(const Chat& session)
{
    Seams::call<&Model::focusChat>(*this, session);
}

void Model::updateChats()
{
    Seams::call<&Model::updateChats>(*this);
}

void Model::loadProfiles()
{
    Seams::call<&Model::loadProfiles>(*this);
}

Record Model::defaultChatProfile() const
{
    return Seams::call<&Model::defaultChatProfile>(*this);
}

QList<Record> Model::chatProfiles() const
{
    return Seams::call<&Model::chatProfiles>(*this);
}

void Model::chooseModel(const Record& profile)
{
    Seams::call<&Model::chooseModel>(*this, profile);
}

void Model::codexImage(const Record& profile, const Record& model)
{
    Seams::call<&Model::codexImage>(*this, profile, model);
}

void Model::imagePrompt()
{
    Seams::call<&Model::imagePrompt>(*this);
}

void Model::job(const QString& title, bool image, std::function<QString()> work)
{
    Seams::call<&Model::job>(*this, title, image, std::move(work));
}

void Model::displayJob(const Job& job)
{
    Seams::call<&Model::displayJob>(*this, job);
}

// --- Slack ---

QList<Row> Model::slackRows()
{
    return Seams::call<&Model::slackRows>(*this);
}

void Model::openSlack(const SlackRoom& room)
{
    Seams::call<&Model::openSlack>(*this, room);
}

// --- mail and calendar ---

void Model::refreshCalendar(bool ask, bool localOnly)
{
    Seams::call<&Model::refreshCalendar>(*this, ask, localOnly);
}

void Model::refreshIfNeeded()
{
    Seams::call<&Model::refreshIfNeeded>(*this);
}

void Model::openMeeting(const Meeting& meeting)
{
    Seams::call<&Model::openMeeting>(*this, meeting);
}

// --- tiling, browser and voice pages ---

QList<Row> Model::tilingRows(const PluginInfo& plugin)
{
    return Seams::call<&Model::tilingRows>(*this, plugin);
}

QList<Row> Model::browserPluginRows()
{
    return Seams::call<&Model::browserPluginRows>(*this);
}

QList<Row> Model::voiceRows()
{
    return Seams::call<&Model::voiceRows>(*this);
}

// --- quick tools ---

QList<Row> Model::calculatorPluginRows()
{
    return Seams::call<&Model::calculatorPluginRows>(*this);
}

QList<Row> Model::clipboardPluginRows()
{
    return Seams::call<&Model::clipboardPluginRows>(*this);
}

QList<Row> Model::capturePluginRows()
{
    return Seams::call<&Model::capturePluginRows>(*this);
}

QList<Row> Model::palettePluginRows()
{
    return Seams::call<&Model::palettePluginRows>(*this);
}

QList<Row> Model::monitorPluginRows()
{
    return Seams::call<&Model::monitorPluginRows>(*this);
}

QList<Row> Model::rewritePluginRows()
{
    return Seams::call<&Model::rewritePluginRows>(*this);
}

QList<Row> Model::awakePluginRows()
{
    return Seams::call<&Model::awakePluginRows>(*this);
}

void Model::pickColor()
{
    Seams::call<&Model::pickColor>(*this);
}

QList<Row> Model::fanRows()
{
    return Seams::call<&Model::fanRows>(*this);
}

QList<Row> Model::cleanerRows()
{
    return Seams::call<&Model::cleanerRows>(*this);
}

void Model::loadAudio()
{
    Seams::call<&Model::loadAudio>(*this);
}

QList<Row> Model::imageRows(const QUrl& file)
{
    return Seams::call<&Model::imageRows>(*this, file);
}

QList<Row> Model::trackRows(const QString& text)
{
    return Seams::call<&Model::trackRows>(*this, text);
}

Row Model::calcRow(const QString& result)
{
    return Seams::call<&Model::calcRow>(*this, result);
}

std::optional<int> Model::minutes(const QString& text)
{
    return Seams::call<&Model::minutes>(text);
}

std::optional<QString> Model::fanAlias(const QString& word)
{
    return Seams::call<&Model::fanAlias>(word);
}
