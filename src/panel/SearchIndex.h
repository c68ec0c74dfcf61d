#pragma once

// The search index lives in the shell.
#include "shell/AppCatalog.h"
#include "shell/Entry.h"
#include "shell/FileIndex.h"
