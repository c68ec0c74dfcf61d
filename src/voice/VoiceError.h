#pragma once

#include "base/Failure.h"

// A failure of dictation: one finished German sentence, shown unchanged.
class VoiceError : public Failure {
public:
    using Failure::Failure;
};
