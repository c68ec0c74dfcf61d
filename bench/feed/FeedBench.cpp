// Long answers in the conversation feed, as the page shows them: a 2 MB answer
// streamed in 4 KB pieces (each piece applied to the feed and painted, as the
// page does on every change of the book), and reopening a conversation that holds
// 2 MB of answers (the feed made, filled and painted once). Targets: no piece
// over one frame (16.7 ms) on the main thread; reopening under 50 ms.
#include "../Verdict.h"

#include "agents/ConversationBook.h"
#include "agents/internal/ConversationFeed.h"
#include "base/Clock.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "panel/Model.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

namespace {

constexpr double frameMs = 1000.0 / 60;

// Prose in lines of about 70 characters, with a few marks outside ASCII.
QString prose(qsizetype characters, int seed)
{
    QString text;
    for (int i = 0; text.size() < characters; ++i)
        text += QStringLiteral("Absatz %1.%2: Grüße aus Köln, eine Zeile der Antwort mit etwas mehr Text.\n")
                    .arg(seed)
                    .arg(i);
    text.truncate(characters);
    return text;
}

Conversation conversationWith(const QList<QString>& answers)
{
    Conversation conversation;
    conversation.id = QUuid::createUuid();
    conversation.title = QStringLiteral("Codex · Standard");
    conversation.profile = QStringLiteral("codex0");
    conversation.provider = QStringLiteral("codex");
    for (const QString& answer : answers) {
        conversation.lines.append(Line { QUuid::createUuid(), true, QStringLiteral("Erzähl mehr.") });
        conversation.lines.append(Line { QUuid::createUuid(), false, answer });
    }
    return conversation;
}

// Processor time of this thread: what the main thread spent, whatever else runs on the machine.
double threadMs()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir dir;
    setHome(dir.path());
    Defaults::setStandardPath(dir.path() + "/settings.json");
    platform().setBackend(Backend::Sim);
    ManualClock clock;
    setClock(&clock);
    Model model;
    bench::Verdicts verdicts;

    // Streaming: 2 MB in 4 KB pieces.
    {
        ConversationFeed feed(model);
        feed.resize(628, 420);
        feed.show();
        Conversation conversation = conversationWith({ QString() });
        feed.apply(conversation, false);
        settle();
        const QString whole = prose(2 << 20, 0);
        bench::Samples pieces;
        bench::Samples busy;
        for (qsizetype at = 4096; at <= whole.size(); at += 4096) {
            conversation.lines.last().text = whole.left(at);
            QElapsedTimer timer;
            const double before = threadMs();
            timer.start();
            feed.apply(conversation, false);
            settle();
            pieces.add(double(timer.nsecsElapsed()) / 1e6);
            busy.add(threadMs() - before);
        }
        verdicts.below("a 2 MB answer streamed in 4 KB pieces, per piece", pieces, frameMs, "ms");
        verdicts.below("  the same, processor time of the main thread", busy, frameMs, "ms");
        std::printf("  p90 %.3f ms, p99 %.3f ms (processor time p99 %.3f ms) over %zu pieces\n", pieces.quantile(0.9),
            pieces.quantile(0.99), busy.quantile(0.99), pieces.values.size());
    }

    // Reopening: four answers of 512 KB each.
    {
        const Conversation conversation
            = conversationWith({ prose(512 << 10, 1), prose(512 << 10, 2), prose(512 << 10, 3), prose(512 << 10, 4) });
        std::unique_ptr<ConversationFeed> feed;
        const bench::Samples reopen = bench::time(
            9,
            [&] {
                feed = std::make_unique<ConversationFeed>(model);
                feed->resize(628, 420);
                feed->show();
                feed->apply(conversation, false);
                settle();
            },
            [&] {
                feed.reset();
                settle();
            });
        verdicts.below("reopening a conversation with 2 MB of answers", reopen, 50, "ms", true);
    }
    return verdicts.exitCode();
}
