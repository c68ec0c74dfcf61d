// The launcher as the program starts it, on the display and platform it is given,
// telling on standard output, after every change, what the panel's query is and
// which control has the keyboard: a test types at it through the X server and
// reads where the keys went. Runs until it is ended.
#include "base/LaunchOptions.h"
#include "base/Subprocess.h"
#include "panel/Model.h"
#include "shell/App.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace {
void report()
{
    if (!app || !app->m)
        return;
    QWidget* focus = QApplication::focusWidget();
    const QString line = QStringLiteral("query=%1\tfocus=%2\n")
                             .arg(app->m->query(), focus ? focus->objectName() : QStringLiteral("-"));
    std::fputs(line.toUtf8().constData(), stdout);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    ignoreBrokenPipes();
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const LaunchOptions options = LaunchOptions::parse(arguments);
    setLaunchOptions(options);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Delvane"));
    QApplication::setQuitOnLastWindowClosed(false);

    auto instance = std::make_unique<App>(options);
    app = instance.get();
    QObject::connect(app->m.get(), &Model::updated, &application, report);
    QObject::connect(&application, &QApplication::focusChanged, &application, [] { QTimer::singleShot(0, report); });
    QTimer::singleShot(0, &application, [] {
        app->applicationDidFinishLaunching();
        report();
    });
    const int status = application.exec();
    app->applicationWillTerminate();
    return status;
}
