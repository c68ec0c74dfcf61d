#pragma once

#include "agents/ConversationBook.h"
#include "dock/ShelfController.h"
#include "panel/Model.h"
#include "panel/views/ActionSheet.h"
#include "panel/views/Badge.h"
#include "panel/views/BottomBar.h"
#include "panel/views/Breadcrumbs.h"
#include "panel/views/Controls.h"
#include "panel/views/InputPage.h"
#include "panel/views/MainView.h"
#include "panel/views/ResultList.h"
#include "panel/views/SearchBox.h"
#include "panel/views/StartPage.h"
#include "panel/views/TopBar.h"
#include "platform/Workspace.h"
#include "plugins/Plugins.h"
#include "slack/SlackConnection.h"
#include "support/Fakes.h"
#include "support/Printers.h"
#include "support/RecordingShell.h"
#include "support/RegistryReset.h"
#include "support/TestEnv.h"
#include "support/dock/DockFakes.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QStringList>

#include <memory>

// Switches plug-ins on and off in the global registry, and empties it afterwards.
class ViewRegistry {
public:
    ViewRegistry() { clear(); }
    ~ViewRegistry() { clear(); }

    static void clear() { clearGlobalRegistry(); }
    static void on(const QString& id)
    {
        PluginInfo info;
        info.id = id;
        info.name = id;
        info.revision = QStringLiteral("rev-") + id;
        editRegistry([&](Plugins::Tables& tables) { tables.active.insert(id, info); });
    }
    static void off(const QString& id)
    {
        editRegistry([&](Plugins::Tables& tables) { tables.active.remove(id); });
    }
};

// One model and its main view on a fresh home, with a recording shell.
class ViewTest : public ::testing::Test {
protected:
    ViewTest()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // The panel of the frontmost application, with a dock controller.
        shell.visible = shell.isActive = true;
        setAppShell(&shell);
        model = std::make_unique<Model>();
        view = std::make_unique<MainView>(*model);
        view->show();
        settle();
        shell.calls.clear();
    }
    ~ViewTest() override
    {
        view.reset();
        model.reset();
        setAppShell(nullptr);
        QLocale::setDefault(QLocale::c());
    }

    Model& m() { return *model; }
    MainView& v() { return *view; }
    // Lets the view redraw from the model.
    void settle()
    {
        drainEvents();
        view->refresh();
        drainEvents();
    }

    TestEnv env;
    ViewRegistry registry;
    CallLog serviceCalls;
    FakeShelf dock { serviceCalls };
    RecordingShell shell { &dock };
    std::unique_ptr<Model> model;
    std::unique_ptr<MainView> view;
};

// A Quarn session.
inline Chat session(const QString& address, const QString& status = QStringLiteral("idle"))
{
    Chat chat;
    chat.address = address;
    chat.agent = QStringLiteral("codex");
    chat.cwd = QStringLiteral("/demo");
    chat.status = status;
    return chat;
}

// Readable texts in failure messages.
