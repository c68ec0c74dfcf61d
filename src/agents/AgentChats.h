#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

struct Chat;
class Model;
struct Record;

// The ways into the conversation page and the Quarn sessions: the bodies of the
// model's members of the same names, which other folders call through the model
// or through this header. Main thread.
class AgentChats {
public:
    // The first loaded profile, else the built-in Codex profile.
    static Record defaultChatProfile(const Model& model);
    // The loaded profiles (else the default one), then the local Ollama profile.
    static QList<Record> chatProfiles(const Model& model);
    static void openThread(Model& model, std::optional<Record> profile, QString seed);
    static void openFileChat(Model& model, const QUrl& url);
    // openThread once the profiles it may choose from are there.
    static void chooseThread(Model& model, std::optional<Record> profile, const QString& seed);
    // The conversation page, for a Quarn session's identity or for a CLI conversation.
    static void enterChat(Model& model, std::optional<QString> agent);
    static void openAgent(Model& model, const Chat& session);
    static void cli(Model& model, const Record& profile);
    static void chat(Model& model, const Chat& session);
    static void readChat(Model& model, const Chat& session);
    static void focusChat(Model& model, const Chat& session);
    static void updateChats(Model& model);
    static void loadProfiles(Model& model);
    static void chooseModel(Model& model, const Record& profile);
};
