#include "base/LaunchOptions.h"
#include "base/Subprocess.h"
#include "panel/views/Panel.h"
#include "selfcheck/SelfCheck.h"
#include "shell/App.h"
#include "shell/ExitBound.h"
#include "shell/SingleInstance.h"
#include "shell/TerminationSignals.h"
#include "tiling/TilingIPC.h"

#include <QApplication>
#include <QTimer>

#include <memory>

#include <sys/prctl.h>

int main(int argc, char** argv)
{
    // Started through "Delvane", the program the user knows by that name.
    ::prctl(PR_SET_NAME, "Delvane", 0, 0, 0);
    ignoreBrokenPipes();
    const LaunchOptions options = LaunchOptions::parse(LaunchOptions::arguments(argc, argv));
    // The tiling command client talks to the running instance and ends the process,
    // before anything of Qt exists.
    if (options.tilingWords)
        TilingIPC::cli(*options.tilingWords);
    setLaunchOptions(options);

    // The self-checks and the preview render without a display as well.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Delvane"));
    QApplication::setQuitOnLastWindowClosed(false);

    auto instance = std::make_unique<App>(options);
    app = instance.get();

    if (options.unitTest)
        return runSelfChecks(options, *instance->m);

    // Termination by a signal takes the same way out as "Delvane beenden", so moved
    // windows and the Dock lease are put back; from before the instance can be
    // found, so that a signal at any moment of the launch takes that way.
    TerminationSignals termination;
    QObject::connect(&termination, &TerminationSignals::received, &application, [] { App::terminate(); });

    // A second start while Delvane runs reopens the running one's panel. The test
    // modes run beside a normal instance (they use another shortcut for that).
    SingleInstance single;
    if (!options.testMode() && single.claim() == SingleInstance::Claim::Secondary)
        return 0;
    QObject::connect(&single, &SingleInstance::reopen, &application, [] {
        if (app)
            app->applicationShouldHandleReopen(app->panelVisible());
    });

    // Whatever the shutdown waits for, it ends in time.
    ExitBound::install();

    QObject::connect(&application, &QGuiApplication::applicationStateChanged, &application,
        [was = Qt::ApplicationInactive](Qt::ApplicationState state) mutable {
            if (was == Qt::ApplicationActive && state != Qt::ApplicationActive && app)
                app->applicationDidResignActive();
            was = state;
        });

    QTimer::singleShot(0, &application, [] {
        if (app)
            app->applicationDidFinishLaunching();
    });
    const int status = application.exec();
    ExitBound::begin();
    app->applicationWillTerminate();
    return status;
}
