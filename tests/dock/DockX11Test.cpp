// The dock's item list and launching over the real X11 workspace: desktop entries
// in the test's own data folder, and the window tests' X11 client as the
// applications, under Xvfb with openbox.
#include "base/Queues.h"
#include "base/Subprocess.h"
#include "dock/DockLaunch.h"
#include "dock/DockPrefs.h"
#include "dock/ShelfController.h"
#include "platform/Platform.h"
#include "platform/Workspace.h"
#include "support/TestEnv.h"
#include "support/X11Session.h"
#include "windows/WindowInfo.h"

#include <gtest/gtest.h>

namespace {

// Every test works with the two desktop entries that SetUp writes. Both start the same helper
// binary and differ by instance name: one belongs to a client the test starts itself, the other to
// a program nobody has started yet. A test starts the helper, waits until its two windows are
// listed, and only then asks the shelf or DockLaunch. Processes that come from a launch have no
// Subprocess object here, so their pids are collected in started and TearDown ends them.
class DockX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure here ends SetUp, and gtest then skips the test body but still runs
        // TearDown, which therefore copes with a helper that was never made.
        ASSERT_TRUE(x11.start()) << x11.problem().toStdString();
        // The last argument begins with a key of the main group and then opens a group for the
        // action, so entry() has to append it at the very end.
        running = entry("delvane-running", "Läuft", "runninghelper", "Eins 320x200 Zwei 300x200",
            "Actions=new-window;\n\n[Desktop Action new-window]\nName=Neues Fenster\nExec="
                + QByteArray(DELVANE_WINDOW_HELPER) + " --instance runninghelper Drei 280x180\n");
        kept = entry("delvane-kept", "Angeheftet", "kepthelper", "Angeheftet 300x200", "SingleMainWindow=true\n");
        platform().setBackend(Backend::Real);
    }

    void TearDown() override
    {
        // The launched processes live on the real display, so they are ended before the backend
        // goes back to Sim and the display stops.
        for (qint32 pid : started)
            workspace().terminate(pid);
        if (helper) {
            helper->kill();
            helper->wait();
        }
        shelf.stop();
        WindowInfo::access().drain();
        platform().setBackend(Backend::Sim);
        x11.stop();
    }

    // A desktop entry whose program is the X11 client with its own instance name.
    QString entry(const QString& id, const QString& name, const QString& instance, const QByteArray& windows,
        const QByteArray& more)
    {
        const QString path = ".local/share/applications/" + id + ".desktop";
        // StartupWMClass and --instance get the same text; by this match a window is counted to
        // its entry.
        env.write(path,
            "[Desktop Entry]\nType=Application\nName=" + name.toUtf8() + "\nStartupWMClass=" + instance.toUtf8()
                + "\nExec=" + DELVANE_WINDOW_HELPER + " --instance " + instance.toUtf8() + " " + windows + "\n" + more);
        // The absolute path is what the tests compare with ShelfItem::path() and
        // RunningApp::bundlePath.
        return env.path(path);
    }

    void startRunningHelper()
    {
        // Started directly and not through the entry, so only the instance name ties this process
        // to it.
        SubprocessOptions options;
        options.program = QStringLiteral(DELVANE_WINDOW_HELPER);
        options.arguments = { "--instance", "runninghelper", "Eins", "320x200", "Zwei", "300x200" };
        options.input = options.output = options.error = SubprocessOptions::Stream::Null;
        helper = std::make_unique<Subprocess>(options);
        helper->start();
    }

    // The pointer leads into shelf.items and is null without a matching slot. A refresh may
    // replace the list, so callers look the item up again each time.
    const ShelfItem* item(const QString& path) const
    {
        for (const ShelfItem& item : shelf.items)
            if (item.path() == path)
                return &item;
        return nullptr;
    }

    TestEnv env;
    X11Session x11;
    QString running, kept;
    std::unique_ptr<Subprocess> helper;
    QList<qint32> started;
    ShelfController shelf;
};

TEST_F(DockX11Test, TheRunningClientWithItsWindowsAndAKeptEntryThatStartsFromTheDock)
{
    startRunningHelper();
    ASSERT_TRUE(waitUntil([&] { return WindowInfo::list(helper->pid()).size() == 2; }));
    DockPrefs::shelfPins.set({ kept });
    shelf.start(ShelfStyle { "Delvane", 350, 6, 240, 2, 6, 18 });

    ASSERT_TRUE(item(running)) << "the running client's slot is its desktop entry";
    EXPECT_EQ(item(running)->count, 2);
    EXPECT_FALSE(item(running)->pinned);
    EXPECT_EQ(item(running)->pids(), QList<qint32> { helper->pid() });
    ASSERT_TRUE(item(kept));
    EXPECT_TRUE(item(kept)->pinned);
    EXPECT_TRUE(item(kept)->instances.isEmpty());
    EXPECT_EQ(item(kept)->count, 0);

    // Launching the kept entry starts its program; the dock sees it come on its own.
    std::optional<RunningApp> launched;
    // The text stands for "not called back yet". The wait below ends on an app or on any other
    // text, so even a failure with an empty message is noticed.
    QString error = QStringLiteral("keine Antwort");
    DockLaunch::launch(item(kept)->url, false, [&](std::optional<RunningApp> app, QString text) {
        launched = app;
        error = text;
    });
    ASSERT_TRUE(waitUntil([&] { return launched.has_value() || error != QStringLiteral("keine Antwort"); }));
    ASSERT_TRUE(launched) << error.toStdString();
    started.append(launched->pid);
    // Its window's arrival asks for the refresh, which comes on the test's clock.
    EXPECT_TRUE(waitUntil([&] {
        if (shelf.queued.active())
            env.clock().advance(ShelfController::scheduleDelay);
        // The lookup is checked again because the refresh may just have changed the list.
        return item(kept) && item(kept)->count == 1;
    }));
    EXPECT_EQ(item(kept)->pids(), QList<qint32> { launched->pid });
    EXPECT_TRUE(item(kept)->pinned);
    EXPECT_EQ(shelf.items.size(), 2) << "no slot of its own for the launched process";
}

TEST_F(DockX11Test, ANewWindowThroughTheEntrysOwnActionAndWhatMayRunTwice)
{
    startRunningHelper();
    ASSERT_TRUE(waitUntil([&] { return WindowInfo::list(helper->pid()).size() == 2; }));
    // The action starts a second process with the same instance name, so the new window belongs to
    // another pid than the helper's.
    EXPECT_EQ(DockLaunch::newWindow(helper->pid()), DockLaunch::Result::opened);
    // The action's program shows its window under the same entry.
    EXPECT_TRUE(waitUntil([&] {
        for (const RunningApp& app : workspace().running())
            if (app.bundlePath == running && app.pid != helper->pid()) {
                // Noted as soon as the process is seen, before its window is up, so TearDown ends
                // it even if the wait runs out.
                if (!started.contains(app.pid))
                    started.append(app.pid);
                return WindowInfo::list(app.pid).size() == 1;
            }
        return false;
    }));
    EXPECT_TRUE(DockLaunch::canDuplicate(QUrl::fromLocalFile(running), std::nullopt));
    EXPECT_FALSE(DockLaunch::canDuplicate(QUrl::fromLocalFile(kept), std::nullopt)) << "SingleMainWindow";
}

} // namespace
