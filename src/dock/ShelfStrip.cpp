#include "dock/ShelfStrip.h"

void ShelfStrip::exitSoon() { }
void ShelfStrip::populate() { }
void ShelfStrip::updateTiles() { }
void ShelfStrip::destroy() { }
