#pragma once

#include "AgentsFixture.h"

#include "agents/QuarnQuestions.h"
#include "agents/QuarnUpdates.h"
#include "agents/api/Chat.h"
#include "agents/internal/QuarnClient.h"
#include "dock/ShelfController.h"
#include "support/RecordingShell.h"
#include "support/dock/DockFakes.h"

#include <QJsonArray>
#include <QJsonObject>

#include <optional>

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
    QuarnQuestions& questions() { return *dock.questions; }
    // The sessions of the model's list in its order: "address:depth:childCount".
    QStringList listed() const;

    // The application as the Quarn client sees it: a dock that records its layout
    // calls, and a panel that does not show.
    FakeShelf dock { calls };
    RecordingShell shell { &dock };
    int events_ = -1;
};
