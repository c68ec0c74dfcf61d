#include "dock/PinController.h"

void PinController::toggle() { }
void PinController::open() { }
void PinController::resume() { }
void PinController::cleanup() { }
