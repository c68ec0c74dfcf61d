#pragma once

#include "dock/DockLease.h"
#include "dock/PinController.h"
#include "dock/ShelfController.h"
#include "support/Fakes.h"
#include "support/agents/AgentFakes.h"

// The dock's fakes: a strip, the lease, the own dock and the pinned bar. The dock
// controllers are not the model's: a test shell or the application gets a FakeShelf and a
// FakePin.

class FakeShelfStrip : public ShelfStrip {
public:
    explicit FakeShelfStrip(CallLog& log)
        : log_(log)
    {
    }
    void exitSoon() override;
    void populate() override;
    void updateTiles() override;
    void destroy() override;

private:
    CallLog& log_;
};

class FakeDockLease : public DockLease {
public:
    explicit FakeDockLease(CallLog& log)
        : log_(log)
    {
    }
    void restore(bool restartNow) override;

private:
    CallLog& log_;
};

// The own dock, with fakes of its question list and its lease.
class FakeShelf : public ShelfController {
public:
    explicit FakeShelf(CallLog& log);
    // true: resume() brings the own dock back, as a built dock would after a quit
    // with it on; otherwise resume() does what the stand-in does.
    bool resumes = false;
    bool resume() override;
    void stop() override;
    void syncPlugin() override;
    void updateQuery() override;
    void endSearch() override;
    void closeStack() override;
    void updateQuestionLayout() override;
    void updateToolBadges() override;
    void showNotice(Card* card, const std::optional<QString>& sender, const QImage& photo) override;
    void endNotice(std::optional<QUuid> ifID, bool immediate) override;

private:
    CallLog& log_;
};

class FakePin : public PinController {
public:
    explicit FakePin(CallLog& log)
        : log_(log)
    {
    }
    void open() override;
    void resume() override;
    void cleanup() override;

private:
    CallLog& log_;
};
