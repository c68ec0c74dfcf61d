#pragma once

#include "dock/DockPreviews.h"

#include <memory>

class ShelfController;

// The window gallery as the dock's previews: what the controller is handed at
// its creation.
std::shared_ptr<DockPreviews> makeDockGallery(ShelfController& controller);
