#include "platform/AudioDevices.h"

#include "platform/Backends.h"
#include "platform/real/PulseAudioDevices.h"
#include "platform/sim/SimAudioDevices.h"

namespace {
using AudioBackends = Backends<AudioDevices, SimAudioDevices, makeBackend<PulseAudioDevices>>;
} // namespace

AudioDevices& audioDevices()
{
    return AudioBackends::get();
}

SimAudioDevices& simAudioDevices()
{
    return AudioBackends::sim();
}

void installAudioDevices(std::unique_ptr<AudioDevices> backend)
{
    AudioBackends::install(std::move(backend));
}
