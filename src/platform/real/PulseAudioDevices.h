#pragma once

#include "platform/AudioDevices.h"

#include <memory>

// The sound server through libpulse (PulseAudio, and PipeWire's server for it):
// sinks are the outputs, sources that are no sink's monitor the inputs, a
// device's id is its index. One connection, opened on first use and again after
// it broke; every call waits for its answer on a main loop of its own, a few
// seconds at most, so a stuck server never hangs the caller. libpulse is loaded
// with the first call (the module "delvane-sound"); without it every call fails.
class PulseAudioDevices : public AudioDevices {
public:
    PulseAudioDevices();
    ~PulseAudioDevices() override;
    PulseAudioDevices(const PulseAudioDevices&) = delete;
    PulseAudioDevices& operator=(const PulseAudioDevices&) = delete;

    QList<AudioDevice> devices(bool input) override;
    std::optional<quint32> defaultDevice(bool input) override;
    bool setDefault(bool input, quint32 id) override;
    std::optional<int> level(std::optional<float> change) override;

private:
    // The module's connection, made on first use; nullptr while the module is missing.
    AudioDevices* server();

    std::unique_ptr<AudioDevices> server_;
};
