#include "platform/sim/SimAudioDevices.h"

#include <algorithm>
#include <cmath>

bool SimAudioDevices::setDefault(bool input, quint32 id)
{
    const QList<AudioDevice>& list = input ? inputs : outputs;
    const bool known = std::any_of(list.begin(), list.end(), [id](const AudioDevice& d) { return d.id == id; });
    if (!known || failing == id)
        return false;
    (input ? defaultInput : defaultOutput) = id;
    return true;
}

std::optional<int> SimAudioDevices::level(std::optional<float> change)
{
    if (!volume || !std::isfinite(*volume))
        return std::nullopt;
    if (change) {
        if (volumeFixed)
            return std::nullopt;
        volume = std::clamp(*volume + *change, 0.0f, 1.0f);
    }
    return int(std::lround(*volume * 100));
}
