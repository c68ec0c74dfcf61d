// The panel's own pages: the start page, the search pages, the quick actions, the
// settings with their tabs, the input and result pages.
#include "panel/Model.h"

#include "base/Steps.h"
#include "base/TextFold.h"
#include "panel/Lifecycle.h"
#include "panel/Pages.h"
#include "panel/ViewNames.h"
#include "plugins/Plugins.h"

namespace {

// Title shared by the input and result pages.
QString prompted(const Model& m)
{
    return m.prompt();
}

// The tab is set first, so it is already chosen when the settings page opens.
void openSettingsTab(Model& m, const QString& tab)
{
    m.preferencesTab = tab;
    m.go(QStringLiteral("settings"));
}

const Registration panelPages([] {
    // The panel's own part of the launch: the search index of applications and
    // files, and the hooks that keep the model fresh.
    Lifecycle::launch().provide(QStringLiteral("catalogue"), [](Model& m) { m.reload(); });
    Lifecycle::launch().provide(QStringLiteral("refresh hooks"), [](Model& m) { m.installRefreshHooks(); });

    Page start;
    // The empty route marks the start page; Pages::add aborts if it comes a second time.
    start.route = QString();
    start.rows = [](Model& m) { return m.startRows(); };
    start.title = [](const Model& m) { return m.homeView() ? QStringLiteral("Start") : QStringLiteral("Suche"); };
    start.refresh = [](Model& m) { m.reload(); };
    Pages::add(std::move(start));

    Page quick;
    quick.route = QStringLiteral("Schnellaktionen");
    quick.rows = [](Model& m) {
        // One leading slash is dropped, so "/pl" and "pl" search the same commands.
        const QString& text = m.query();
        return m.commandRows(text.startsWith('/') ? text.mid(1) : text);
    };
    Pages::add(std::move(quick));

    Page files;
    files.route = QStringLiteral("files");
    files.rows = [](Model& m) { return m.fileRows(m.results()); };
    files.refresh = [](Model& m) { m.reload(); };
    Pages::add(std::move(files));

    // Both routes list the same applications. The route "start" is an ordinary page, not the start
    // page, whose route is empty.
    for (const QString& route : { QStringLiteral("apps"), QStringLiteral("start") }) {
        Page apps;
        apps.route = route;
        apps.rows = [](Model& m) { return m.fileRows(matches(m.apps, m.query())); };
        Pages::add(std::move(apps));
    }

    Page settings;
    settings.route = QStringLiteral("settings");
    settings.normal = false;
    settings.title = [](const Model&) { return QStringLiteral("Einstellungen"); };
    // The tab goes into the snapshot, because the route alone would not tell which tab was open.
    settings.snapshot = [](const Model& m, NavigationPage& page) { page.tab = m.preferencesTab(); };
    settings.section = [](const Model&) { return PageSection { Views::preferences, QString(), false }; };
    Pages::add(std::move(settings));

    for (const QString& route : { QStringLiteral("plugins"), QStringLiteral("store") }) {
        Page tab;
        tab.route = route;
        // The route is captured by value, since the loop variable is gone by the time the page is
        // opened.
        tab.forward = [route](Model& m) {
            // Set on both routes: going to "plugins" also clears the flag that "store" left set.
            m.storeOpen = route == QStringLiteral("store");
            openSettingsTab(m, QStringLiteral("Plugins"));
        };
        Pages::add(std::move(tab));
    }

    Page plugin;
    plugin.route = QStringLiteral("pluginSettings");
    plugin.normal = false;
    // The page parameter is the identity the view is built for; the list flag keeps its default of
    // false.
    plugin.section = [](const Model& m) { return PageSection { Views::pluginPreferences, m.pageParam }; };
    Pages::add(std::move(plugin));

    Page input;
    input.route = QStringLiteral("Eingabe");
    input.normal = false;
    // Kept out of the back history, unlike the result page, which leaves the default in place.
    input.remembered = false;
    input.title = prompted;
    input.section = [](const Model&) { return PageSection { QStringLiteral("InputPage"), QString(), false }; };
    Pages::add(std::move(input));

    Page result;
    result.route = QStringLiteral("Ergebnis");
    result.normal = false;
    result.title = prompted;
    // The shown message goes into the snapshot with the page, as the route does not carry it.
    result.snapshot = [](const Model& m, NavigationPage& page) { page.message = m.message(); };
    Pages::add(std::move(result));

    // The first number is the place in the base table. The gaps leave room: a command registered
    // elsewhere at 170 would land between "apps" (160) and "store" (190).
    const BaseCommand table[] = {
        { 140, { "files", "folder", "Dateien", "Nach Namen und Dateityp suchen" }, {}, {} },
        { 150, { "start", "rectangle.grid.2x2", "Programm starten", "Nach Namen suchen" }, {}, { "programme" } },
        { 160, { "apps", "square.grid.2x2", "Apps", "Programme starten" }, {}, {} },
        { 190, { "store", "bag", "Plugin Store", "Plugins entdecken und installieren" }, {}, {} },
        { 200, { "plugins", "puzzlepiece.extension", "Plugins", "Installieren und verwalten" }, {}, { "plugin" } },
        { 210, { "settings", "gearshape", "Einstellungen", "KI, Kalender, Ordner und Benachrichtigungen" }, {},
            { "einstellungen" } },
    };
    for (const BaseCommand& command : table)
        Commands::add(command);
    // Search words of routes that plug-ins provide.
    Commands::alias(QStringLiteral("sop"), QStringLiteral("sops"));
    Commands::alias(QStringLiteral("team"), QStringLiteral("online"));
    Commands::alias(QStringLiteral("inbox"), QStringLiteral("notifications"));

    // Only the text after the word is matched: for "/start fire " the look-up cuts off the word
    // and the outer blanks are trimmed here, so the search is for "fire".
    StartLines::prefix(QStringLiteral("start"),
        [](Model& m, const QString& rest) { return m.fileRows(matches(m.apps, trimBlanks(rest))); });
});

} // namespace
