#include "support/voice/VoiceFakes.h"

#include "support/tools/ToolFakes.h"

FakeVoice::FakeVoice(CallLog& log)
    : log_(log)
{
    log_.add(QStringLiteral("VoiceController"));
}

void FakeVoice::key(quint32 id, bool down)
{
    log_.add(QStringLiteral("VoiceController.key %1 %2").arg(id).arg(int(down)));
    VoiceController::key(id, down);
}

void FakeVoice::configure(bool on)
{
    log_.add(QStringLiteral("VoiceController.configure %1").arg(int(on)));
    VoiceController::configure(on);
}

void FakeVoice::cancel()
{
    log_.add(QStringLiteral("VoiceController.cancel"));
    VoiceController::cancel();
}

namespace {
const FakesRegistration voiceFakes([](FeatureFakes& fakes, CallLog& log) {
    fakes.tools("voice", [&log](QuickTools& t) {
        t.voice = makeOwned<VoiceController, FakeVoice>(log);
        t.voice->hub = &t;
        relay(t, t.voice.get());
    });
});
} // namespace
