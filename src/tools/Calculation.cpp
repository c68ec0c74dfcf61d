#include "tools/Calculation.h"

#include "base/Failure.h"

#include <charconv>
#include <cmath>

namespace {
constexpr qsizetype byteLimit = 200;

// Two digits with only white space between them: thousands written with blanks,
// or two numbers without an operator.
bool digitsApart(const QString& text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (!(text[i] >= u'0' && text[i] <= u'9'))
            continue;
        qsizetype j = i + 1;
        while (j < n && text[j].isSpace())
            ++j;
        if (j > i + 1 && j < n && text[j] >= u'0' && text[j] <= u'9')
            return true;
    }
    return false;
}

bool numberCharacter(QChar c)
{
    return (c >= u'0' && c <= u'9') || c == u'.';
}
} // namespace

Calculation::Calculation(const QString& text)
{
    formula.reserve(text.size());
    for (QChar c : text) {
        if (c.isSpace())
            continue;
        switch (c.unicode()) {
        case u',':
            c = u'.';
            break;
        case u'×':
            c = u'*';
            break;
        case u'÷':
            c = u'/';
            break;
        case u'−':
            c = u'-';
            break;
        default:
            break;
        }
        formula.append(c);
    }
}

double Calculation::expr()
{
    double value = term();
    for (QChar c = next(); c == u'+' || c == u'-'; c = next()) {
        ++position;
        const double right = term();
        value = c == u'+' ? value + right : value - right;
    }
    return value;
}

double Calculation::term()
{
    double value = atom();
    for (QChar c = next(); c == u'*' || c == u'/'; c = next()) {
        ++position;
        const double right = atom();
        value = c == u'*' ? value * right : value / right;
    }
    return value;
}

double Calculation::atom()
{
    const QChar c = next();
    if (c == u'-') {
        ++position;
        return -atom();
    }
    if (c == u'+') {
        ++position;
        return atom();
    }
    if (c == u'(') {
        ++position;
        const double inner = expr();
        if (next() != u')')
            throw Failure(QStringLiteral("Klammer fehlt"));
        ++position;
        return percent(inner);
    }
    const qsizetype start = position;
    while (numberCharacter(next()))
        ++position;
    // The run holds only ASCII digits and points: its Latin-1 form is the number.
    char digits[byteLimit + 1];
    const qsizetype length = position - start;
    if (length == 0 || length > byteLimit)
        throw Failure(QStringLiteral("Zahl fehlt"));
    for (qsizetype i = 0; i < length; ++i)
        digits[i] = char(formula[start + i].unicode());
    double value = 0;
    const auto [end, error] = std::from_chars(digits, digits + length, value);
    if (error != std::errc() || end != digits + length)
        throw Failure(QStringLiteral("Zahl fehlt"));
    return percent(value);
}

double Calculation::percent(double value)
{
    if (next() != u'%')
        return value;
    ++position;
    return value / 100;
}

std::optional<QString> Calculation::value(const QString& text)
{
    if (text.isEmpty() || text.toUtf8().size() > byteLimit)
        return std::nullopt;
    if (digitsApart(text))
        return std::nullopt;
    Calculation calculation(text);
    double result = 0;
    try {
        result = calculation.expr();
    } catch (const Failure&) {
        return std::nullopt;
    }
    if (calculation.position != calculation.formula.size() || !std::isfinite(result))
        return std::nullopt;
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, result, std::chars_format::general, 13);
    if (error != std::errc())
        return std::nullopt;
    QString shown = QString::fromLatin1(buffer, end - buffer);
    shown.replace(u'.', u',');
    return shown;
}
