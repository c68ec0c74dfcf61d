#pragma once

#include <QString>

#include <unicode/regex.h>
#include <unicode/unistr.h>

// QString and ICU's strings are both UTF-16: the conversions copy the units.
inline icu::UnicodeString toIcu(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

inline QString fromIcu(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// A matcher of the pattern over `input`, kept for the calling thread and reset to
// the new input: making one costs more than most of the matches it runs. The
// pattern must outlive the thread's use of it (the built-in rules live for the
// whole process). Null when ICU refuses.
icu::RegexMatcher* threadMatcher(const icu::RegexPattern& pattern, const icu::UnicodeString& input);
