#pragma once

#include "AgentsFixture.h"

#include "agents/QuarnQuestions.h"
#include "agents/QuarnUpdates.h"
#include "agents/api/Chat.h"
#include "agents/internal/QuarnClient.h"
#include "dock/ShelfController.h"
#include "panel/AppShell.h"
#include "support/dock/DockFakes.h"

#include <QJsonArray>
#include <QJsonObject>

#include <optional>

// The application object as the Quarn client sees it: a dock that records its
// layout calls, and a quiet panel.
class QuarnShell : public AppShell {
public:
    explicit QuarnShell(CallLog& log)
        : dock(log)
    {
    }
    void show() override { }
    void hide() override { }
    void focus() override { }
    bool panelVisible() const override { return false; }
    bool active() const override { return false; }
    void toast(const QString&, const QString&, std::optional<QUuid>, std::optional<QString>, std::optional<QString>,
        const QImage&) override
    {
    }
    ShelfController* shelf() override { return &dock; }
    PinController* pin() override { return nullptr; }

    FakeShelf dock;
};

// A Quarn session of a known kind, as "ls --json" lists it.
QJsonObject terminal(const QString& address, const QString& status = QStringLiteral("idle"),
    std::optional<int> turn = std::nullopt, const QJsonObject& extra = {});

// The real client against the fake `quarnctl` of tests/agents/fixtures, which
// acts on the files in $HOME/quarn: the shipped "quarn" plug-in installed and
// active, the model's real event stream, and an own dock that is on.
class QuarnTest : public AgentsTest {
protected:
    QuarnTest();
    ~QuarnTest() override;

    QString quarn(const QString& name) const { return env.path(QStringLiteral("quarn/") + name); }
    // What "ls --json" prints from now on.
    void listSessions(const QJsonArray& terminals) const;
    // Every call of the client so far, one line of its arguments each.
    QStringList clientCalls() const;
    int callsOf(const QString& command) const;

    // The events FIFO the fake's "events" reads; the test holds its writing end.
    void openEvents();
    void sendEvents(const QByteArray& bytes);
    // Ends the client's event stream, once its reader has the FIFO open.
    void closeEvents(bool toAReader = true);
    static QByteArray statusEvent(const QString& address, const QJsonObject& status);

    // Runs the event loop until the running session refresh has ended.
    bool refreshed(double seconds = 15);
    // Lets the clock pass and waits for the refresh it may start.
    void pass(double seconds);

    QuarnUpdates& stream() { return *model->quarnStream; }
    QuarnQuestions& questions() { return *shell.dock.questions; }
    // The sessions of the model's list in its order: "address:depth:childCount".
    QStringList listed() const;

    QuarnShell shell { calls };
    int events_ = -1;
};
