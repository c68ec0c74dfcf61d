#include "voice/VoiceController.h"

VoiceController::VoiceController() = default;

void VoiceController::key(quint32, bool) { }

void VoiceController::configure(bool) { }

void VoiceController::cancel()
{
    recording = false;
}
