#include "dock/PinController.h"

void PinController::toggle() { }
void PinController::start(bool) { }
void PinController::stop() { }
void PinController::open() { }
void PinController::resume() { }
void PinController::cleanup() { }
