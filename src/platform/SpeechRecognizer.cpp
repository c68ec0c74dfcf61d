#include "platform/SpeechRecognizer.h"

#include "platform/Backends.h"
#include "platform/real/PocketSphinxRecognizer.h"
#include "platform/sim/SimSpeechRecognizer.h"

namespace {
using SpeechBackends = Backends<SpeechRecognizer, SimSpeechRecognizer, makeBackend<PocketSphinxRecognizer>>;
} // namespace

SpeechRecognizer& speechRecognizer()
{
    return SpeechBackends::get();
}

SimSpeechRecognizer& simSpeechRecognizer()
{
    return SpeechBackends::sim();
}

void installSpeechRecognizer(std::unique_ptr<SpeechRecognizer> backend)
{
    SpeechBackends::install(std::move(backend));
}
