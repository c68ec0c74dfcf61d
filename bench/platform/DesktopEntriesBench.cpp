// The installed applications' desktop entries at 2,500, 10,000 and 20,000
// entries, each id also in a system folder below (the duplicates an earlier
// folder overrides): reading them all, and then matching 20 running windows to
// their entries, as describing the windows at start-up does on the main thread.
// Target: linear, the matches under 20 ms at 20,000 entries.
#include "../Verdict.h"

#include "platform/real/DesktopEntries.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

void writeEntries(const QString& folder, int count)
{
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        QFile file(folder + QStringLiteral("/org.example.App%1.desktop").arg(i, 5, 10, QChar('0')));
        file.open(QIODevice::WriteOnly);
        file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Anwendung %1\nExec=/usr/bin/app%1 %U\n"
                                  "Icon=app%1\nStartupWMClass=AppClass%1\nCategories=Utility;\n")
                       .arg(i)
                       .toUtf8());
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    bench::Verdicts verdicts;
    std::vector<std::pair<int, double>> perEntry;
    for (int count : { 2500, 10000, 20000 }) {
        QTemporaryDir dir;
        writeEntries(dir.path() + "/user/applications", count);
        writeEntries(dir.path() + "/system/applications", count);
        qputenv("XDG_DATA_HOME", (dir.path() + "/user").toLocal8Bit());
        qputenv("XDG_DATA_DIRS", (dir.path() + "/system").toLocal8Bit());
        std::unique_ptr<DesktopEntries> entries;
        const bench::Samples load = bench::time(
            5, [&] { entries->count(); }, [&] { entries = std::make_unique<DesktopEntries>(); });
        // Twenty windows: classes spread over the list, some only by program name, one unknown.
        const bench::Samples match = bench::time(5, [&] {
            for (int w = 0; w < 20; ++w) {
                const int i = (w * 7919) % count;
                if (w % 3 == 0)
                    entries->match(QString(), QStringLiteral("app%1").arg(i), QStringLiteral("app%1").arg(i));
                else if (w == 19)
                    entries->match(QStringLiteral("Unbekannt"), QStringLiteral("unbekannt"), QStringLiteral("x"));
                else
                    entries->match(QStringLiteral("AppClass%1").arg(i), QString(), QString());
            }
        });
        if (entries->count() != size_t(count)) {
            std::printf("expected %d entries, read %zu\n", count, entries->count());
            return 1;
        }
        verdicts.below(QStringLiteral("read %1 entries (and %1 overridden)").arg(count).toStdString(), load, 1e9, "ms");
        perEntry.emplace_back(count, load.median() / count);
        verdicts.below(QStringLiteral("match 20 windows, %1 entries").arg(count).toStdString(), match,
            count == 20000 ? 20 : 1e9, "ms");
    }
    // Linear: per entry, the largest set costs at most twice the smallest.
    verdicts.value(
        "reading, cost per entry at 20,000 / at 2,500", perEntry.back().second / perEntry.front().second, 2, "x");
    return verdicts.exitCode();
}
