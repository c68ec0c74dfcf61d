// Saving and restoring a full conversation history: 24 conversations of 60 lines.
// Target: under 20 ms each, for the largest history the file may hold as well as
// for one of ordinary lines.
#include "agents/AgentPrefs.h"
#include "agents/ConversationBook.h"
#include "base/Clock.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

constexpr double targetMilliseconds = 20;

struct Setting {
    QTemporaryDir dir;
    ManualClock clock;
    Setting()
    {
        setHome(dir.path());
        qputenv("XDG_DATA_HOME", (dir.path() + "/.local/share").toLocal8Bit());
        Defaults::setStandardPath(dir.path() + "/settings.json");
        platform().setBackend(Backend::Sim);
        setClock(&clock);
        AgentPrefs::rememberConversations.set(true);
    }
};

Setting& setting()
{
    static Setting instance;
    return instance;
}

// Lines of German prose with a few characters outside ASCII and some that JSON
// escapes, `size` characters each.
void fill(ConversationBook& book, int size)
{
    const QString sample = QStringLiteral("Grüße aus „Köln“: \"Zitat\" und ein Pfad C:\\tmp\\x, dann\nneue Zeile. ");
    QString text;
    while (text.size() < size)
        text += sample;
    text.truncate(size);
    book.list.clear();
    for (int c = 0; c < 24; ++c) {
        Conversation conversation;
        conversation.profile = QStringLiteral("codex0");
        conversation.provider = QStringLiteral("codex");
        conversation.title = QStringLiteral("Gespräch %1").arg(c);
        conversation.homePath = QStringLiteral("/home/nutzer/.codex");
        conversation.thread = QStringLiteral("0199a2b4-7c1d-7f00-8000-%1").arg(c, 12, 10, QChar('0'));
        conversation.draft = QStringLiteral("Entwurf");
        for (int l = 0; l < 60; ++l)
            conversation.lines.append(Line { QUuid::createUuid(), l % 2 == 0, text });
        book.list.append(conversation);
    }
    book.selected = book.list.last().id;
}

void report(benchmark::State& state)
{
    const double bytes = double(QFileInfo(ConversationBook::archive()).size());
    state.counters["file_MB"] = bytes / 1e6;
    state.counters["target_ms"] = targetMilliseconds;
}

void BM_SaveHistory(benchmark::State& state)
{
    setting();
    ConversationBook book;
    fill(book, int(state.range(0)));
    for (auto _ : state)
        book.save();
    if (!book.current()->detail.isEmpty())
        state.SkipWithError(book.current()->detail.toStdString().c_str());
    report(state);
}

void BM_RestoreHistory(benchmark::State& state)
{
    setting();
    {
        ConversationBook book;
        fill(book, int(state.range(0)));
        book.save();
    }
    for (auto _ : state) {
        ConversationBook book;
        book.restore();
        if (book.list.size() != 24)
            state.SkipWithError("not restored");
        benchmark::DoNotOptimize(book.list);
    }
    report(state);
}

// 300 characters a line: an ordinary history (about 0.5 MB); 4,500: close to the
// largest file (about 7.5 MB).
BENCHMARK(BM_SaveHistory)->Arg(300)->Arg(4500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreHistory)->Arg(300)->Arg(4500)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::printf("Target: save and restore of a full history (24 x 60 lines) under %.0f ms each.\n", targetMilliseconds);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
