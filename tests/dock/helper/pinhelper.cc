// The pinned search bar on the display it is given, over a system Dock of the
// sim platform (DELVANE_PLATFORM=sim) whose one window stands at the bottom of
// the display: the bar was pinned at the last run, so it comes back at once. A
// plain window shows where the sim Dock stands. It prints, top-left coordinates:
//   dock <x> <y> <width> <height>
//   bar <bar window> <x> <y> <width> <height>
//   field <x> <y> <width> <height>
// once the bar shows, then "query <text>" after every change of the launcher's
// query. Runs until it is ended.
#include "dock/DockLease.h"
#include "dock/DockPrefs.h"
#include "dock/PinController.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/views/Panel.h"
#include "platform/sim/SimScreens.h"
#include "platform/sim/SimSystemDock.h"
#include "platform/sim/SimWindowServer.h"

#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QVariantMap>
#include <QWidget>

#include <cstdio>

namespace {

class Shell final : public AppShell {
public:
    void show() override { }
    void hide() override { }
    void focus() override { }
    bool panelVisible() const override { return false; }
    bool active() const override { return false; }
    void toast(const QString&, const QString&, std::optional<QUuid>, std::optional<QString>, std::optional<QString>,
        const QImage&) override
    {
    }
    ShelfController* shelf() override { return nullptr; }
    PinController* pin() override { return bar; }
    PinController* bar = nullptr;
};

QVariantMap tile(const QString& type)
{
    return QVariantMap { { QStringLiteral("tile-type"), type }, { QStringLiteral("tile-data"), QVariantMap() } };
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    const QRect display = QGuiApplication::primaryScreen()->geometry();
    simScreens().setScreens({ ScreenInfo { QStringLiteral("X"), QRectF(display), QRectF(display) } });

    // 18 kept applications, and the program's placeholder run at the end of the list.
    QVariantList others { tile(QStringLiteral("directory-tile")) };
    for (const QString& type : DockSlot::group())
        others.append(tile(type));
    SimSystemDock& dock = simSystemDock();
    dock.setPreferences({ { QStringLiteral("persistent-apps"), QVariantList(18, tile(QStringLiteral("file-tile"))) },
        { DockSlot::key, others } });
    DockPrefs::dockPinned.set(true);
    // The Dock's window, 70 points high, centred, 200 points from each side
    // (bottom-left coordinates, as the Dock's measurement takes them).
    const QRectF frame(200, 0, display.width() - 400, 70);
    dock.addWindow(900, frame);
    simWindowServer().addWindow(4242, 900, QStringLiteral("Dock"), frame, dock.windowLevel());

    QWidget shown(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    shown.setAttribute(Qt::WA_ShowWithoutActivating);
    shown.setStyleSheet(QStringLiteral("background: #3a4a5c;"));
    const QRect onScreen = simScreens().flipped(frame).toRect();
    shown.setGeometry(onScreen);
    shown.show();

    Model model;
    Shell shell;
    PinController pin(&model);
    shell.bar = &pin;
    setAppShell(&shell);

    QString reported;
    bool barReported = false;
    const auto report = [&] {
        if (!barReported && pin.active() && pin.field) {
            barReported = true;
            const QRect b = pin.bar->geometry();
            const QRect f(pin.field->mapToGlobal(QPoint(0, 0)), pin.field->size());
            std::printf("dock %d %d %d %d\n", onScreen.x(), onScreen.y(), onScreen.width(), onScreen.height());
            std::printf("bar %llu %d %d %d %d\n", static_cast<unsigned long long>(pin.bar->winId()), b.x(), b.y(),
                b.width(), b.height());
            std::printf("field %d %d %d %d\n", f.x(), f.y(), f.width(), f.height());
        }
        if (barReported && model.query() != reported) {
            reported = model.query();
            std::printf("query %s\n", qPrintable(reported));
        }
        std::fflush(stdout);
    };
    QObject::connect(&model, &Model::updated, &application, report);
    QTimer::singleShot(0, &application, [&] {
        pin.resume();
        report();
    });
    const int status = QApplication::exec();
    setAppShell(nullptr);
    return status;
}
