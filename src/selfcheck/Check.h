#pragma once

#include "base/Failure.h"

#include <QString>
#include <QStringList>

#include <exception>
#include <initializer_list>
#include <utility>

// What the check groups print and how an expectation stops the run.
namespace selfcheck {

// Exit status of a run stopped by a failed expectation (a thrown error gives 1).
inline constexpr int failedExpectationStatus = 2;

// Prints one line: the items joined by single blanks, then a line feed.
void say(std::initializer_list<QString> items);

// Decimal integers, floating-point numbers in their shortest round-trip form
// ("0.25", "1.0", "1e-05"), lists as ["a", "b"].
QString text(qint64 value);
QString text(int value);
QString text(double value);
QString text(const QStringList& values);

// The fatal-error line: "Fatal error: " + the source file's name without folder or
// extension + ", line " + line, and ": " + detail when there is one. Inside a
// group the line names the file of the group function that runs it ("Tests" or
// "V1Tests", whichever folder the group lives in). Ends the process at once;
// nothing is cleaned up.
[[noreturn]] void fail(const char* sourceFile, int line, const QString& detail = {});

// While it lives, fatal-error lines name `file` (the frame sets it around a group).
class ReportedFile {
public:
    explicit ReportedFile(const char* file);
    ~ReportedFile();
    ReportedFile(const ReportedFile&) = delete;
    ReportedFile& operator=(const ReportedFile&) = delete;

private:
    const char* previous_;
};

// Runs `work`, which is expected not to throw; a thrown error ends the run like a
// failed expectation, with the error's text in the line.
template <typename Work> decltype(auto) surely(const char* sourceFile, int line, Work&& work)
{
    try {
        return std::forward<Work>(work)();
    } catch (const std::exception& error) {
        fail(sourceFile, line, errorText(error));
    }
}

} // namespace selfcheck

// An expectation of a check: when it does not hold the run stops here.
#define ENSURE(condition)                                                                                              \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::selfcheck::fail(__FILE__, __LINE__);                                                                     \
    } while (false)

// The same, with a message of its own in the fatal-error line.
#define ENSURE_MSG(condition, message)                                                                                 \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            ::selfcheck::fail(__FILE__, __LINE__, message);                                                            \
    } while (false)

// An operation that may throw and must not: its error stops the run here.
#define SURELY(...) ::selfcheck::surely(__FILE__, __LINE__, [&]() -> decltype(auto) { return __VA_ARGS__; })
