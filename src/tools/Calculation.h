#pragma once

#include <QString>

#include <optional>

// The calculator behind the start page's arithmetic suggestion.
struct Calculation {
    // The result text of an arithmetic expression (numbers, + - * / % × ÷ and
    // parentheses), or none when the text is no such expression.
    static std::optional<QString> value(const QString& text);
};
