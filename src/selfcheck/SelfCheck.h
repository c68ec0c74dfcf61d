#pragma once

#include <QStringList>

// The self-check run that "--unit-test" starts: every check group in its order,
// one printed line per passed group. Returns the process exit status: 0 when all
// passed, 1 after "Test fehlgeschlagen …" for an error the isolated checks threw.
// A failed expectation does not return: it prints its fatal-error line and ends
// the process with status 2.
int runUnitTests(const QStringList& arguments);
