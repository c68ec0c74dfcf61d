#include "voice/VoiceMode.h"

#include "base/TextFold.h"
#include "voice/internal/IcuText.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <deque>
#include <memory>

QList<VoiceMode> VoiceMode::all()
{
    return { dictate, improve, agent, preview };
}

std::optional<VoiceMode> VoiceMode::fromRaw(quint32 raw)
{
    if (raw < dictate || raw > preview)
        return std::nullopt;
    return VoiceMode(static_cast<Value>(raw));
}

namespace {

// A pattern that matches exactly this text: letters and digits stand for
// themselves, every other code point is written as its number.
QString literalPattern(const QString& form)
{
    QString pattern;
    for (const char32_t c : form.toUcs4()) {
        if (u_isalnum(UChar32(c)))
            pattern += QString::fromUcs4(&c, 1);
        else
            pattern += QStringLiteral("\\x{%1}").arg(quint32(c), 0, 16);
    }
    return pattern;
}

// The matcher of a dictionary's expression, for the calling thread. Compiling one
// takes milliseconds (the letter and number classes, folded for case), and a
// dictation runs the same dictionary over every segment of every partial text,
// so the last few stay. Null when the expression does not compile.
icu::RegexMatcher* dictionaryMatcher(const QString& expression)
{
    struct Compiled {
        QString expression;
        std::unique_ptr<icu::RegexPattern> pattern;
        std::unique_ptr<icu::RegexMatcher> matcher;
    };
    thread_local std::deque<Compiled> compiled;
    for (Compiled& entry : compiled)
        if (entry.expression == expression)
            return entry.matcher.get();

    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    std::unique_ptr<icu::RegexPattern> pattern(
        icu::RegexPattern::compile(toIcu(expression), UREGEX_CASE_INSENSITIVE, where, status));
    if (U_FAILURE(status) || !pattern)
        return nullptr;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(status));
    if (U_FAILURE(status) || !matcher)
        return nullptr;
    if (compiled.size() >= 4)
        compiled.pop_front();
    compiled.push_back({ expression, std::move(pattern), std::move(matcher) });
    return compiled.back().matcher.get();
}

} // namespace

QString VoiceMode::apply(const QString& text, const VoiceWords& words)
{
    struct Form {
        QString spoken;
        qsizetype characters;
    };
    QList<Form> forms;
    for (auto it = words.cbegin(); it != words.cend(); ++it)
        if (!it.key().isEmpty())
            forms.append({ it.key(), graphemeCount(it.key()) });
    std::stable_sort(
        forms.begin(), forms.end(), [](const Form& a, const Form& b) { return a.characters > b.characters; });
    if (forms.isEmpty())
        return text;

    QStringList alternatives;
    for (const Form& form : forms)
        alternatives.append(literalPattern(form.spoken));
    const QString expression
        = QStringLiteral("(?<![\\p{L}\\p{N}_])(?:") + alternatives.join(u'|') + QStringLiteral(")(?![\\p{L}\\p{N}_])");
    icu::RegexMatcher* matcher = dictionaryMatcher(expression);
    if (!matcher)
        return text;
    const icu::UnicodeString input = toIcu(text);
    matcher->reset(input);
    struct Match {
        int32_t start, end;
    };
    QList<Match> matches;
    UErrorCode status = U_ZERO_ERROR;
    while (matcher->find(status) && U_SUCCESS(status))
        matches.append({ matcher->start(status), matcher->end(status) });
    if (U_FAILURE(status) || matches.isEmpty())
        return text;

    // From the last match to the first, so the earlier positions stay valid.
    QString result = text;
    for (auto match = matches.crbegin(); match != matches.crend(); ++match) {
        const auto written = words.constFind(text.mid(match->start, match->end - match->start).toLower());
        if (written != words.cend())
            result.replace(match->start, match->end - match->start, *written);
    }
    return result;
}
