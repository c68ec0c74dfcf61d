#include "panel/Model.h"

#include "base/Clock.h"
#include "panel/AppShell.h"
#include "panel/Pages.h"
#include "platform/Screens.h"
#include "plugins/Plugins.h"

#include <QPointer>

void Model::reloadPlugins(std::optional<QString> id, bool on, std::function<void()> then)
{
    const auto follow = [](Model& model, const std::optional<QString>& id, const std::function<void()>& then) {
        // Each step takes the registry's lock for its own look-ups only; no feature
        // is called while it is held.
        switching().run(model, id);
        model.announce();
        if (then)
            then();
    };
    if (switchPlugin) {
        switchPlugin(id, on);
    } else if (id) {
        plugins().toggle(*id, on);
    } else {
        // Reading and checking thousands of manifests takes far longer than a
        // frame: the folder is read off the main thread.
        QPointer<Model> self(this);
        plugins().reloadInBackground([self, follow, then = std::move(then)] {
            if (self)
                follow(*self, std::nullopt, then);
        });
        return;
    }
    follow(*this, id, then);
}

void Model::installRefreshHooks()
{
    refreshHooks().run(*this);
    connect(&screens(), &Screens::screensDidSleep, this, &Model::screensDidSleep);
    connect(&screens(), &Screens::screensDidWake, this, &Model::screensDidWake);

    QPointer<Model> self(this);
    refreshTimer_ = appClock().every(
        120, this,
        [self] {
            if (self && appShell().panelVisible() && !self->screenAsleep)
                self->refreshIfNeeded();
        },
        20);
}

void Model::screensDidSleep()
{
    screenAsleep = true;
    sleeping().run(*this);
}

void Model::screensDidWake()
{
    screenAsleep = false;
    waking().run(*this);
}

namespace {
// The panel's own part of a switch: a command page whose plug-in went away
// returns to the start page.
const Registration toolPage([] {
    Model::switching().provide(QStringLiteral("tool page"), [](Model& m, const std::optional<QString>&) {
        if (m.activeTool && !plugins().commandFor(*m.activeTool))
            m.reset(QString(), true, std::nullopt);
    });
});
} // namespace
