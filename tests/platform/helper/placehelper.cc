// Dock windows on a real X display that grow the moment they were shown, as the
// dock's downloads stack does when its listing is at hand at once: each window
// is put small in one place, shown, and put large in another in the same turn
// of the event loop. Writes to the file named by its argument, one line each:
//   window <k> <X id> <x> <y> <w> <h>   the window and where it was put at last
//   qt <k> <x> <y> <w> <h>              where the program holds it, at each change
// Runs until it is ended.
#include "platform/FloatingWindows.h"

#include <QApplication>
#include <QFile>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    QFile report(QString::fromLocal8Bit(argv[1]));
    if (!report.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 2;
    const int count = std::atoi(argv[2]);
    const auto write = [&report](const QByteArray& line) {
        report.write(line + '\n');
        report.flush();
    };
    std::vector<std::unique_ptr<QWidget>> windows;
    std::vector<QRect> held;
    QTimer next;
    QObject::connect(&next, &QTimer::timeout, &app, [&] {
        const int k = int(windows.size());
        if (k == count) {
            next.stop();
            return;
        }
        auto window = std::make_unique<QWidget>();
        window->setAttribute(Qt::WA_TranslucentBackground);
        prepareDockWindow(window.get());
        window->setGeometry(600, 700, 200, 50);
        window->show();
        const QRect large(100 + 7 * k, 80 + 5 * k, 300, 400);
        window->setGeometry(large);
        write(QByteArray("window ") + QByteArray::number(k) + ' ' + QByteArray::number(quint64(window->winId())) + ' '
            + QByteArray::number(large.x()) + ' ' + QByteArray::number(large.y()) + ' '
            + QByteArray::number(large.width()) + ' ' + QByteArray::number(large.height()));
        windows.push_back(std::move(window));
        held.emplace_back();
    });
    next.start(20);
    QTimer follow;
    QObject::connect(&follow, &QTimer::timeout, &app, [&] {
        for (size_t k = 0; k < windows.size(); ++k) {
            const QRect now = windows[k]->geometry();
            if (now == held[k])
                continue;
            held[k] = now;
            write(QByteArray("qt ") + QByteArray::number(qulonglong(k)) + ' ' + QByteArray::number(now.x()) + ' '
                + QByteArray::number(now.y()) + ' ' + QByteArray::number(now.width()) + ' '
                + QByteArray::number(now.height()));
        }
    });
    follow.start(5);
    return app.exec();
}
