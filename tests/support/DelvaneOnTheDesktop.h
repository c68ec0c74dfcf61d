#pragma once

// Delvane itself on a private X server with openbox, beside a helper program with
// four windows of its own: the fixture of the tests that start the real program and
// watch what it does to another program's windows.
#include "support/XProbe.h"

#include "base/Subprocess.h"
#include "support/TestEnv.h"
#include "support/X11Session.h"
#include "support/XTestClient.h"

#include <QFile>
#include <QMap>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class DelvaneOnTheDesktop : public ::testing::Test {
protected:
    static bool eventually(const std::function<bool()>& done, double seconds = 60)
    {
        for (int i = 0; i < seconds * 50; ++i) {
            if (done())
                return true;
            QThread::msleep(20);
        }
        return done();
    }

    void SetUp() override
    {
        ASSERT_TRUE(x11.start(true, 1280, 1024)) << x11.problem().toStdString();
        probe = std::make_unique<XProbe>();
        SubprocessOptions options;
        options.program = QStringLiteral(DELVANE_WINDOW_HELPER);
        options.arguments = { "Eins", "400x300", "Zwei", "420x320", "Drei", "440x340", "Vier", "460x360" };
        options.input = options.output = options.error = SubprocessOptions::Stream::Null;
        helper = std::make_unique<Subprocess>(options);
        helper->start();
        ASSERT_TRUE(eventually([this] { return clients().size() == 4; })) << "the helper's windows did not appear";
        ASSERT_TRUE(eventually([this] { return probe->settled(); })) << "the window manager did not place them";
        for (xcb_window_t window : clients())
            originals.insert(window, probe->frameOf(window));
    }

    void TearDown() override
    {
        if (delvane) {
            delvane->kill(SIGKILL);
            delvane->wait();
        }
        if (helper) {
            helper->kill();
            helper->wait();
        }
        probe.reset();
        x11.stop();
    }

    // The helper's managed windows.
    std::vector<xcb_window_t> clients()
    {
        std::vector<xcb_window_t> own;
        for (uint32_t window : probe->clients())
            if (ownedBy(window, helper->pid()))
                own.push_back(window);
        return own;
    }

    bool ownedBy(xcb_window_t window, qint64 pid)
    {
        const std::vector<uint32_t> owner = probe->property(window, "_NET_WM_PID", XCB_ATOM_CARDINAL);
        return !owner.empty() && qint64(owner[0]) == pid;
    }

    // Starts Delvane on the display with the plug-in `plugin` installed as the
    // catalogue ships it.
    void launch(const QString& plugin)
    {
        QFile manifest(QStringLiteral(DELVANE_SOURCE_DIR "/resources/Catalog/") + plugin + "/plugin.json");
        ASSERT_TRUE(manifest.open(QIODevice::ReadOnly));
        env.write(".local/share/Delvane/Plugins/" + plugin + "/plugin.json", manifest.readAll());
        SubprocessOptions options;
        options.program = QStringLiteral(DELVANE_BUILD_DIR "/Delvane");
        options.environment = env.programEnvironment({ "DISPLAY=" + x11.display(), "DELVANE_PLATFORM=real" });
        options.input = SubprocessOptions::Stream::Null;
        options.output = options.error = SubprocessOptions::Stream::Null;
        options.timeoutSeconds = 90;
        delvane = std::make_unique<Subprocess>(options);
        delvane->start();
    }

    // The launcher panel of the running Delvane shows and has the focus.
    bool panelFocused()
    {
        const xcb_window_t active = probe->active();
        return active && ownedBy(active, delvane->pid());
    }

    // Once the panel has the focus: types `keys` into its field, one at a time.
    void typeIntoThePanel(std::initializer_list<xcb_keysym_t> keys)
    {
        ASSERT_TRUE(eventually([this] { return panelFocused(); })) << "the panel did not take the focus";
        XTestClient typing;
        for (xcb_keysym_t sym : keys) {
            typing.chord({}, sym);
            QThread::msleep(60);
        }
    }

    bool restored()
    {
        for (auto it = originals.cbegin(); it != originals.cend(); ++it)
            if (probe->frameOf(it.key()) != it.value() || probe->hidden(it.key()))
                return false;
        return true;
    }

    // Where each window is against where it was, for a failure's message.
    std::string frames()
    {
        QStringList lines;
        for (auto it = originals.cbegin(); it != originals.cend(); ++it) {
            const QRect now = probe->frameOf(it.key());
            const QRect was = it.value();
            lines << QString("%1: %2,%3 %4x%5 (was %6,%7 %8x%9)%10")
                         .arg(it.key())
                         .arg(now.x())
                         .arg(now.y())
                         .arg(now.width())
                         .arg(now.height())
                         .arg(was.x())
                         .arg(was.y())
                         .arg(was.width())
                         .arg(was.height())
                         .arg(probe->hidden(it.key()) ? " hidden" : "");
        }
        return lines.join("; ").toStdString();
    }

    TestEnv env;
    X11Session x11;
    std::unique_ptr<XProbe> probe;
    std::unique_ptr<Subprocess> helper;
    std::unique_ptr<Subprocess> delvane;
    QMap<xcb_window_t, QRect> originals;
};
