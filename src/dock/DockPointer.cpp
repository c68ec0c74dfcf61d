#include "dock/DockPointer.h"

// No arrows are attached before the dock draws them.
void DockPointer::clear(QWidget*) { }
