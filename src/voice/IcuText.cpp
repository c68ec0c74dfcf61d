#include "voice/internal/IcuText.h"

#include <map>
#include <memory>

icu::RegexMatcher* threadMatcher(const icu::RegexPattern& pattern, const icu::UnicodeString& input)
{
    thread_local std::map<const icu::RegexPattern*, std::unique_ptr<icu::RegexMatcher>> matchers;
    std::unique_ptr<icu::RegexMatcher>& matcher = matchers[&pattern];
    UErrorCode status = U_ZERO_ERROR;
    if (!matcher) {
        matcher.reset(pattern.matcher(input, status));
        if (U_FAILURE(status))
            matcher.reset();
        return matcher.get();
    }
    matcher->reset(input);
    return matcher.get();
}
