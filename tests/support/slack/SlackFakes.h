#pragma once

#include "slack/SlackConnection.h"
#include "slack/SlackControls.h"
#include "support/Fakes.h"

// The Slack client's fakes: the connection, a timeline and the token controls.

// Keeps every channel load for the test to answer.
class FakeSlack : public SlackConnection {
public:
    explicit FakeSlack(CallLog& log);
    void clearSession() override;
    void channels(std::function<void()> loading, std::function<void(SlackChannels)> done) override;
    void open(Model& model, const SlackRoom& room) override;

    // Channel loads waiting for their answer, oldest first.
    QList<std::pair<std::function<void()>, std::function<void(SlackChannels)>>> loads;

private:
    CallLog& log_;
};

class FakeSlackTimeline : public SlackTimeline {
public:
    FakeSlackTimeline(CallLog& log, SlackRoom room)
        : SlackTimeline(std::move(room))
        , log_(log)
    {
    }
    void fetch(SlackInbox& inbox, bool older, bool background, SlackTaskRef task = nullptr,
        std::function<void()> done = {}) override;
    void send(SlackInbox& inbox) override;

private:
    CallLog& log_;
};

class FakeSlackControls : public SlackControls {
public:
    FakeSlackControls(CallLog& log, Model& model, QWidget* parent = nullptr)
        : SlackControls(model, parent)
        , log_(log)
    {
    }
    void pasteToken() override;

private:
    CallLog& log_;
};
