// The whole program as it starts, on the display and platform it is given, with
// its own dock switched by lines on standard input ("on": the own dock, "off": the
// system Dock alone). After every change it tells on standard output one line of
// tab-separated fields:
//   mode     the dock's mode; warning: the last failed switch's message
//   strips   how many strips show; strip: the first strip's X window;
//            stripframe: its frame on the screen (x,y,width,height)
//   search   the first strip's search plate on the screen; field: its text field's
//            text, or "-" while it has none; input: 1 while the field takes the
//            launcher's input
//   panel    shown or hidden; panelframe: the launcher's frame on the screen
//   query    the launcher's query; rows: its rows' titles joined by "|"
//   focus    the class of the focused widget; window: the X window that has it
//            ("-" for none)
//   notice   the live dock notice's slot key ("-" for none); bubble: its bubble's
//            frame on the first strip while one shows
//   question the frame of the first strip's question card while one shows;
//            questions: how many questions the dock holds
// "hide" hides the launcher; "job" runs a background job that ends at once and
// reports its end with a toast, as every job does.
// Runs until it is ended.
#include "base/LaunchOptions.h"
#include "agents/Jobs.h"
#include "base/Subprocess.h"
#include "agents/QuarnQuestions.h"
#include "dock/DockNoticeView.h"
#include "dock/QuarnQuestionView.h"
#include "dock/ShelfController.h"
#include "dock/PointerViews.h"
#include "dock/ShelfStrip.h"
#include "panel/Model.h"
#include "panel/views/Panel.h"
#include "shell/App.h"

#include <QApplication>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {
QString frame(const QWidget* widget)
{
    if (!widget)
        return QStringLiteral("-");
    const QRect r(widget->mapToGlobal(QPoint(0, 0)), widget->size());
    return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QString last;

void report()
{
    if (!app || !app->m || !app->shelf)
        return;
    ShelfController& shelf = *app->shelf;
    ShelfStrip* strip = shelf.strips.isEmpty() ? nullptr : shelf.strips.first();
    QStringList titles;
    for (const Row& row : app->m->rows())
        titles << row.title;
    QWidget* focus = QApplication::focusWidget();
    QWidget* bubble = nullptr;
    if (strip && strip->panel)
        for (DockNoticeView* view : strip->panel->findChildren<DockNoticeView*>())
            if (view->isVisible())
                bubble = view;
    QWidget* card = nullptr;
    if (strip && strip->panel)
        for (QuarnQuestionView* view : strip->panel->findChildren<QuarnQuestionView*>())
            if (view->isVisible() && view->answerButton())
                card = view->answerButton();
    QStringList fields {
        QStringLiteral("mode=") + shelf.mode(),
        QStringLiteral("warning=") + shelf.warning,
        QStringLiteral("strips=") + QString::number(shelf.strips.size()),
        QStringLiteral("strip=") + (strip && strip->panel ? QString::number(strip->panel->winId()) : QStringLiteral("0")),
        QStringLiteral("stripframe=") + frame(strip ? strip->panel.data() : nullptr),
        QStringLiteral("search=") + frame(strip ? strip->searchHit.data() : nullptr),
        QStringLiteral("field=") + (strip && strip->field ? strip->field->text() : QStringLiteral("-")),
        QStringLiteral("input=") + (strip && shelf.inputStrip == strip ? QStringLiteral("1") : QStringLiteral("0")),
        QStringLiteral("panel=") + (app->panelVisible() ? QStringLiteral("shown") : QStringLiteral("hidden")),
        QStringLiteral("panelframe=") + frame(app->panel.get()),
        QStringLiteral("query=") + app->m->query(),
        QStringLiteral("rows=") + titles.join(QLatin1Char('|')),
        QStringLiteral("focus=")
            + (focus ? QString::fromLatin1(focus->metaObject()->className()) : QStringLiteral("-")),
        QStringLiteral("window=") + (focus ? QString::number(focus->window()->winId()) : QStringLiteral("-")),
        QStringLiteral("notice=") + (shelf.liveNotice ? shelf.liveNotice->key : QStringLiteral("-")),
        QStringLiteral("bubble=") + frame(bubble),
        QStringLiteral("question=") + frame(card),
        QStringLiteral("questions=") + QString::number(shelf.questions->items->size()),
    };
    for (QString& field : fields)
        field.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString line = fields.join(QLatin1Char('\t'));
    if (line == last)
        return;
    last = line;
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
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
    QObject::connect(app->shelf.get(), &ShelfController::changed, &application, report);
    // What nothing announces (a window shown, a field's text) shows within a short while.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &application, report);
    tick.start(100);

    QByteArray pending;
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &application, [&pending, &commands] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            commands.setEnabled(false);
            return;
        }
        pending.append(buffer, got);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line == "on")
                app->shelf->select(QStringLiteral("Delvane"));
            else if (line == "off")
                app->shelf->select(QStringLiteral("Apple"));
            else if (line == "hide")
                app->hide();
            else if (line == "job")
                Jobs::run(*app->m, QStringLiteral("Bericht"), false, [] { return QStringLiteral("fertig"); });
            report();
        }
    });
    QTimer::singleShot(0, &application, [] {
        app->applicationDidFinishLaunching();
        report();
    });
    const int status = application.exec();
    app->applicationWillTerminate();
    return status;
}
