// What the quick tools add to the panel: the hub and the tracker in the model, the
// tracker's page and clock, the tool plug-ins' pages, the start page's
// calculation, keep-awake and fan lines, and their part of launch and quit.
#include "base/Defaults.h"
#include "base/Globals.h"
#include "panel/AppShell.h"
#include "panel/Lifecycle.h"
#include "panel/Model.h"
#include "panel/Pages.h"
#include "panel/PanelKey.h"
#include "plugins/Plugins.h"
#include "tools/Calculation.h"
#include "tools/FanSession.h"
#include "tools/KeyboardCleaner.h"
#include "tools/QuickTools.h"
#include "tools/ToolPrefs.h"
#include "tools/Tracker.h"

namespace {

bool hasOperator(const QString& text)
{
    static const QString operators = QStringLiteral("+-*/%()×÷");
    for (QChar c : text)
        if (operators.contains(c))
            return true;
    return false;
}

std::optional<QList<Row>> calculation(Model& m, const QString& text)
{
    if (!plugins().enabled(QStringLiteral("calculator")) || !hasOperator(text))
        return std::nullopt;
    if (auto result = Calculation::value(text))
        return QList<Row> { m.calcRow(*result) };
    return std::nullopt;
}

std::optional<QList<Row>> keepAwake(Model& m, const QString& text)
{
    auto count = Model::minutes(text);
    if (!count || !plugins().enabled(QStringLiteral("awake")))
        return std::nullopt;
    const int n = *count;
    Row row;
    row.icon = QStringLiteral("cup.and.saucer");
    row.title = QStringLiteral("Mac für %1 Minuten wach halten").arg(n);
    row.sub = QStringLiteral("Ruhezustand vorübergehend verhindern");
    row.run = [&m, n] {
        const bool held = m.features->awake(n);
        m.go(QStringLiteral("wach"));
        if (!held)
            m.notice = QStringLiteral("Wach halten nicht möglich: Der Desktop bietet keine Sperre gegen den "
                                      "Ruhezustand an");
    };
    return QList<Row> { row };
}

// "/fan text" (or "/lüfter text") with the fan plug-in's command.
std::optional<QList<Row>> fan(Model& m, const QString& text)
{
    if (!text.startsWith('/') || !text.contains(' '))
        return std::nullopt;
    const qsizetype blank = text.indexOf(' ');
    if (!Model::fanAlias(text.mid(1, blank - 1).toLower()))
        return std::nullopt;
    const QString rest = text.mid(blank + 1);
    Row row;
    row.icon = QStringLiteral("fanblades");
    row.title = QStringLiteral("Lüfter");
    row.sub = rest;
    row.tag = QStringLiteral("/fan");
    row.run = [&m, rest] { m.quickCommand(QStringLiteral("fan"), rest); };
    return QList<Row> { row };
}

// The status item while the tracker times: its clock, and a click on the clock
// opens the tracker's page.
std::optional<Lifecycle::StatusFace> trackerFace(const Model& m)
{
    const Tracker& tracker = *m.tracker;
    if (!tracker.start)
        return std::nullopt;
    Lifecycle::StatusFace face;
    if (tracker.paused)
        face.title = QStringLiteral("  Ⅱ ") + Tracker::display(tracker.seconds);
    else if (tracker.counting)
        face.title = QStringLiteral("  ") + Tracker::display(tracker.seconds);
    face.length = tracker.paused ? 112 : 99;
    face.imageLeading = true;
    QString text = tracker.target ? tracker.target->name + " · #" + QString::number(tracker.target->id)
                                  : QStringLiteral("Freier Timer");
    text += QStringLiteral(" · ");
    text += tracker.paused ? QStringLiteral("Pausiert")
        : tracker.counting ? QStringLiteral("Läuft")
                           : QStringLiteral("Wartet auf Fenster");
    text += QStringLiteral(" · Zum Steuern auf die Zeit klicken");
    face.toolTip = text;
    face.entry = QStringLiteral("Zeiterfassung");
    if (!face.title.isEmpty())
        face.entry += QStringLiteral(" · ") + face.title.trimmed();
    return face;
}

// The tracker's page, in front.
void openTracker(Model& m)
{
    m.go(QStringLiteral("track"));
    appShell().show();
}

NativePage native(const char* plugin, std::function<QList<Row>(Model&)> rows)
{
    NativePage page;
    page.plugin = QString::fromLatin1(plugin);
    page.rows = [rows = std::move(rows)](Model& m, const PluginInfo&) { return rows(m); };
    return page;
}

const Registration toolPages([] {
    Model::creation().provide(QStringLiteral("features"), [](Model& m) {
        m.features = makeOwned<QuickTools>();
        m.features->model = &m;
        m.follow(m.features.get(), &QuickTools::changed);
    });
    Model::creation().provide(QStringLiteral("tracker"), [](Model& m) {
        m.tracker = makeOwned<Tracker>(pref());
        Model* model = &m;
        m.tracker->changed = [model] {
            appShell().updateClock();
            if (model->route() == QLatin1String("track"))
                model->announce();
        };
    });

    Page track;
    track.route = QStringLiteral("track");
    track.open = [](Model& m, const QUuid&) {
        m.trackedWindows = TrackWindow::list(false);
        m.announce();
    };
    track.rows = [](Model& m) { return m.trackRows(m.query()); };
    Pages::add(std::move(track));
    Commands::add(
        { 40, { "track", "timer", "Zeiterfassung", "Timer starten oder Fenster auswählen" }, {}, { "zeit" } });

    StartLines::prefix(QStringLiteral("track"), [](Model& m, const QString& rest) { return m.trackRows(rest); });
    // Return on "/track" starts a free timer while none runs.
    StartLines::command(QStringLiteral("track"), [](Model& m) {
        if (m.tracker->start)
            return false;
        m.tracker->begin(std::nullopt, true);
        m.reset(QString(), true, std::nullopt);
        appShell().hide();
        return true;
    });
    StartLines::suggest(QStringLiteral("calculation"), calculation);
    StartLines::suggest(QStringLiteral("awake"), keepAwake);
    StartLines::suggest(QStringLiteral("fan"), fan);

    Pages::addNative(native("calculator", [](Model& m) { return m.calculatorPluginRows(); }));
    NativePage clipboard = native("clipboard", [](Model& m) { return m.clipboardPluginRows(); });
    clipboard.open = [](Model& m, const QString&) {
        if (ToolPrefs::clipRecord.value())
            m.features->capture();
    };
    Pages::addNative(std::move(clipboard));
    NativePage capture = native("capture", [](Model& m) { return m.capturePluginRows(); });
    capture.failureShowsPanel = { QStringLiteral("ocr") };
    Pages::addNative(std::move(capture));
    Pages::addNative(native("palette", [](Model& m) { return m.palettePluginRows(); }));
    NativePage monitor = native("monitor", [](Model& m) { return m.monitorPluginRows(); });
    monitor.open = [](Model& m, const QString& command) {
        m.runTool<QList<Record>>(
            command, [] { return QuickTools::processes(); },
            [&m](QList<Record> records) {
                m.data = records;
                m.announce();
            });
    };
    Pages::addNative(std::move(monitor));
    Pages::addNative(native("rewrite", [](Model& m) { return m.rewritePluginRows(); }));
    Pages::addNative(native("awake", [](Model& m) { return m.awakePluginRows(); }));
    NativePage audio = native("audio", [](Model& m) { return m.filterRows(m.audioRows); });
    audio.open = [](Model& m, const QString&) { m.loadAudio(); };
    audio.restore = [](Model& m) { m.loadAudio(); };
    Pages::addNative(std::move(audio));
    NativePage fans = native("fans", [](Model& m) { return m.fanRows(); });
    fans.open = [](Model& m, const QString&) { m.features->fans->refresh(m); };
    Pages::addNative(std::move(fans));
    NativePage cleaner = native("cleaner", [](Model& m) { return m.cleanerRows(); });
    // A held Return on the keyboard cleaner's page does nothing.
    cleaner.key = [](Model&, const PanelKey& key) -> std::optional<bool> {
        if (key.code == PanelKey::Return && key.repeat)
            return true;
        return std::nullopt;
    };
    Pages::addNative(std::move(cleaner));
    for (const char* word : { "putzen", "tastatur", "keyboard", "reinigen" })
        Commands::alias(QString::fromUtf8(word), QStringLiteral("clean"));

    Model::switching().provide(
        QStringLiteral("quick tools"), [](Model& m, const std::optional<QString>&) { m.features->reconcile(); });
    Lifecycle::launch().provide(QStringLiteral("quick tools"), [](Model& m) { m.features->reconcile(); });
    Lifecycle::shutdown().provide(QStringLiteral("fans"), [](Model& m) { m.features->fans->stop(); });
    Lifecycle::shutdown().provide(QStringLiteral("cleaner"), [](Model& m) { m.features->cleaner->stop(); });
    Lifecycle::shutdown().provide(QStringLiteral("awake"), [](Model& m) { m.features->sleepAgain(); });
    Lifecycle::shutdown().provide(QStringLiteral("tracker"), [](Model& m) { m.tracker->finish(); });

    Lifecycle::statusClock({ trackerFace,
        [](Model& m, double x) {
            if (!m.tracker->start || x <= 28)
                return false;
            openTracker(m);
            return true;
        },
        openTracker });
});

} // namespace
