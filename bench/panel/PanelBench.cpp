// What the user feels of the launcher panel. A keystroke is timed through the real
// MainView in the real panel window: the key monitor hands it to the model, the
// search field takes it, the view refreshes from the model and the window paints
// and flushes. File rows arriving (the background search's results landing) and
// arrow keys in file rows are timed as main-thread work, with the real workspace's
// icons (desktop entries and the icon theme). Each configuration, offscreen and
// under a private Xvfb with openbox at scale 1 and 2, runs in a process of its own
// that this program starts; the figures are printed side by side with one frame
// (16.7 ms). Then the model's own per-key work at 10,000 commands and 10,000
// applications. Each target gets a verdict at scale 1 and 2 (Xvfb where it ran);
// the program fails when one is missed.
//
//   bench_panel                      everything
//   bench_panel --passes N           type the script N times per configuration (default 2)
//   bench_panel --only offscreen|xvfb
//   bench_panel --fixture DIR        keep the fixture in DIR (made there when missing)
//   bench_panel --child --fixture DIR [--report-over MS]
//                                    one configuration in this process (QT_QPA_PLATFORM, QT_SCALE_FACTOR);
//                                    names the keys and arrivals slower than MS

#include "../Verdict.h"
#include "base/Clock.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "base/Queues.h"
#include "base/Subprocess.h"
#include "base/TextFold.h"
#include "panel/AppCatalog.h"
#include "panel/FileIndex.h"
#include "panel/Model.h"
#include "panel/PanelKey.h"
#include "panel/views/FileIcons.h"
#include "panel/views/MainView.h"
#include "panel/views/Panel.h"
#include "panel/views/ResultList.h"
#include "platform/Platform.h"
#include "platform/real/X11Workspace.h"
#include "plugins/Plugins.h"
#include "support/X11Session.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Steady = std::chrono::steady_clock;
constexpr double frameMs = 1000.0 / 60;

double msSince(Steady::time_point start)
{
    return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(share * double(values.size())));
    return values[at];
}

double median(const std::vector<double>& values)
{
    return percentile(values, 0.5);
}

// ---- the fixture: a home folder with real files and real desktop entries ----------

const char* const fileWords[] = { "notiz", "rechnung", "bericht", "protokoll", "entwurf", "foto", "budget", "vertrag",
    "angebot", "skizze", "planung", "liste" };
const char* const capitalWords[] = { "Notiz", "Rechnung", "Bericht", "README", "Protokoll", "Entwurf", "Budget" };
const char* const extensions[] = { ".txt", ".md", ".pdf", ".png", ".jpg", ".odt", ".ods", ".cpp", ".h", ".py", ".json",
    ".html", ".csv", ".zip", ".svg", ".mp3", ".mp4", ".sh" };
const char* const folders[] = { "dokumente", "bilder", "quellen", "archiv", "entwuerfe", "export" };
const char* const appWords[] = { "Terminal", "Mail", "Kalkulator", "Kalender", "Texteditor", "Dateien", "Browser",
    "Musik", "Fotos", "Notizen", "Rechner", "Karten", "Bilder", "Uhr", "Wetter", "Kontakte" };
// Icons of the desktop entries: some in the icon themes, some in /usr/share/pixmaps,
// some nowhere (every place is tried before the answer is "none").
const char* const appIcons[] = { "gvim", "openjdk-17", "gcr-key", "gcr-password", "openbox", "debian-logo", "python3",
    "utilities-terminal", "firefox-esr", "org.example.Missing" };
const char* const commandWords[] = { "Werkzeug", "Übersetzer", "Notizblock", "Zeiterfassung", "Wörterbuch", "Zähler",
    "Konverter", "Passwörter", "Bildschirmfoto", "Wetterdienst" };

constexpr int fixtureApps = 2000;
constexpr int fixtureFiles = 6000;
constexpr int indexRows = 1000000;
constexpr int pluginCommands = 1000;

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(content) == content.size();
}

bool makeFixture(const QString& root)
{
    const QString projects = root + "/home/projects";
    int made = 0;
    for (int project = 0; made < fixtureFiles; ++project) {
        for (const char* folder : folders) {
            const QString dir = QStringLiteral("%1/projekt-%2/%3").arg(projects).arg(project).arg(folder);
            if (!QDir().mkpath(dir))
                return false;
            for (int i = 0; i < 40 && made < fixtureFiles; ++i, ++made) {
                const int pick = (made * 7 + project) % 10;
                const QString word = QString::fromUtf8(
                    pick < 2 ? capitalWords[made % std::size(capitalWords)] : fileWords[made % std::size(fileWords)]);
                const QString name = QStringLiteral("%1-%2%3").arg(word).arg(made).arg(
                    QString::fromLatin1(extensions[(made / 3) % std::size(extensions)]));
                if (!writeFile(dir + '/' + name, QByteArray()))
                    return false;
            }
        }
    }
    const QString apps = root + "/apps";
    if (!QDir().mkpath(apps))
        return false;
    for (int i = 0; i < fixtureApps; ++i) {
        const QByteArray name = QByteArray(appWords[i % std::size(appWords)]) + ' ' + QByteArray::number(i);
        const QByteArray entry = "[Desktop Entry]\nType=Application\nName=" + name
            + "\nExec=/bin/true\nIcon=" + appIcons[i % std::size(appIcons)] + "\n";
        if (!writeFile(QStringLiteral("%1/app-%2.desktop").arg(apps).arg(i), entry))
            return false;
    }
    return true;
}

// Synthetic rows after the real tree, up to a million: their folders do not exist.
void fillIndex(FileIndex& index)
{
    QByteArray chunk;
    for (qsizetype i = index.count(); i < indexRows; ++i) {
        chunk += "/srv/archiv/jahr-" + QByteArray::number(i / 50000) + "/ordner-" + QByteArray::number(i / 200) + '/'
            + fileWords[(i * 5) % std::size(fileWords)] + '-' + QByteArray::number(i)
            + extensions[i % std::size(extensions)];
        chunk += '\0';
        if (chunk.size() > FileIndex::chunkSize) {
            index.append(chunk);
            chunk.clear();
        }
    }
    index.append(chunk);
    index.squeeze();
}

// ---- the registry ---------------------------------------------------------------

PluginInfo pluginCommand(int i)
{
    PluginInfo info;
    const QString word = QString::fromUtf8(commandWords[i % std::size(commandWords)]);
    info.id = QStringLiteral("plugin-%1").arg(i);
    info.name = QStringLiteral("%1 %2").arg(word).arg(i);
    info.summary = QStringLiteral("Hilft bei Aufgabe %1").arg(i);
    info.commands = { QStringLiteral("%1%2").arg(foldText(word).remove(' ')).arg(i) };
    if (i % 4 == 0)
        info.keywords = QStringLiteral("notizen memo liste aufgabe%1").arg(i);
    info.revision = QStringLiteral("r%1").arg(i);
    return info;
}

// The three first-party plug-ins and `count` plug-in commands, a quarter with keywords.
void fillRegistry(int count)
{
    Plugins::Tables tables;
    for (const char* id : { "dock", "slack", "quarn" }) {
        PluginInfo info;
        info.id = QString::fromLatin1(id);
        tables.active.insert(info.id, info);
    }
    for (int i = 0; i < count; ++i) {
        const PluginInfo info = pluginCommand(i);
        tables.active.insert(info.id, info);
        for (const QString& command : info.commands) {
            tables.commands.insert(command, info);
            tables.actions.append({ command, QStringLiteral("puzzlepiece.extension"), info.name, *info.summary });
        }
    }
    plugins().setTablesForTesting(std::move(tables));
}

// Synthetic applications with two keys each, as the catalogue makes them.
QList<AppEntry> syntheticApps(int count)
{
    QList<AppEntry> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString name = QString::fromLatin1(appWords[i % std::size(appWords)]) + QStringLiteral(" %1").arg(i);
        AppEntry app;
        app.entry = makeEntry(name, QStringLiteral("/usr/share/applications/app-%1.desktop").arg(i));
        app.keys = { foldText(name), foldText(QStringLiteral("app-%1").arg(i)) };
        list.append(app);
    }
    return list;
}

// ---- one configuration: the real panel -------------------------------------------

std::atomic<int> iconLookups { 0 };
std::atomic<int> mainThreadIconLookups { 0 };

// Holds look-ups off the main thread back while a keystroke is timed, so that the
// icons it asked for arrive after its paint, as they would in the user's time,
// and their drawing is counted apart.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = true;

    void set(bool value)
    {
        {
            std::lock_guard lock(mutex);
            open = value;
        }
        changed.notify_all();
    }
    void pass()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return open; });
    }
};
Gate iconGate;

// The real workspace, counting where its icons are looked up.
class CountingWorkspace : public X11Workspace {
public:
    QImage icon(const QString& path, int pixelSize) override
    {
        ++iconLookups;
        if (isMainThread())
            ++mainThreadIconLookups;
        else
            iconGate.pass();
        return X11Workspace::icon(path, pixelSize);
    }
};

// Keys and arrivals slower than this are named on standard error (0: none).
double reportOver = 0;

// Whether work the view started is still under way (icons being looked up).
std::function<bool()> viewBusy = [] { return false; };

// Counts every event and the paints of the panel's root view; hands key presses
// to the model first, as the application's key monitor does.
class Watch : public QObject {
public:
    Watch(Model& model, QWidget* window, QWidget* root)
        : model_(model)
        , window_(window)
        , root_(root)
    {
    }

    quint64 events = 0;
    int paints = 0;
    bool fresh = false; // set before each key press

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        ++events;
        if (event->type() == QEvent::Paint && watched == root_)
            ++paints;
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || widget->window() != window_ || !fresh)
            return false;
        // A key press travels up through the parents of the widget that did not take
        // it; only its first delivery counts.
        fresh = false;
        return model_.key(PanelKey::from(*static_cast<QKeyEvent*>(event)));
    }

private:
    Model& model_;
    QWidget* window_;
    QWidget* root_;
};

struct Span {
    double wallMs = 0;
    double busyMs = 0; // time spent handling events, waits between them left out
};

// Handles events until none is left; while `waiting` holds, waits for more.
Span runUntilIdle(Watch& watch, const std::function<bool()>& waiting)
{
    Span span;
    const auto start = Steady::now();
    for (;;) {
        const quint64 before = watch.events;
        const auto turn = Steady::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (watch.events != before) {
            span.busyMs += msSince(turn);
            continue;
        }
        if (waiting && waiting() && msSince(start) < 5000) {
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            continue;
        }
        break;
    }
    span.wallMs = msSince(start);
    return span;
}

struct Session {
    std::vector<double> keys; // key to painted, wall time
    std::vector<int> paints; // root-view paints per key
    std::vector<double> late; // main-thread work after the paint (icons arriving)
    std::vector<double> arrivals; // file rows arriving, main-thread time up to the last icon
    std::vector<double> arrows; // arrow keys while file rows show, key to painted
    std::vector<double> arrowsLate;
};

class Typist {
public:
    Typist(Model& model, MainView& view, Watch& watch, ManualClock& clock)
        : model_(model)
        , view_(view)
        , watch_(watch)
        , clock_(clock)
    {
    }

    Session session;

    void run(int passes)
    {
        static const char* const words[] = { "notiz", "rechnung", "term", "bericht", "werk", "foto", "mail",
            "protokoll", "budget", "kalk", "entwurf", "vertrag", "angebot", "skizze", "planung", "mu" };
        for (int pass = 0; pass < passes; ++pass) {
            for (const char* word : words) {
                for (const char* c = word; *c; ++c)
                    type(*c);
                arrive();
                if (fileRowsShow())
                    for (int key : { Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Up })
                        arrow(key);
                for (const char* c = word; *c; ++c)
                    press(Qt::Key_Backspace, 0, session.keys, session.late);
                arrive();
            }
        }
    }

private:
    QWidget* target() const
    {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus : view_.searchField();
    }

    void type(char c) { press(0, c, session.keys, session.late); }

    void arrow(int key) { press(key, 0, session.arrows, session.arrowsLate); }

    void press(int key, char c, std::vector<double>& into, std::vector<double>& late)
    {
        const int paintsBefore = watch_.paints;
        iconGate.set(false);
        const auto start = Steady::now();
        watch_.fresh = true;
        if (c)
            QTest::keyClick(target(), c);
        else
            QTest::keyClick(target(), Qt::Key(key));
        runUntilIdle(watch_, {});
        into.push_back(msSince(start));
        if (reportOver > 0 && into.back() > reportOver)
            std::fprintf(
                stderr, "slow key %zu -> \"%s\": %.2f ms\n", into.size(), qPrintable(model_.query()), into.back());
        session.paints.push_back(watch_.paints - paintsBefore);
        iconGate.set(true);
        late.push_back(runUntilIdle(watch_, viewBusy).busyMs);
    }

    // The debounce passes, the background search runs, its rows land.
    void arrive()
    {
        const auto start = Steady::now();
        clock_.advance(0.09);
        const double timers = msSince(start);
        model_.fileSearch->waitUntilIdle();
        const Span span = runUntilIdle(watch_, viewBusy);
        if (!model_.results().isEmpty())
            session.arrivals.push_back(timers + span.busyMs);
        if (reportOver > 0 && !model_.results().isEmpty() && timers + span.busyMs > reportOver)
            std::fprintf(stderr, "slow arrival \"%s\": %.2f ms\n", qPrintable(model_.query()), timers + span.busyMs);
    }

    // At least half of the first ten rows are files (not applications).
    bool fileRowsShow()
    {
        const QList<Row> rows = model_.rows();
        int files = 0;
        for (qsizetype i = 0; i < std::min<qsizetype>(10, rows.size()); ++i)
            files += rows[i].path && !rows[i].path->endsWith(QLatin1String(".desktop"));
        return files >= 5;
    }

    Model& model_;
    MainView& view_;
    Watch& watch_;
    ManualClock& clock_;
};

void printFigure(const char* name, double value)
{
    std::printf("figure %s %.4f\n", name, value);
}

int childMain(int argc, char** argv, const QString& fixture, int passes)
{
    QApplication application(argc, argv);
    QApplication::setCursorFlashTime(0); // a blinking cursor would paint between the keys
    QTemporaryDir settings;
    setHome(fixture + "/home");
    Defaults::setStandardPath(settings.path() + "/settings.json");
    ManualClock clock;
    setClock(&clock);
    platform().setBackend(Backend::Sim);
    installWorkspace(std::make_unique<CountingWorkspace>());
    fillRegistry(pluginCommands);

    Model model;
    model.apps = applicationCatalog({ fixture + "/apps" });
    // As the program's start does, in the background, before the panel takes keys.
    prepareMatches(model.apps);
    indexFolders(model.files, { fixture + "/home/projects" });
    const qsizetype realRows = model.files.count();
    fillIndex(model.files);
    model.fileCount = int(model.files.count());

    Panel panel(QRect(40, 40, MainView::panelWidth, MainView::panelHeight), false);
    auto* view = new MainView(model);
    panel.setMainContent(view);
    Watch watch(model, &panel, view);
    viewBusy = [view] { return view->list()->icons().busy(); };
    application.installEventFilter(&watch);
    panel.makeKeyAndOrderFront();
    if (!QTest::qWaitForWindowExposed(&panel, 5000))
        std::fprintf(stderr, "the panel was not exposed\n");
    view->searchField()->setFocus();
    runUntilIdle(watch, viewBusy);

    Typist typist(model, *view, watch, clock);
    typist.run(passes);
    const Session& s = typist.session;

    std::printf("setup apps=%lld files=%lld real=%lld commands=%d keys=%zu arrows=%zu arrivals=%zu\n",
        static_cast<long long>(model.apps.size()), static_cast<long long>(model.files.count()),
        static_cast<long long>(realRows), pluginCommands, s.keys.size(), s.arrows.size(), s.arrivals.size());
    printFigure("scale", view->devicePixelRatioF());
    printFigure("key.median", median(s.keys));
    printFigure("key.p99", percentile(s.keys, 0.99));
    printFigure("key.max", percentile(s.keys, 1));
    printFigure("key.count", double(s.keys.size()));
    printFigure(
        "key.overFrame", double(std::count_if(s.keys.begin(), s.keys.end(), [](double v) { return v > frameMs; })));
    std::vector<double> paints(s.paints.begin(), s.paints.end());
    printFigure("paints.median", median(paints));
    printFigure("paints.max", percentile(paints, 1));
    printFigure("late.p99", percentile(s.late, 0.99));
    printFigure("late.max", percentile(s.late, 1));
    printFigure("arrival.median", median(s.arrivals));
    printFigure("arrival.max", percentile(s.arrivals, 1));
    printFigure("arrow.median", median(s.arrows));
    printFigure("arrow.p99", percentile(s.arrows, 0.99));
    printFigure("arrow.lateMax", percentile(s.arrowsLate, 1));
    printFigure("icons.lookups", iconLookups.load());
    printFigure("icons.mainThread", mainThreadIconLookups.load());
    std::fflush(stdout);
    panel.setContentView(nullptr);
    return 0;
}

// ---- the model alone: command rows and application matching ----------------------

// Every prefix of each word, as typed.
QStringList typedQueries()
{
    QStringList queries;
    for (const char* word : { "werkzeug", "notiz", "wörter", "term", "kal", "einstellungen", "aufgabe12", "zähler 3",
             "memo liste", "mail", "xyz", "konv", "bild" }) {
        const QString text = QString::fromUtf8(word);
        for (qsizetype n = 1; n <= text.size(); ++n)
            queries << text.left(n);
    }
    return queries;
}

struct PerKey {
    double median, p99, max;
};

PerKey perKey(const std::function<void(const QString&)>& work)
{
    const QStringList queries = typedQueries();
    std::vector<double> times;
    for (int pass = 0; pass < 5; ++pass)
        for (const QString& query : queries) {
            const auto start = Steady::now();
            work(query);
            times.push_back(msSince(start));
        }
    return { median(times), percentile(times, 0.99), percentile(times, 1) };
}

void printPerKey(const char* name, const PerKey& figures)
{
    std::printf("figure %s.median %.4f\nfigure %s.p99 %.4f\nfigure %s.max %.4f\n", name, figures.median, name,
        figures.p99, name, figures.max);
}

int modelMain(int argc, char** argv)
{
    QApplication application(argc, argv);
    QTemporaryDir dir;
    setHome(dir.path());
    Defaults::setStandardPath(dir.path() + "/settings.json");
    ManualClock clock;
    setClock(&clock);
    platform().setBackend(Backend::Sim);
    Model model;

    for (int count : { 1000, 10000 }) {
        fillRegistry(count);
        const auto start = Steady::now();
        model.commandRows(QStringLiteral("a")); // the first query after a registry change builds what it needs
        printFigure(count == 1000 ? "commands1k.first" : "commands10k.first", msSince(start));
        printPerKey(count == 1000 ? "commands1k" : "commands10k",
            perKey([&](const QString& query) { model.commandRows(query); }));
        model.route = QStringLiteral("Schnellaktionen");
        printPerKey(
            count == 1000 ? "quick1k" : "quick10k", perKey([&](const QString& query) { model.commandRows(query); }));
        model.route = QString();
    }
    for (int count : { 2000, 10000 }) {
        const QList<AppEntry> apps = syntheticApps(count);
        const auto start = Steady::now();
        matches(apps, QStringLiteral("a"));
        printFigure(count == 2000 ? "apps2k.first" : "apps10k.first", msSince(start));
        printPerKey(count == 2000 ? "apps2k" : "apps10k", perKey([&](const QString& query) { matches(apps, query); }));
    }

    // The start page's whole row list: 2,000 applications, 1,000 commands, the file rows.
    fillRegistry(pluginCommands);
    model.apps = syntheticApps(fixtureApps);
    fillIndex(model.files);
    const QList<Entry> found = model.files.search(QStringLiteral("notiz"));
    printPerKey("startRows", perKey([&](const QString& query) {
        model.query = query; // a new query empties the file rows until its search lands
        model.results = found;
        model.rows();
    }));
    return 0;
}

// ---- the parent: runs each configuration and prints the table -----------------------

using Figures = std::map<std::string, double>;

Figures parseFigures(const QByteArray& output, QByteArray* setup)
{
    Figures figures;
    for (const QByteArray& line : output.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3 && parts[0] == "figure")
            figures[parts[1].toStdString()] = parts[2].toDouble();
        else if (line.startsWith("setup ") && setup)
            *setup = line.mid(6);
    }
    return figures;
}

struct Config {
    const char* label;
    const char* platform;
    const char* scale;
};

Figures runChild(const QStringList& arguments, const QStringList& extraEnvironment, QByteArray* setup)
{
    SubprocessOptions options;
    options.program = QCoreApplication::applicationFilePath();
    options.arguments = arguments;
    QStringList environment = QProcessEnvironment::systemEnvironment().toStringList();
    environment.removeIf([](const QString& entry) {
        return entry.startsWith(QLatin1String("QT_QPA_PLATFORM="))
            || entry.startsWith(QLatin1String("QT_SCALE_FACTOR="));
    });
    environment << extraEnvironment;
    options.environment = environment;
    options.input = SubprocessOptions::Stream::Null;
    options.timeoutSeconds = 900;
    const SubprocessResult result = Subprocess::run(options);
    if (!result.succeeded())
        std::fprintf(stderr, "%s failed (exit %d, signal %d):\n%s\n", qPrintable(arguments.join(' ')), result.exitCode,
            result.signal, result.error.right(2000).constData());
    return parseFigures(result.output, setup);
}

void row(const char* label, const std::vector<Figures>& all, const std::function<QString(const Figures&)>& cell,
    const char* frame)
{
    std::printf("  %-42s", label);
    for (const Figures& figures : all)
        std::printf(" %-19s", qPrintable(figures.empty() ? QStringLiteral("–") : cell(figures)));
    std::printf(" %s\n", frame);
}

QString ms(double value)
{
    return QString::number(value, 'f', value < 10 ? 2 : 1);
}

int parentMain(int argc, char** argv, int passes, const QString& only, const QString& kept)
{
    QCoreApplication application(argc, argv);
    QTemporaryDir temporary(QDir::tempPath() + "/delvane-panel-bench-XXXXXX");
    const QString fixture = kept.isEmpty() ? temporary.path() : kept;
    if (!QFile::exists(fixture + "/apps") && !makeFixture(fixture)) {
        std::fprintf(stderr, "could not make the fixture in %s\n", qPrintable(fixture));
        return 1;
    }
    X11Session x11;
    if (!x11.start(true, 2048, 1536)) {
        std::fprintf(stderr, "no X session: %s\n", qPrintable(x11.problem()));
        return 1;
    }

    const Config configs[] = { { "offscreen, scale 1", "offscreen", "1" }, { "offscreen, scale 2", "offscreen", "2" },
        { "Xvfb, scale 1", "xcb", "1" }, { "Xvfb, scale 2", "xcb", "2" } };
    std::vector<Figures> all;
    QByteArray setup;
    for (const Config& config : configs) {
        if (!only.isEmpty() && (only == "xvfb") != (QLatin1String(config.platform) == QLatin1String("xcb"))) {
            all.push_back({});
            continue;
        }
        std::fprintf(stderr, "running %s ...\n", config.label);
        all.push_back(runChild({ "--child", "--fixture", fixture, "--passes", QString::number(passes) },
            { QStringLiteral("QT_QPA_PLATFORM=") + config.platform, QStringLiteral("QT_SCALE_FACTOR=") + config.scale },
            &setup));
    }

    std::printf("\nKeystroke to painted rows through the real MainView (%s)\n", setup.constData());
    std::printf("  %-42s", "");
    for (const Config& config : configs)
        std::printf(" %-19s", config.label);
    std::printf(" one frame / target\n");
    row(
        "keystroke median (ms)", all, [](const Figures& f) { return ms(f.at("key.median")); }, "16.7 / under 2");
    row(
        "keystroke p99 (ms)", all, [](const Figures& f) { return ms(f.at("key.p99")); }, "16.7 / under 16.7");
    row(
        "keystroke max (ms)", all, [](const Figures& f) { return ms(f.at("key.max")); }, "16.7");
    row(
        "keys over a frame", all,
        [](const Figures& f) {
            return QStringLiteral("%1 of %2, %3 %")
                .arg(f.at("key.overFrame"))
                .arg(f.at("key.count"))
                .arg(100 * f.at("key.overFrame") / std::max(1.0, f.at("key.count")), 0, 'f', 1);
        },
        "");
    row(
        "root-view paints per key (median / max)", all,
        [](const Figures& f) { return QStringLiteral("%1 / %2").arg(f.at("paints.median")).arg(f.at("paints.max")); },
        "target 1");
    row(
        "main thread after the paint, p99 (ms)", all, [](const Figures& f) { return ms(f.at("late.p99")); },
        "(icons arriving)");
    row(
        "file rows arriving, main thread (ms)", all,
        [](const Figures& f) {
            return QStringLiteral("%1 / %2 max").arg(ms(f.at("arrival.median")), ms(f.at("arrival.max")));
        },
        "16.7 / under 4");
    row(
        "arrow key in file rows (ms)", all,
        [](const Figures& f) {
            return QStringLiteral("%1 / %2 p99").arg(ms(f.at("arrow.median")), ms(f.at("arrow.p99")));
        },
        "16.7 / under 4");
    row(
        "icon look-ups: all / on the main thread", all,
        [](const Figures& f) {
            return QStringLiteral("%1 / %2").arg(f.at("icons.lookups")).arg(f.at("icons.mainThread"));
        },
        "target 0 on main");

    bench::Verdicts verdicts;
    std::printf("\n");
    for (int scale : { 1, 2 }) {
        // Xvfb where it ran, else offscreen.
        const size_t xvfb = scale == 1 ? 2 : 3;
        const Figures& f = all[xvfb].empty() ? all[xvfb - 2] : all[xvfb];
        if (f.empty())
            continue;
        const std::string where
            = std::string(all[xvfb].empty() ? "offscreen" : "Xvfb") + ", scale " + std::to_string(scale) + ": ";
        verdicts.value(where + "keystroke median", f.at("key.median"), 2, "ms");
        verdicts.value(where + "keystroke p99", f.at("key.p99"), frameMs, "ms");
        verdicts.value(where + "keys over a frame", f.at("key.overFrame"), 0.5, "keys");
        verdicts.value(where + "file rows arriving, max", f.at("arrival.max"), 4, "ms");
        verdicts.value(where + "arrow key in file rows, p99", f.at("arrow.p99"), 4, "ms");
        verdicts.value(where + "icon look-ups on the main thread", f.at("icons.mainThread"), 0.5, "");
    }

    std::fprintf(stderr, "running the model's per-key figures ...\n");
    const Figures model = runChild({ "--model" }, { QStringLiteral("QT_QPA_PLATFORM=offscreen") }, nullptr);
    if (model.empty())
        return 1;
    std::printf("\nThe model's work per key (typed prefixes of 13 words, 5 passes; median / p99 / max in ms)\n");
    const auto line = [&](const char* label, const char* name, const char* target) {
        const std::string key(name);
        std::printf("  %-52s %8.3f %8.3f %8.3f   %s\n", label, model.at(key + ".median"), model.at(key + ".p99"),
            model.at(key + ".max"), target);
    };
    line("command rows, 1,000 plug-in commands", "commands1k", "");
    line("command rows, 10,000 plug-in commands", "commands10k", "target under 1");
    line("command rows on \"Schnellaktionen\", 1,000", "quick1k", "");
    line("command rows on \"Schnellaktionen\", 10,000", "quick10k", "");
    line("application matching, 2,000 applications", "apps2k", "");
    line("application matching, 10,000 applications", "apps10k", "target under 1");
    line("start page rows (2,000 apps, 1,000 commands, files)", "startRows", "");
    std::printf("  first query after a change (builds what it needs): commands %.2f / %.2f ms, applications %.2f / "
                "%.2f ms\n",
        model.at("commands1k.first"), model.at("commands10k.first"), model.at("apps2k.first"),
        model.at("apps10k.first"));
    verdicts.value("command rows, 10,000 plug-in commands, p99", model.at("commands10k.p99"), 1, "ms");
    verdicts.value("application matching, 10,000 applications, p99", model.at("apps10k.p99"), 1, "ms");
    return verdicts.exitCode();
}

} // namespace

int main(int argc, char** argv)
{
    QString fixture, only;
    int passes = 2;
    bool child = false, model = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--child")
            child = true;
        else if (arg == "--model")
            model = true;
        else if (arg == "--fixture" && i + 1 < argc)
            fixture = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--passes" && i + 1 < argc)
            passes = std::max(1, atoi(argv[++i]));
        else if (arg == "--only" && i + 1 < argc)
            only = QString::fromLocal8Bit(argv[++i]);
        else if (arg == "--report-over" && i + 1 < argc)
            reportOver = atof(argv[++i]);
    }
    if (child)
        return childMain(argc, argv, fixture, passes);
    if (model)
        return modelMain(argc, argv);
    return parentMain(argc, argv, passes, only, fixture);
}
