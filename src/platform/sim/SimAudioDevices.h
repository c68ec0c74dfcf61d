#pragma once

#include "platform/AudioDevices.h"

// The sound system of tests: devices, defaults and a volume set by the test;
// a device id the test marks as failing cannot become the default.
class SimAudioDevices : public AudioDevices {
public:
    QList<AudioDevice> devices(bool input) override { return input ? inputs : outputs; }
    std::optional<quint32> defaultDevice(bool input) override { return input ? defaultInput : defaultOutput; }
    bool setDefault(bool input, quint32 id) override;
    std::optional<int> level(std::optional<float> change) override;

    QList<AudioDevice> outputs, inputs;
    std::optional<quint32> defaultOutput, defaultInput;
    // The default output's volume, 0 to 1; none: it has no main volume.
    std::optional<float> volume = 0.5f;
    // Volume changes fail (the volume still reads).
    bool volumeFixed = false;
    std::optional<quint32> failing;
};

// The sim serving now; where another backend serves, a fresh sim takes its place
// until the next reset.
SimAudioDevices& simAudioDevices();
