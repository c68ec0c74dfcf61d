// The command index at the scale of 10,000 plug-ins: a plug-in folder of 10,000
// manifests with 30 commands each (half of them named alike across plug-ins, so
// their routes are "id:command"; half link plug-ins with a link per command) and
// 400 characters of keywords each, as the registry reads them at launch. Measured
// in a fresh process each time, five times:
//   ready     from the first query to the index being in (built off the main thread)
//   gap       the longest the main thread went without handling an event meanwhile,
//             and the slowest of the keys typed meanwhile (one every 16 ms)
//   peak      the process's most memory while the index is built, above what the
//             registry's own tables hold; kept: what stays in use afterwards
//   key       one query through the index, median and maximum over a set of queries,
//             beside the same queries as one pass over the table (the peer)
//   switch    a plug-in switched off and the next query: the registry's activation,
//             and the query (the index stays as it is)
// Target: ready under 1 s (median), peak under 200 MiB (maximum), the main thread
// never away for a frame and a half (25 ms, maximum). The verdict fails the run
// when a target is missed.
//
//   bench_commands                  everything
//   bench_commands --fixture DIR    keep the fixture in DIR (made there when missing)
//   bench_commands --child DIR      one measurement in this process
#include "base/Defaults.h"
#include "base/Globals.h"
#include "base/TextFold.h"
#include "panel/Model.h"
#include "plugins/Plugins.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;
// The conversion to a floating-point duration keeps fractions, so 1,500,000 ns come out as 1.5 and
// not as 1.
double ms(Steady::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The fixture and the check after loading both rest on these two counts: 10,000 plug-ins times 30
// commands are 300,000 rows. A kept fixture folder is not made anew when they change, so it has to
// be deleted first.
constexpr int pluginCount = 10000;
constexpr int commandsEach = 30;
constexpr int keywordCharacters = 400;
constexpr int runs = 5;
constexpr double readyTarget = 1000;
constexpr double peakTarget = 200;
constexpr double gapTarget = 25;

// ---- the fixture ------------------------------------------------------------------

const char* const vocabulary[] = { "suche", "finden", "öffnen", "werkzeug", "liste", "befehl", "übersicht",
    "startseite", "datei", "ordner", "notiz", "kalender", "termin", "fenster", "bild", "text", "übersetzen", "rechnen",
    "wetter", "karte", "musik", "video", "nachricht", "projekt", "aufgabe", "zeit", "größe", "schlüssel", "ändern",
    "prüfen", "kopieren", "einfügen", "teilen", "drucken", "export", "import", "vorlage", "entwurf", "bericht",
    "rechnung", "kontakt", "adresse", "straße", "planung", "budget", "vertrag", "angebot", "skizze" };
const char* const nameWords[] = { "Werkzeug", "Übersetzer", "Notizblock", "Zeiterfassung", "Wörterbuch", "Zähler",
    "Konverter", "Passwörter", "Bildschirmfoto", "Wetterdienst" };

// True only when the whole array was accepted. An empty array counts as written, since 0 equals
// its size, which the completion marker relies on.
bool write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Backslashes are doubled before the quotes are escaped; the other way round, the backslash put
// before each quote would be doubled too and the string would end early. Control characters pass
// through unescaped, so callers must not hand in any.
QString jsonText(const QString& text)
{
    QString out = text;
    out.replace('\\', QLatin1String("\\\\")).replace('"', QLatin1String("\\\""));
    return '"' + out + '"';
}

bool makeFixture(const QString& folder)
{
    // The marker is written last, after every manifest, so a folder left half made by an
    // interrupted run lacks it and is written again in full. With the marker there, the folder is
    // taken as it is.
    if (QFile::exists(folder + "/complete"))
        return true;
    // The fixed seed makes the same sequence of keywords in every new fixture, so runs on
    // different folders measure the same text.
    std::mt19937 random(31);
    for (int i = 0; i < pluginCount; ++i) {
        const QString id = QStringLiteral("werk-%1").arg(i);
        const QString dir = folder + "/" + id + ".delvane";
        if (!QDir().mkpath(dir))
            return false;
        // Even commands are named alike in every plug-in, odd ones carry the plug-in's number:
        // plug-in 99 gets los-6 like all the others, but b7-99 for itself alone.
        QStringList commands;
        for (int j = 0; j < commandsEach; ++j)
            commands << (j % 2 == 0 ? QStringLiteral("los-%1").arg(j) : QStringLiteral("b%1-%2").arg(j).arg(i));
        QString keywords;
        while (keywords.size() < keywordCharacters)
            keywords += QString::fromUtf8(vocabulary[random() % std::size(vocabulary)])
                + QString::number(random() % 100) + ' ';
        // The loop stops only after a whole word has gone past the limit, so the text is cut back
        // to exactly 400 UTF-16 units, and its last word may be a fragment.
        keywords.truncate(keywordCharacters);
        const bool linked = i % 2 == 0;
        // The first arg call fills %1; the second takes its four texts in a single pass, so a
        // percent sign inside one of them would not be taken for a placeholder.
        QString json
            = QStringLiteral(R"({"api":%1,"id":"%2","name":%3,"summary":%4,"keywords":%5,"commands":[)")
                  .arg(linked ? 1 : 2)
                  .arg(id, jsonText(QStringLiteral("%1 Nummer %2").arg(nameWords[i % std::size(nameWords)]).arg(i)),
                      jsonText(QStringLiteral("Hilft bei allem, was Nummer %1 angeht").arg(i)), jsonText(keywords));
        QStringList quoted;
        for (const QString& command : commands)
            quoted << jsonText(command);
        json += quoted.join(',') + ']';
        if (linked) {
            QStringList links;
            for (const QString& command : commands)
                links << jsonText(command) + ':'
                        + jsonText(QStringLiteral("https://werk.example.org/%1/%2").arg(id, command));
            json += QStringLiteral(R"(,"links":{)") + links.join(',') + '}';
        }
        json += '}';
        if (!write(dir + "/plugin.json", json.toUtf8()))
            return false;
        // Plug-ins with an odd number have no links and get a script instead. Here, as with the
        // manifest, a failed write ends the work before the marker exists.
        if (!linked && !write(dir + "/main.js", "const plugin=definePlugin({run:()=>''})"))
            return false;
    }
    return write(folder + "/complete", QByteArray());
}

// ---- memory -----------------------------------------------------------------------

long statusKiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The colon makes the whole key match, not just the start of a longer one. After it, stol
    // skips the blanks and stops at the unit, leaving the bare KiB number; a key that is not found
    // gives -1.
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0)
            return std::stol(line.substr(prefix.size()));
    return -1;
}

void resetPeak()
{
    // On Linux, writing 5 here sets the process's peak resident size (VmHWM) back to its present
    // size. Without it the peak of loading the registry would still stand when the index is
    // measured.
    std::ofstream("/proc/self/clear_refs") << "5";
}

long inUseKiB()
{
    // Freed heap pages are handed back to the system first; otherwise memory that the allocator
    // merely holds on to would count as in use.
    malloc_trim(0);
    return statusKiB("VmRSS");
}

// ---- one measurement --------------------------------------------------------------

const char* const queries[] = { "los", "los-4", "werk-77", "werk-1234:los-6", "b7-99", "notiz", "öffnen5", "zeit1",
    "nummer 42", "wörterbuch", "x", "kalender termin", "ordner3 datei", "zz", "ü", "2" };

// The rows of one pass over the whole table, as the rules state it: the peer.
int scanRows(const QString& text)
{
    // The term is lowered once and compared with the route case-sensitively, while the other texts
    // are searched without regard to case. An empty term would be a prefix of every route and
    // count all rows.
    const QString term = trimBlanks(text.toLower());
    const QStringList words = term.split(' ', Qt::SkipEmptyParts);
    const Plugins& registry = plugins();
    int found = 0;
    for (const CommandAction& action : Model::actions()) {
        const QString& route = action[0];
        if (route == term || route.startsWith(term) || action[2].contains(term, Qt::CaseInsensitive)
            || route.contains(term)) {
            // A row counted here skips the keyword test, so it can't be counted twice.
            ++found;
            continue;
        }
        const PluginInfo* owner = registry.commandFor(route);
        if (owner && owner->keywords && !owner->keywords->isEmpty()) {
            // Every word must occur somewhere in the owner's keywords, in any order and also
            // inside longer words. The match then adds 1 for this command, so a plug-in found by
            // keywords counts once per command.
            bool all = true;
            for (const QString& word : words)
                all = all && owner->keywords->contains(word, Qt::CaseInsensitive);
            found += all;
        }
    }
    return found;
}

// Takes a copy because sorting reorders it. With an even number of values the upper of the two
// middle ones is returned: the four scan times give the third smallest, the five runs the true
// middle. No values give 0.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double maximum(const std::vector<double>& values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

// Processor time of the whole process so far, every thread.
double cpuMs()
{
    rusage usage {};
    // User and system time are added up in microseconds, then divided: 2 s and 500,000 µs make
    // 2,500 ms.
    getrusage(RUSAGE_SELF, &usage);
    return (double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6
               + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec))
        / 1000;
}

// Prints: ready_ms gap_ms keys_meanwhile slowest_key_ms peak_mib kept_mib key_median_ms key_max_ms
//         scan_median_ms scan_max_ms activation_ms query_after_switch_ms registry_mib reload_ms rows cpu_ms
int measure(QApplication& application, const QString& folder)
{
    Plugins& registry = plugins();
    registry.folder = folder;
    // Taken before the registry loads, so that the later difference to the second reading is what
    // its tables hold.
    const long empty = inUseKiB();
    const Steady::time_point loading = Steady::now();
    registry.reload();
    const double reloadMs = ms(Steady::now() - loading);
    const qsizetype rows = registry.actions().size();
    // A fixture that loaded only in part would give figures that look too good, so the counts must
    // be exact before anything is timed.
    if (registry.installed().size() != pluginCount || rows != qsizetype(pluginCount) * commandsEach) {
        std::fprintf(stderr, "the fixture did not load: %lld plug-ins, %lld commands, first issue: %s\n",
            qlonglong(registry.installed().size()), qlonglong(rows), qPrintable(registry.issues().value(0)));
        return 1;
    }
    Model model;
    // The baseline for peak and kept. It must come after the registry and the model exist and
    // before the first query, and the peak is reset right after it so that both start from the
    // same level.
    const long before = inUseKiB();
    resetPeak();

    // A timer that fires every millisecond while the main thread is free, and a key
    // every 16 ms: what the user could do while the index is built.
    double longest = 0, slowestKey = 0;
    int keys = 0;
    Steady::time_point last = Steady::now();
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    // Each tick measures the time since the one before it, so whatever kept the event loop busy in
    // between shows up as one long gap.
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const Steady::time_point now = Steady::now();
        longest = std::max(longest, ms(now - last));
        last = now;
    });
    QTimer typing;
    typing.setTimerType(Qt::PreciseTimer);
    QObject::connect(&typing, &QTimer::timeout, [&] {
        const Steady::time_point start = Steady::now();
        model.commandRows(QString::fromUtf8(queries[keys % std::size(queries)]));
        slowestKey = std::max(slowestKey, ms(Steady::now() - start));
        ++keys;
    });

    const double cpuBefore = cpuMs();
    const Steady::time_point start = Steady::now();
    Steady::time_point ready;
    // The signal may come more than once; only the first one that finds the index in sets the
    // time. Quitting goes through a timer of zero so that it happens inside the event loop: a quit
    // called before exec() would have no effect.
    QObject::connect(&model, &Model::changed, &application, [&] {
        if (ready == Steady::time_point() && model.commandsIndexed()) {
            ready = Steady::now();
            QTimer::singleShot(0, &application, &QCoreApplication::quit);
        }
    });
    // This query sets off the build. Its own duration counts towards ready, but the gap is counted
    // only from the reset of the last tick below.
    model.commandRows(QStringLiteral("l"));
    ticks.start(1);
    typing.start(16);
    last = Steady::now();
    // Ends the loop after a minute if the index never comes; the check after the loop then turns
    // that into a failure.
    QTimer::singleShot(60000, &application, &QCoreApplication::quit);
    application.exec();
    ticks.stop();
    typing.stop();
    // The stretch from the last tick to the end of the loop has no tick of its own to record it.
    longest = std::max(longest, ms(Steady::now() - last));
    if (!model.commandsIndexed()) {
        std::fprintf(stderr, "the index did not come within a minute\n");
        return 1;
    }
    // Read before the query rounds below, so their processor time stays out of the figure. The
    // peak is likewise read before anything else can raise it.
    const double cpu = cpuMs() - cpuBefore;
    const long peak = statusKiB("VmHWM") - before;
    const long kept = inUseKiB() - before;

    std::vector<double> keyMs, scanMs;
    // Three rounds over 16 queries give 48 samples.
    for (int round = 0; round < 3; ++round)
        for (const char* query : queries) {
            const Steady::time_point t0 = Steady::now();
            model.commandRows(QString::fromUtf8(query));
            keyMs.push_back(ms(Steady::now() - t0));
        }
    // The peer runs on four of the queries above, once each.
    for (const char* query : { "los-4", "notiz", "nummer 42", "zz" }) {
        const Steady::time_point t0 = Steady::now();
        scanRows(QString::fromUtf8(query));
        scanMs.push_back(ms(Steady::now() - t0));
    }

    // Holding the old catalogue keeps its address taken, so a rebuilt one could not land there and
    // pass the pointer comparison below as the same.
    const std::shared_ptr<const CommandCatalogue> catalogue = registry.catalogue();
    const Steady::time_point t0 = Steady::now();
    registry.toggle(QStringLiteral("werk-17"), false);
    const double activation = ms(Steady::now() - t0);
    const Steady::time_point t1 = Steady::now();
    // Asks for the very plug-in just switched off, so that its rows would turn up if they were
    // still offered. The colon in the tag check below keeps werk-170 and its like, which rightly
    // match, from being mistaken for it.
    const QList<Row> after = model.commandRows(QStringLiteral("werk-17"));
    const double switched = ms(Steady::now() - t1);
    if (registry.catalogue() != catalogue || !model.commandsIndexed()) {
        std::fprintf(stderr, "the switch rebuilt the index\n");
        return 1;
    }
    for (const Row& row : after)
        if (row.tag.startsWith(QLatin1String("/werk-17:"))) {
            std::fprintf(stderr, "a command of the plug-in switched off is offered\n");
            return 1;
        }

    // The report finds these 16 figures by position, so a change in their order or number must be
    // made there too. Memory is turned from KiB into MiB here.
    std::printf("%.1f %.1f %d %.2f %.1f %.1f %.3f %.3f %.1f %.1f %.1f %.3f %.1f %.0f %lld %.0f\n", ms(ready - start),
        longest, keys, slowestKey, double(peak) / 1024, double(kept) / 1024, median(keyMs), maximum(keyMs),
        median(scanMs), maximum(scanMs), activation, switched, double(before - empty) / 1024, reloadMs, qlonglong(rows),
        cpu);
    return 0;
}

// Starts this same program again with a home of its own, so that neither the user's settings nor
// an earlier run's caches play a part. A child that fails or takes over ten minutes ends the whole
// benchmark.
QList<double> runChild(const QString& folder, const QString& home)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("HOME"), home);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home + "/.config");
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home + "/.local/share");
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + "/.cache");
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + "/.run");
    QDir().mkpath(home + "/.run");
    // The XDG rules ask for a runtime directory that only its owner can enter.
    QFile::setPermissions(home + "/.run", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    child.setProcessEnvironment(environment);
    // Error messages go straight to the terminal, which leaves nothing but the figures on the
    // standard output parsed below.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--child"), folder });
    if (!child.waitForFinished(600000) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        qFatal("the measurement failed");
    QList<double> figures;
    // Simplifying removes the final line break, which would otherwise cling to the last figure.
    for (const QByteArray& word : child.readAllStandardOutput().simplified().split(' '))
        figures << word.toDouble();
    return figures;
}

// The load average over the last minute, the first number in the file; it stays 0 when the file
// can't be read.
double load()
{
    double one = 0;
    std::ifstream("/proc/loadavg") >> one;
    return one;
}

int report(const QString& fixture)
{
    // Removed again when the function returns, and with it the fixture, unless a folder was given.
    QTemporaryDir scratch;
    const QString folder = fixture.isEmpty() ? scratch.path() + "/Plugins" : fixture;
    std::printf("making the fixture (%d plug-ins, %d commands each, %d characters of keywords)...\n", pluginCount,
        commandsEach, keywordCharacters);
    // Shows the line before the long silent work, even when the output is buffered because it goes
    // to a file or pipe.
    std::fflush(stdout);
    if (!makeFixture(folder)) {
        std::fprintf(stderr, "cannot write the fixture in %s\n", qPrintable(folder));
        return 1;
    }
    // One column per figure, in the order the child prints them, each gathering one value per run.
    std::vector<std::vector<double>> columns(16);
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir home;
        const QList<double> figures = runChild(folder, home.path());
        for (qsizetype i = 0; i < figures.size() && i < qsizetype(columns.size()); ++i)
            columns[std::size_t(i)].push_back(figures[i]);
    }
    const auto med = [&](int i) { return median(columns[std::size_t(i)]); };
    const auto max = [&](int i) { return maximum(columns[std::size_t(i)]); };

    std::printf("\ncommand index of %.0f commands from %d plug-ins (%d fresh processes; median / maximum)\n", med(14),
        pluginCount, runs);
    std::printf("  registry at launch: reload %.0f / %.0f ms, its tables %.0f / %.0f MiB\n", med(13), max(13), med(12),
        max(12));
    std::printf("  index ready off the main thread     %8.0f / %8.0f ms     target under %.0f ms (median)\n", med(0),
        max(0), readyTarget);
    std::printf("  processor time meanwhile, all threads %6.0f / %8.0f ms     (machine: %u threads, load %.1f)\n",
        med(15), max(15), std::thread::hardware_concurrency(), load());
    std::printf("  main thread away at most            %8.1f / %8.1f ms     target under %.0f ms (maximum)\n", med(1),
        max(1), gapTarget);
    std::printf("  keys typed meanwhile                %8.0f / %8.0f        slowest %.2f / %.2f ms\n", med(2), max(2),
        med(3), max(3));
    std::printf("  memory while building, above tables %8.1f / %8.1f MiB    target under %.0f MiB (maximum)\n", med(4),
        max(4), peakTarget);
    std::printf("  memory kept by the index            %8.1f / %8.1f MiB\n", med(5), max(5));
    // The left figure is the median of the runs' medians, the right one the slowest single query
    // of all runs.
    std::printf(
        "  one query through the index         %8.3f / %8.3f ms (median of the queries; slowest)\n", med(6), max(7));
    std::printf("  the same as one pass over the table %8.1f / %8.1f ms (peer)\n", med(8), max(9));
    std::printf("  a plug-in switched off: activation  %8.1f / %8.1f ms, next query %.3f / %.3f ms, index kept\n",
        med(10), max(10), med(11), max(11));
    // Ready is judged on the median, so runs of 800, 900, 950, 1200 and 1300 ms pass with 950,
    // while a single run at 200 MiB or 25 ms fails. At least one key must have been typed in the
    // median run, or the figures for typing would rest on nothing.
    const bool met = med(0) < readyTarget && max(4) < peakTarget && max(1) < gapTarget && med(2) >= 1;
    std::printf("  verdict: %s\n", met ? "met" : "MISSED");
    return met ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // The child needs the full QApplication, which draws offscreen through the environment set by
    // the parent. The parent only starts processes and prints, so the core application is enough
    // for it.
    if (argc == 3 && QByteArray(argv[1]) == "--child") {
        QApplication application(argc, argv);
        return measure(application, QString::fromLocal8Bit(argv[2]));
    }
    QString fixture;
    // The bound leaves room for the value, so a --fixture at the very end is ignored and a
    // temporary folder is used. If the option is repeated, the last one counts.
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--fixture")
            fixture = QString::fromLocal8Bit(argv[i + 1]);
    QCoreApplication application(argc, argv);
    return report(fixture);
}
