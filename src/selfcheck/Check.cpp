#include "selfcheck/Check.h"

#include <QFileInfo>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace selfcheck {

namespace {
void writeLine(const QString& line)
{
    const QByteArray bytes = (line + '\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}
} // namespace

void say(std::initializer_list<QString> items)
{
    QStringList parts;
    for (const QString& item : items)
        parts << item;
    writeLine(parts.join(' '));
}

QString text(qint64 value)
{
    return QString::number(value);
}
QString text(int value)
{
    return QString::number(value);
}

QString text(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QString shortest = QString::fromLatin1(buffer, int(result.ptr - buffer));
    // A whole number still reads as floating point ("1.0", not "1").
    if (!shortest.contains('.') && !shortest.contains('e'))
        shortest += QStringLiteral(".0");
    return shortest;
}

QString text(const QStringList& values)
{
    QStringList quoted;
    for (const QString& value : values)
        quoted << '"' + value + '"';
    return '[' + quoted.join(QStringLiteral(", ")) + ']';
}

namespace {
const char* reportedFile = nullptr;
} // namespace

ReportedFile::ReportedFile(const char* file)
    : previous_(std::exchange(reportedFile, file))
{
}

ReportedFile::~ReportedFile()
{
    reportedFile = previous_;
}

void fail(const char* sourceFile, int line, const QString& detail)
{
    const QString file
        = reportedFile ? QString::fromUtf8(reportedFile) : QFileInfo(QString::fromUtf8(sourceFile)).completeBaseName();
    QString message = QStringLiteral("Fatal error: %1, line %2").arg(file).arg(line);
    if (!detail.isEmpty())
        message += QStringLiteral(": ") + detail;
    writeLine(message);
    std::fflush(nullptr);
    std::_Exit(failedExpectationStatus);
}

} // namespace selfcheck
