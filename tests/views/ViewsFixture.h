#pragma once

#include "agents/ConversationBook.h"
#include "dock/ShelfController.h"
#include "panel/AppShell.h"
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
#include "support/RegistryReset.h"
#include "support/TestEnv.h"
#include "support/dock/DockFakes.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QStringList>

#include <memory>

// The application as the views see it: records the calls and owns a dock
// controller (a fake, whose calls dockCalls records).
class ViewShell : public AppShell {
public:
    QStringList calls;
    CallLog dockCalls;
    FakeShelf dock { dockCalls };

    void show() override { calls << QStringLiteral("show"); }
    void hide() override { calls << QStringLiteral("hide"); }
    void focus() override { calls << QStringLiteral("focus"); }
    bool panelVisible() const override { return true; }
    bool active() const override { return true; }
    void toast(const QString& title, const QString&, std::optional<QUuid>, std::optional<QString>,
        std::optional<QString>, const QImage&) override
    {
        calls << QStringLiteral("toast ") + title;
    }
    ShelfController* shelf() override { return &dock; }
    PinController* pin() override { return nullptr; }
};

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
    ViewShell shell;
    CallLog& serviceCalls = shell.dockCalls;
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
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* out)
{
    *out << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}
