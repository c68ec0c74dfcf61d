// A program with a menu bar, as a Qt application on the X display shows one,
// for the tests of the window menu. Accessibility stays on (it serves its
// widgets on the accessibility bus), and every item that runs writes its name
// as one line to standard output.
//
//     delvanemenuhelper TITLE
//
// Menus: "Datei" with "Neu", "Öffnen …", a divider and the submenu "Exportieren"
// ("Als PDF", "Als Bild"); "Bearbeiten" with "Kopieren" and "Einfügen", which is
// switched off; "Hilfe & Info" with "Über".
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <cstdio>

namespace {
QAction* item(QMenu* menu, const QString& name)
{
    QAction* action = menu->addAction(name);
    QObject::connect(action, &QAction::triggered, [name] {
        std::fputs((name + QLatin1Char('\n')).toUtf8().constData(), stdout);
        std::fflush(stdout);
    });
    return action;
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Menü"));
    window.setCentralWidget(new QLabel(QStringLiteral("Menü-Helfer")));
    window.resize(500, 360);

    QMenu* file = window.menuBar()->addMenu(QStringLiteral("&Datei"));
    item(file, QStringLiteral("Neu"));
    item(file, QStringLiteral("Öffnen …"));
    file->addSeparator();
    QMenu* exporting = file->addMenu(QStringLiteral("Exportieren"));
    item(exporting, QStringLiteral("Als PDF"));
    item(exporting, QStringLiteral("Als Bild"));
    QMenu* edit = window.menuBar()->addMenu(QStringLiteral("&Bearbeiten"));
    item(edit, QStringLiteral("Kopieren"));
    item(edit, QStringLiteral("Einfügen"))->setEnabled(false);
    QMenu* help = window.menuBar()->addMenu(QStringLiteral("Hilfe && Info"));
    item(help, QStringLiteral("Über"));

    window.show();
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return application.exec();
}
