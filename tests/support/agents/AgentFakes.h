#pragma once

#include "agents/ConversationBook.h"
#include "agents/QuarnQuestions.h"
#include "agents/QuarnUpdates.h"
#include "support/Fakes.h"

// The agents' fakes: the conversation book, the event stream and the question list.

class FakeConversationBook : public ConversationBook {
public:
    explicit FakeConversationBook(CallLog& log);
    void restore() override;
    void save() override;
    void shutdown() override;
    void refreshAgents(const QList<Chat>& chats) override;
    void detachAgents() override;
    void send(Model& model) override;
    void loadProfiles(Model& model) override;
    void chooseModel(Model& model, const Record& profile) override;

private:
    CallLog& log_;
};

// The event stream without a process: it only follows the "quarn" plug-in, and a
// refresh only marks the sessions as listed. Tests of the stream itself use the
// real QuarnUpdates.
class FakeQuarnUpdates : public QuarnUpdates {
public:
    FakeQuarnUpdates(CallLog& log, Model& model);
    void configure() override;
    void stop() override;
    bool running() const override { return running_; }
    void updateChats(Model& model) override;

private:
    CallLog& log_;
    bool running_ = false;
};

class FakeQuarnQuestions : public QuarnQuestions {
public:
    explicit FakeQuarnQuestions(CallLog& log)
        : log_(log)
    {
    }
    void reset() override;

private:
    CallLog& log_;
};
