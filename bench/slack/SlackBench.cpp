// The Slack client's hot paths: folding a page of 1,000 messages into a timeline
// of 1,000 (what paging back through a long conversation costs on the main
// thread), and one poll pass over a directory of 50 conversations against the
// fake Slack server on the loopback (info and a page of 15 messages, read state,
// preview). Each figure is printed as median and maximum with its target; the
// program fails when a median misses its target.
//
//   bench_slack [--runs N]      N timed runs of each (default 200)

#include "base/Clock.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "platform/Platform.h"
#include "slack/SlackInbox.h"
#include "support/FakeSlackServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Figures {
    double median = 0;
    double max = 0;
};

Figures figures(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return { times[times.size() / 2], times.back() };
}

bool report(const char* what, const Figures& f, double target)
{
    const bool ok = f.median < target;
    std::printf("%-52s median %8.3f ms   max %8.3f ms   target under %g ms   %s\n", what, f.median, f.max, target,
        ok ? "OK" : "MISSED");
    return ok;
}

QList<SlackMessage> messages(int first, int count)
{
    QList<SlackMessage> list;
    for (int i = 0; i < count; ++i) {
        SlackMessage message;
        message.ts = QStringLiteral("%1.%2").arg(1700000000 + first + i).arg(i % 1000, 6, 10, QLatin1Char('0'));
        message.user = QStringLiteral("U%1").arg(i % 7);
        message.text = QStringLiteral("Nachricht %1 mit <@U1> und einem <https://example.org|Link>").arg(first + i);
        list.append(message);
    }
    return list;
}

// A page of 1,000 that overlaps the loaded 1,000 by half, as a newest page.
Figures mergeTimes(int runs)
{
    const QList<SlackMessage> loaded = messages(0, 1000);
    const QList<SlackMessage> page = messages(500, 1000);
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        SlackTimeline timeline(SlackRoom(QStringLiteral("C1")));
        timeline.merge(loaded, true);
        QElapsedTimer timer;
        timer.start();
        timeline.merge(page, false);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (timeline.messages().size() != 1500)
            std::printf("merge gave %lld messages\n", static_cast<long long>(timeline.messages().size()));
    }
    return figures(std::move(times));
}

Figures tickTimes(int runs, ManualClock& clock)
{
    FakeSlackServer server;
    int served = 0;
    server.respond = [&served](const FakeSlackRequest& request) -> std::optional<FakeSlackReply> {
        if (request.method() == QLatin1String("conversations.info"))
            return FakeSlackReply::ok({ { "channel",
                QJsonObject { { "id", request.item("channel") }, { "last_read", "1700000000.000000" } } } });
        QJsonArray page;
        ++served;
        for (int i = 0; i < 15; ++i)
            page.append(QJsonObject { { "ts", QStringLiteral("%1.000%2").arg(1700000000 + served * 20 + i).arg(i) },
                { "user", "U1" }, { "text", "Hallo <@U0> &amp; <#C1|team>, siehe <https://example.org|hier>" } });
        return FakeSlackReply::ok({ { "messages", page }, { "has_more", true } });
    };
    SlackInbox inbox;
    inbox.api = makeSlackAPI(QStringLiteral("xoxp-bench"));
    inbox.me = QStringLiteral("U0");
    inbox.team = QStringLiteral("T1");
    inbox.lastDirectory = clock.now();
    for (int i = 0; i < 50; ++i)
        inbox.rooms.append(SlackRoom(QStringLiteral("C%1").arg(i), QStringLiteral("raum-%1").arg(i)));

    std::vector<double> times;
    for (int run = 0; run < runs + 5; ++run) {
        clock.advance(46); // every conversation is due again
        inbox.lastDirectory = clock.now();
        bool done = false;
        QElapsedTimer timer;
        timer.start();
        inbox.tick(inbox.api, std::make_shared<SlackTask>(), [&done](std::optional<SlackError> error) {
            if (error)
                std::printf("pass failed: %s\n", qPrintable(error->description()));
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        // The first passes open the connections.
        if (run >= 5)
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return figures(std::move(times));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    int runs = 200;
    const QStringList arguments = QApplication::arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--runs")); at >= 0 && at + 1 < arguments.size())
        runs = std::max(1, arguments[at + 1].toInt());

    QTemporaryDir home;
    setHome(home.path());
    Defaults::setStandardPath(home.path() + QStringLiteral("/settings.json"));
    platform().setBackend(Backend::Sim);
    ManualClock clock;
    setClock(&clock);

    bool ok = report("timeline merge, 1,000 messages into 1,000", mergeTimes(runs), 5);
    ok = report("poll pass, 50 conversations, fake server", tickTimes(runs, clock), 50) && ok;
    setClock(nullptr);
    return ok ? 0 : 1;
}
