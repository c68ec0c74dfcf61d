#include "platform/AudioInput.h"

#include "platform/Backends.h"
#include "platform/real/QtAudioInputs.h"
#include "platform/sim/SimAudioInputs.h"

const float* AudioBuffer::floats(int channel, qint64* stride) const
{
    if (format.sample != AudioFormat::Sample::float32 || channel < 0 || channel >= format.channels
        || data.size() < frames * format.channels * qint64(sizeof(float)))
        return nullptr;
    const auto* samples = reinterpret_cast<const float*>(data.constData());
    if (format.interleaved) {
        *stride = format.channels;
        return samples + channel;
    }
    *stride = 1;
    return samples + channel * frames;
}

namespace {
using AudioInputBackends = Backends<AudioInputs, SimAudioInputs, makeBackend<QtAudioInputs>>;
} // namespace

AudioInputs& audioInputs()
{
    return AudioInputBackends::get();
}

SimAudioInputs& simAudioInputs()
{
    return AudioInputBackends::sim();
}

void installAudioInputs(std::unique_ptr<AudioInputs> backend)
{
    AudioInputBackends::install(std::move(backend));
}
