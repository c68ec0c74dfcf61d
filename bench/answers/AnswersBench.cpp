// A long answer in the conversation feed's text view, inside a scrolling column
// as the feed has it: a 2 MB answer streamed in 4 KB pieces (each piece shown,
// laid out and painted before the next), then the same answer shown afresh as
// reopening the conversation does. Targets: no piece over one frame (16.7 ms);
// the whole answer drawn afresh in under 50 ms.
#include "../Verdict.h"

#include "agents/api/Chat.h"
#include "agents/internal/ConversationView.h"
#include "agents/internal/TextView.h"

#include <QApplication>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr double frame = 1000.0 / 60;

QString prose(qsizetype size)
{
    const QString sample = QStringLiteral(
        "Die Antwort erklärt Schritt für Schritt, wie die Daten gelesen, geprüft und geschrieben werden. ");
    QString text;
    text.reserve(size);
    int sentence = 0;
    while (text.size() < size) {
        text += sample;
        if (++sentence % 6 == 0)
            text += QLatin1Char('\n');
    }
    text.truncate(size);
    return text;
}

struct Feed {
    QScrollArea area;
    QWidget* column = new QWidget;
    TextView* view = new TextView(column);
    Feed()
    {
        auto* layout = new QVBoxLayout(column);
        layout->addWidget(view);
        layout->addStretch(1);
        area.setWidgetResizable(true);
        area.setWidget(column);
        area.resize(640, 480);
        area.show();
        QApplication::processEvents();
    }
    // Shown, laid out and painted, as the next turn of the event loop does.
    void settle()
    {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
        area.viewport()->repaint();
    }
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    bench::Verdicts verdicts;
    // The size in KiB may be given (smaller, to look at one part quickly).
    const qsizetype total = (argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 2048) * 1024;
    const qsizetype piece = 4 * 1024;
    const QString answer = prose(total);

    Line line;
    line.id = QUuid::createUuid();
    line.me = false;
    {
        Feed feed;
        bench::Samples steps;
        for (qsizetype at = piece; at <= total; at += piece) {
            line.text = answer.left(at);
            steps.add(bench::time(1, [&] {
                feed.view->setStyled(ConversationView::render(line));
                feed.settle();
            }).values.front());
        }
        verdicts.below(std::to_string(total / 1024) + " KiB streamed in 4 KiB pieces: one piece", steps, frame, "ms");
    }
    line.text = answer;
    const bench::Samples reopen = bench::time(5, [&] {
        Feed feed;
        feed.view->setStyled(ConversationView::render(line));
        feed.settle();
    });
    verdicts.below(std::to_string(total / 1024) + " KiB answer shown afresh (reopening)", reopen, 50, "ms", true);
    return verdicts.exitCode();
}
