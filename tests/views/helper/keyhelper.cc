// The launcher as the program starts it, on the display and platform it is given,
// telling on standard output, after every change, what the panel's query is and
// which control has the keyboard: a test types at it through the X server and
// reads where the keys went. Runs until it is ended.
//
// Each report is one line of tab-separated fields:
//   query    the panel's query
//   focus    the object name of the focused control ("-" for none)
//   control  the focused control: its class, its accessible name or text, and
//            "on"/"off" for a checkable button
//   rect     the focused control's frame on the screen: x,y,width,height;
//            text: the text of a focused text field
//   window   the active window: its object name, else its title ("-" for none);
//            title: its title
//   route    the panel's page; tab: the settings tab
//   shortcut the index of the panel shortcut in effect; panel: shown or hidden;
//            panelid: the panel's X window
//   file     the file the file tools show; rows: how many rows the page has
//   card     the newest toast card: its frame on the screen, then its info text
//            as it is drawn (lines joined by "|")
#include "base/LaunchOptions.h"
#include "base/Subprocess.h"
#include "panel/Model.h"
#include "panel/views/Card.h"
#include "panel/views/Controls.h"
#include "panel/views/Panel.h"
#include "shell/App.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <memory>

namespace {
QString frame(const QWidget* widget)
{
    const QRect r(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString control(const QWidget* focus)
{
    if (!focus)
        return QStringLiteral("-");
    QString name = focus->accessibleName();
    auto* button = qobject_cast<const QAbstractButton*>(focus);
    if (name.isEmpty() && button)
        name = button->text();
    QString text = QString::fromLatin1(focus->metaObject()->className()) + QLatin1Char(':') + name;
    if (button && button->isCheckable())
        text += button->isChecked() ? QStringLiteral(":on") : QStringLiteral(":off");
    return text;
}

QString card()
{
    if (!app || app->cards.isEmpty() || !app->cards.last()->panel)
        return QStringLiteral("-");
    Panel& panel = *app->cards.last()->panel;
    QString info;
    if (auto* label = panel.findChild<LinesLabel*>(QStringLiteral("cardInfo")))
        info = label->shownLines().join(QLatin1Char('|'));
    return frame(&panel) + QLatin1Char(' ') + info;
}

void report()
{
    if (!app || !app->m)
        return;
    QWidget* focus = QApplication::focusWidget();
    QWidget* active = QApplication::activeWindow();
    const Model& m = *app->m;
    QStringList fields {
        QStringLiteral("query=") + m.query(),
        QStringLiteral("focus=") + (focus ? focus->objectName() : QStringLiteral("-")),
        QStringLiteral("control=") + control(focus),
        QStringLiteral("rect=") + (focus ? frame(focus) : QStringLiteral("-")),
        QStringLiteral("text=") + (qobject_cast<QLineEdit*>(focus) ? qobject_cast<QLineEdit*>(focus)->text() : QString()),
        QStringLiteral("window=")
            + (active ? (active->objectName().isEmpty() ? active->windowTitle() : active->objectName())
                      : QStringLiteral("-")),
        QStringLiteral("title=") + (active ? active->windowTitle() : QStringLiteral("-")),
        QStringLiteral("route=") + m.route(),
        QStringLiteral("tab=") + m.preferencesTab(),
        QStringLiteral("shortcut=") + QString::number(m.shortcut()),
        QStringLiteral("panel=") + (app->panelVisible() ? QStringLiteral("shown") : QStringLiteral("hidden")),
        QStringLiteral("panelid=") + (app->panel ? QString::number(app->panel->internalWinId()) : QString()),
        QStringLiteral("file=") + (m.toolFile ? m.toolFile->toLocalFile() : QString()),
        QStringLiteral("rows=") + QString::number(const_cast<Model&>(m).rows().size()),
        QStringLiteral("card=") + card(),
    };
    for (QString& field : fields)
        field.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString line = fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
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
    QObject::connect(&application, &QGuiApplication::focusWindowChanged, &application,
        [] { QTimer::singleShot(0, report); });
    // What the model does not announce (a toast card, a checked box) shows within a
    // short while.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &application, report);
    tick.start(100);
    QTimer::singleShot(0, &application, [] {
        app->applicationDidFinishLaunching();
        report();
    });
    const int status = application.exec();
    app->applicationWillTerminate();
    return status;
}
