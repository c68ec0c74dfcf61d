// A second program on one settings file: sets `count` integer keys named
// `prefix` + number in the store at `path`, one save each, as fast as it can.
//
//     delvane_settings_writer <path> <prefix> <count>
#include "base/Defaults.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 4)
        return 2;
    Defaults::setProblemReporter([](const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); });
    Defaults store(QString::fromLocal8Bit(argv[1]));
    const QString prefix = QString::fromLocal8Bit(argv[2]);
    const int count = QByteArray(argv[3]).toInt();
    for (int i = 0; i < count; ++i)
        store.setInteger(prefix + QString::number(i), i);
    return 0;
}
