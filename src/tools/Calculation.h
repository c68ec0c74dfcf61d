#pragma once

#include <QString>

#include <optional>

// The calculator behind the "calculator" plug-in and the start page's arithmetic
// suggestion: a recursive-descent parser over double-precision numbers for + - * /
// with parentheses and a percent sign. One evaluation per object.
struct Calculation {
    // The formula as typed, cleaned: "," is the decimal point, "×" "÷" "−" are
    // "*" "/" "-", and white space is gone.
    explicit Calculation(const QString& text);

    QString formula;
    qsizetype position = 0;

    // The result text ("%.13g" with "," as the decimal sign), or none when the
    // text is no calculation: empty, longer than 200 UTF-8 bytes, digits apart
    // by blanks only, an incomplete formula, or no finite result.
    static std::optional<QString> value(const QString& text);

    // The grammar rules; each throws Failure ("Klammer fehlt", "Zahl fehlt").
    double expr();
    double term();
    double atom();

private:
    QChar next() const { return position < formula.size() ? formula[position] : QChar(); }
    double percent(double value);
};
