// Saving and restoring a full conversation history: 24 conversations of 60 lines.
// Target: under 20 ms each (median of 15 runs), for the largest history the file
// may hold as well as for one of ordinary lines.
#include "../Verdict.h"

#include "agents/AgentPrefs.h"
#include "agents/ConversationBook.h"
#include "base/Clock.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "platform/Platform.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    setting();
    bench::Verdicts verdicts;
    // 300 characters a line: an ordinary history (about 0.5 MB); 4,500: close to
    // the largest file (about 7.5 MB).
    for (int size : { 300, 4500 }) {
        ConversationBook book;
        fill(book, size);
        const bench::Samples save = bench::time(15, [&] { book.save(); });
        if (!book.current()->detail.isEmpty()) {
            std::printf("save failed: %s\n", qPrintable(book.current()->detail));
            return 1;
        }
        const double megabytes = double(QFileInfo(ConversationBook::archive()).size()) / 1e6;
        bool restored = true;
        const bench::Samples restore = bench::time(15, [&] {
            ConversationBook again;
            again.restore();
            restored = restored && again.list.size() == 24;
        });
        if (!restored) {
            std::printf("the history was not restored\n");
            return 1;
        }
        const std::string label = " (" + std::to_string(size) + " characters a line, "
            + QString::number(megabytes, 'f', 1).toStdString() + " MB)";
        verdicts.below("save, on the calling thread" + label, save, targetMilliseconds, "ms", true);
        verdicts.below("restore, on the calling thread" + label, restore, targetMilliseconds, "ms", true);
    }
    return verdicts.exitCode();
}
