#pragma once

// Readable texts in failure messages.
#include "support/Printers.h"
