#pragma once

#include "base/Defaults.h"
#include "base/Globals.h"
#include "platform/HotKeys.h"
#include "platform/Screens.h"
#include "platform/StatusItem.h"
#include "platform/sim/SimWorkspace.h"
#include "plugins/Plugins.h"
#include "shell/App.h"
#include "support/Fakes.h"
#include "support/TestEnv.h"
#include "support/dock/DockFakes.h"
#include "support/slack/SlackFakes.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStringList>

#include <memory>

// An application object on the sim services, with fakes of the feature services
// (the model's feature objects and the two dock controllers), whose calls
// `serviceCalls` records: the test decides the command line, what the hot keys and
// screens look like, then launches.
class AppFixture {
public:
    AppFixture() { simWorkspace().setSelfActive(false); }
    ~AppFixture() { application.reset(); }

    App& make(const QStringList& arguments = {})
    {
        application = std::make_unique<App>(QStringList { QStringLiteral("Delvane") } + arguments);
        application->pin = std::make_unique<FakePin>(serviceCalls);
        auto shelf = std::make_unique<FakeShelf>(serviceCalls);
        shelf->resumes = ownDockResumes;
        application->shelf = std::move(shelf);
        app = application.get();
        return *application;
    }

    // Launches and returns what the feature services were asked, in order.
    QStringList launch(const QStringList& arguments = {})
    {
        if (!application)
            make(arguments);
        serviceCalls.listen();
        application->applicationDidFinishLaunching();
        // The launch goes on once the plug-in registry's background reload is in.
        waitUntil([] { return !plugins().reloading(); });
        // Let the window system settle: the panel becomes the key window, the
        // focus lands in the search field.
        drainEvents();
        return serviceCalls.take();
    }

    // Only the entries that name one of `names` (the start of the entry).
    static QStringList only(const QStringList& calls, const QStringList& names)
    {
        QStringList kept;
        for (const QString& call : calls)
            for (const QString& name : names)
                if (call == name || call.startsWith(name + ' ')) {
                    kept.append(call);
                    break;
                }
        return kept;
    }

    // Set before make(): launch brings the own dock back (and so leaves the panel hidden).
    bool ownDockResumes = false;

    TestEnv env;
    CallLog serviceCalls;
    FeatureFakes fakes { serviceCalls };
    std::unique_ptr<App> application;
};
