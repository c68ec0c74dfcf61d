#include "voice/VoiceController.h"

#include "base/Probe.h"

VoiceController::VoiceController()
{
    probe::note(QStringLiteral("VoiceController"));
}

void VoiceController::key(quint32 id, bool down)
{
    probe::note(QStringLiteral("VoiceController.key %1 %2").arg(id).arg(down));
}

void VoiceController::configure(bool on)
{
    probe::note(QStringLiteral("VoiceController.configure %1").arg(on));
}

void VoiceController::cancel()
{
    probe::note(QStringLiteral("VoiceController.cancel"));
    recording = false;
}
