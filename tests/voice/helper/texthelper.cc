// A program with one text field, as a Qt application on the X display shows
// one, for the tests of dictation into other programs. Accessibility stays on
// (it serves its widgets on the accessibility bus). The field has the focus;
// after every change of its text the program writes one line to standard
// output: "text " and the text, its line breaks written as "\n".
//
//     delvanetexthelper TITLE KIND [TEXT]
//
// KIND: "line" (a one-line field), "area" (a field of several lines),
// "password" (a password field) or "disabled" (a one-line field that is
// switched off, beside a button that has the focus). TEXT: the field's text at the start, with the caret at its end.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>

namespace {
void report(QString text)
{
    text.replace(QStringLiteral("\n"), QStringLiteral("\\n"));
    std::fputs((QStringLiteral("text ") + text + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication application(argc, argv);
    const QString kind = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("line");
    const QString start = argc > 3 ? QString::fromUtf8(argv[3]) : QString();
    QWidget window;
    window.setWindowTitle(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("Text"));
    auto* layout = new QVBoxLayout(&window);
    QWidget* field = nullptr;
    if (kind == QLatin1String("area")) {
        auto* area = new QPlainTextEdit(start);
        area->moveCursor(QTextCursor::End);
        QObject::connect(area, &QPlainTextEdit::textChanged, [area] { report(area->toPlainText()); });
        field = area;
    } else {
        auto* line = new QLineEdit(start);
        if (kind == QLatin1String("password"))
            line->setEchoMode(QLineEdit::Password);
        if (kind == QLatin1String("disabled"))
            line->setEnabled(false);
        QObject::connect(line, &QLineEdit::textChanged, [](const QString& text) { report(text); });
        field = line;
    }
    layout->addWidget(field);
    QPushButton* button = nullptr;
    if (kind == QLatin1String("disabled"))
        layout->addWidget(button = new QPushButton(QStringLiteral("OK")));
    window.resize(500, 200);
    window.show();
    if (button)
        button->setFocus();
    else
        field->setFocus();
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    return application.exec();
}
