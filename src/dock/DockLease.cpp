#include "dock/DockLease.h"

void DockLease::restore(bool) { }
