#include "tools/Calculation.h"

#include <cmath>

namespace {
// A small recursive-descent parser: sum := product (('+'|'-') product)*,
// product := unary (('*'|'/'|'%') unary)*, unary := '-' unary | '(' sum ')' | number.
class Parser {
public:
    explicit Parser(const QString& text) : text_(text) {}

    std::optional<double> parse()
    {
        auto result = sum();
        skip();
        if (!result || pos_ != text_.size())
            return std::nullopt;
        return result;
    }

private:
    void skip()
    {
        while (pos_ < text_.size() && text_[pos_].isSpace())
            ++pos_;
    }
    bool take(QChar c)
    {
        skip();
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    std::optional<double> sum()
    {
        auto left = product();
        while (left) {
            if (take('+')) {
                auto right = product();
                if (!right)
                    return std::nullopt;
                *left += *right;
            } else if (take('-')) {
                auto right = product();
                if (!right)
                    return std::nullopt;
                *left -= *right;
            } else {
                break;
            }
        }
        return left;
    }
    std::optional<double> product()
    {
        auto left = unary();
        while (left) {
            QChar op;
            if (take('*') || take(QChar(0x00D7)))
                op = '*';
            else if (take('/') || take(QChar(0x00F7)))
                op = '/';
            else if (take('%'))
                op = '%';
            else
                break;
            auto right = unary();
            if (!right)
                return std::nullopt;
            if (op == '*')
                *left *= *right;
            else if (*right == 0)
                return std::nullopt;
            else if (op == '/')
                *left /= *right;
            else
                *left = std::fmod(*left, *right);
        }
        return left;
    }
    std::optional<double> unary()
    {
        if (take('-')) {
            auto inner = unary();
            return inner ? std::optional<double>(-*inner) : std::nullopt;
        }
        if (take('+'))
            return unary();
        if (take('(')) {
            auto inner = sum();
            if (!inner || !take(')'))
                return std::nullopt;
            return inner;
        }
        skip();
        const qsizetype start = pos_;
        while (pos_ < text_.size() && (text_[pos_].isDigit() || text_[pos_] == '.' || text_[pos_] == ','))
            ++pos_;
        if (pos_ == start)
            return std::nullopt;
        QString number = text_.mid(start, pos_ - start);
        number.replace(',', '.');
        bool ok = false;
        const double value = number.toDouble(&ok);
        return ok ? std::optional<double>(value) : std::nullopt;
    }

    const QString& text_;
    qsizetype pos_ = 0;
};
} // namespace

std::optional<QString> Calculation::value(const QString& text)
{
    if (text.trimmed().isEmpty())
        return std::nullopt;
    auto result = Parser(text).parse();
    if (!result || !std::isfinite(*result))
        return std::nullopt;
    if (std::fabs(*result - std::round(*result)) < 1e-9 && std::fabs(*result) < 1e15)
        return QString::number(static_cast<qint64>(std::llround(*result)));
    return QString::number(*result, 'g', 12);
}
