#include "selfcheck/SelfCheck.h"
#include "shell/Subprocess.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    ignoreBrokenPipes();
    // The self-check needs no display.
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--unit-test") == 0 && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Delvane"));
    QApplication::setQuitOnLastWindowClosed(false);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.contains(QStringLiteral("--unit-test")))
        return runSelfChecks(arguments);
    return 0;
}
