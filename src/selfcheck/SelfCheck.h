#pragma once

class Model;
struct LaunchOptions;

// The built-in checks of "--unit-test": runs them and answers the exit status
// (0 when every check holds; otherwise it has printed "Test fehlgeschlagen" and
// the error, and answers 1).
int runSelfChecks(const LaunchOptions& options, Model& model);

// The scripted check of "--preview".
#include "selfcheck/Preview.h"
