#include "selfcheck/SelfCheck.h"

#include "shell/App.h"

// The check groups are not written yet: nothing runs, nothing fails.
int runSelfChecks(const QStringList&) { return 0; }
