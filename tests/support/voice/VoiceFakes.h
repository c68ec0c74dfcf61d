#pragma once

#include "support/Fakes.h"
#include "voice/VoiceController.h"

// The dictation controller's fake.

class FakeVoice : public VoiceController {
public:
    explicit FakeVoice(CallLog& log);
    void key(quint32 id, bool down) override;
    void configure(bool on) override;
    void cancel() override;

private:
    CallLog& log_;
};
