// The quick tools' side of the tests on a real X display, in a process of its own
// (the test program itself runs offscreen). Its modes:
//
//   clip      reads commands on standard input, one per line, answers one line each:
//               offer TYPE=BASE64 …   this process owns the clipboard with that item
//               offer-large TYPE N    … with N bytes "a" of that type
//               peak                  the most memory this process has held (KiB)
//               capture               waits a moment for a change, then the hub takes
//                                     the pasteboard: "taken" or "passed", and the
//                                     history as "text:BASE64" / "image:BYTES" items
//               restore N             puts entry N back on the clipboard
//               read                  the clipboard's text as another program sees it
//   area      shows a red square at (100, 100, 200 x 200) on blue, then our area
//             selection; prints "ready", then "area W H RRGGBB" (the colour at the
//             selection's centre) or "cancelled"
//   color     the same picture, then the colour sampler: "color RRGGBB" or "cancelled"
//   ocr       two lines of text on white, then the area selection and the text
//             recognition of the selection: "text BASE64" or "failed TEXT"
#include "platform/Pasteboard.h"
#include "platform/ScreenCapture.h"
#include "tools/QuickTools.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFont>
#include <QMimeData>
#include <QClipboard>
#include <QPainter>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {
void say(const QByteArray& line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void settle(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The picture the selections work on.
class Picture : public QWidget {
public:
    explicit Picture(bool text)
        : text_(text)
    {
        setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setGeometry(0, 0, 800, 600);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        if (!text_) {
            painter.fillRect(rect(), QColor(0, 0, 255));
            painter.fillRect(QRect(100, 100, 200, 200), QColor(255, 0, 0));
            painted = true;
            return;
        }
        painter.fillRect(rect(), Qt::white);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(36);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPoint(60, 160), QStringLiteral("Guten Morgen aus Berlin"));
        painter.drawText(QPoint(60, 240), QStringLiteral("Heute ist ein schöner Tag"));
        painted = true;
    }

public:
    bool painted = false;

private:
    bool text_;
};

// Runs `then` once `ready` holds, looking again every 20 ms.
void once(QObject* owner, std::function<bool()> ready, std::function<void()> then)
{
    auto* poll = new QTimer(owner);
    QObject::connect(poll, &QTimer::timeout, owner, [poll, ready = std::move(ready), then = std::move(then)] {
        if (!ready())
            return;
        poll->stop();
        poll->deleteLater();
        then();
    });
    poll->start(20);
}

// The selection's overlay is on the screen and holds the pointer and the keyboard.
bool overlayHoldsInput()
{
    QWidget* grabber = QWidget::mouseGrabber();
    return grabber && grabber == QWidget::keyboardGrabber() && grabber->isVisible() && grabber->windowHandle()
        && grabber->windowHandle()->isExposed();
}

int clipMode(QApplication& app)
{
    QuickTools hub;
    // The change count at the last capture: another program's copy reaches us as
    // an event, a moment after its answer to the test.
    qint64 seen = pasteboard().changeCount();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[65536];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, got);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QList<QByteArray> words = pending.left(end).split(' ');
            pending.remove(0, end + 1);
            const QByteArray command = words.value(0);
            if (command == "offer") {
                auto* item = new QMimeData;
                for (qsizetype i = 1; i < words.size(); ++i) {
                    const qsizetype equals = words[i].indexOf('=');
                    item->setData(QString::fromLatin1(words[i].left(equals)),
                        QByteArray::fromBase64(words[i].mid(equals + 1)));
                }
                QGuiApplication::clipboard()->setMimeData(item);
                settle(50);
                say("ok");
            } else if (command == "offer-large") {
                auto* item = new QMimeData;
                item->setData(QString::fromLatin1(words.value(1)), QByteArray(words.value(2).toLongLong(), 'a'));
                QGuiApplication::clipboard()->setMimeData(item);
                settle(50);
                say("ok");
            } else if (command == "peak") {
                QFile status(QStringLiteral("/proc/self/status"));
                status.open(QIODevice::ReadOnly);
                QByteArray peak;
                for (const QByteArray& entry : status.readAll().split('\n'))
                    if (entry.startsWith("VmHWM:"))
                        peak = entry.mid(6).trimmed().split(' ').value(0);
                say(peak);
            } else if (command == "capture") {
                QElapsedTimer waited;
                waited.start();
                while (pasteboard().changeCount() == seen && waited.elapsed() < 1500)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                seen = pasteboard().changeCount();
                QByteArray line = hub.capture() ? "taken" : "passed";
                for (const QuickTools::Clip& clip : std::as_const(hub.clips))
                    line += clip.text ? " text:" + clip.text->toUtf8().toBase64()
                                      : " image:" + QByteArray::number(clip.image->size());
                say(line);
            } else if (command == "restore") {
                const int entry = words.value(1).toInt();
                if (entry >= 0 && entry < hub.clips.size())
                    hub.clips.at(entry).restore();
                settle(50);
                // Our own copy counts at once.
                seen = pasteboard().changeCount() - 1;
                say("ok");
            } else if (command == "read") {
                settle(50);
                const QMimeData* item = QGuiApplication::clipboard()->mimeData();
                say("text:" + (item ? item->text().toUtf8().toBase64() : QByteArray()));
            } else {
                say("unknown");
            }
        }
    });
    say("ready");
    return app.exec();
}

QByteArray hex(const QColor& color)
{
    return QString::asprintf("%02X%02X%02X", color.red(), color.green(), color.blue()).toLatin1();
}

int selectionMode(QApplication& app, const QByteArray& mode)
{
    Picture picture(mode == "ocr");
    picture.show();
    // The picture is on the screen before the selection takes its grab of it.
    once(
        &app, [&picture] { return picture.painted && picture.windowHandle() && picture.windowHandle()->isExposed(); },
        [&app, mode] {
        settle(50);
        if (mode == "color") {
            screenCapture().sampleColor([&app](std::optional<QColor> color) {
                say(color ? "color " + hex(*color) : QByteArray("cancelled"));
                app.quit();
            });
        } else {
            screenCapture().selectArea([&app, mode](Capture area) {
                if (mode == "ocr") {
                    try {
                        say("text " + QuickTools::captureOCR(area).toUtf8().toBase64());
                    } catch (const std::exception& error) {
                        say(QByteArray("failed ") + error.what());
                    }
                } else if (area.ok()) {
                    const QImage& image = area.image;
                    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
                    say("area " + QByteArray::number(image.width()) + " " + QByteArray::number(image.height()) + " "
                        + hex(centre));
                } else {
                    say("cancelled");
                }
                app.quit();
            });
        }
        // Ready once the overlay is on the screen and holds the pointer and keyboard.
        once(&app, overlayHoldsInput, [] { say("ready"); });
    });
    return app.exec();
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "clip")
        return clipMode(app);
    if (mode == "area" || mode == "color" || mode == "ocr")
        return selectionMode(app, mode);
    say("unknown mode");
    return 2;
}
