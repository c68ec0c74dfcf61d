#include "shell/Subprocess.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    ignoreBrokenPipes();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Delvane"));
    QApplication::setQuitOnLastWindowClosed(false);
    return 0;
}
