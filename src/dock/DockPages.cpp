// What the dock adds to the panel: its settings page and tab, the query in its
// search field, the top bar's pin button, and its part of plug-in switches,
// launch and quit.
#include "agents/QuarnQuestions.h"
#include "dock/DockLease.h"
#include "dock/DockPrefs.h"
#include "dock/PinController.h"
#include "dock/ShelfController.h"
#include "dock/ShelfOptions.h"
#include "panel/AppShell.h"
#include "panel/Lifecycle.h"
#include "panel/Model.h"
#include "panel/Pages.h"
#include "panel/views/EmbeddedViews.h"
#include "plugins/Plugins.h"
#include "windows/PreviewAccess.h"

namespace {

const Registration dockParts([] {
    // The Quarn client raises its questions at this dock, while its notices and
    // widgets are on.
    QuarnDockLink::provide([]() -> QuarnDock* { return appShell().shelf(); },
        [] { return !DockPrefs::dockNoticesOff.value() && !DockPrefs::dockWidgetsOff.value(); });
    Page dock;
    dock.route = QStringLiteral("dock");
    dock.owner = QStringLiteral("dock");
    dock.forward = [](Model& m) {
        m.preferencesTab = QStringLiteral("Dock");
        m.go(QStringLiteral("settings"));
    };
    Pages::add(std::move(dock));
    Commands::add({ 180, { "dock", "dock.rectangle", "Dock", "Modus, Vorschauen und Fenstersteuerung" }, {}, {} });

    Model::queried().provide(QStringLiteral("dock"), [](Model&) {
        if (ShelfController* shelf = appShell().shelf())
            shelf->updateQuery();
    });
    // The top bar's pin button: pins the search bar, or opens the dock's settings
    // while the own dock is on.
    Link pin;
    pin.open = [](Model&) {
        if (PinController* bar = appShell().pin())
            bar->toggle();
    };
    pin.on = [](const Model&) {
        ShelfController* shelf = appShell().shelf();
        return shelf && shelf->active;
    };
    Links::provide(QStringLiteral("pinButton"), std::move(pin));

    // The "Dock" settings tab and the "dock" plug-in's settings page show the same page.
    EmbeddedViews::provide(Views::shelfOptions, [](Model& m, const QString&, QWidget* parent) -> QWidget* {
        return ShelfOptions::make(m, appShell().shelf(), PreviewAccess::shared(), parent);
    });
    EmbeddedViews::provideSettings(QStringLiteral("dock"), [](Model& m, const QString&, QWidget* parent) -> QWidget* {
        return ShelfOptions::make(m, appShell().shelf(), PreviewAccess::shared(), parent);
    });

    Model::switching().provide(QStringLiteral("dock"), [](Model&, const std::optional<QString>&) {
        ShelfController* shelf = appShell().shelf();
        if (!shelf)
            return;
        shelf->syncPlugin();
        if (shelf->active) {
            shelf->closeStack();
            for (ShelfStrip* strip : shelf->strips)
                strip->populate();
        }
    });
    // Without "quarn" the dock shows no questions of its sessions.
    Model::switching().provide(QStringLiteral("dock questions"), [](Model&, const std::optional<QString>&) {
        ShelfController* shelf = appShell().shelf();
        if (!shelf || plugins().enabled(QStringLiteral("quarn")))
            return;
        const bool hadQuestions = !shelf->questions->items->isEmpty();
        shelf->questions->reset();
        if (hadQuestions)
            shelf->updateQuestionLayout();
    });

    // The own dock comes back when it was on; otherwise the pinned search bar.
    Lifecycle::launch().provide(QStringLiteral("dock"), [](Model&) {
        ShelfController* shelf = appShell().shelf();
        PinController* bar = appShell().pin();
        if (shelf && !shelf->resume() && bar)
            bar->resume();
    });
    Lifecycle::shutdown().provide(QStringLiteral("dock"), [](Model&) {
        ShelfController* shelf = appShell().shelf();
        if (shelf && shelf->active) {
            shelf->stop();
            shelf->lease->restore(true);
        }
    });
    Lifecycle::shutdown().provide(QStringLiteral("pin"), [](Model&) {
        if (PinController* bar = appShell().pin())
            bar->cleanup();
    });
});

} // namespace
