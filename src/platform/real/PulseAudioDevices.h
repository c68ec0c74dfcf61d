#pragma once

#include "platform/AudioDevices.h"

#include <functional>

struct pa_context;
struct pa_mainloop;
struct pa_operation;

// The sound server through libpulse (PulseAudio, and PipeWire's server for it):
// sinks are the outputs, sources that are no sink's monitor the inputs, a
// device's id is its index. One connection, opened on first use and again after
// it broke; every call waits for its answer on a main loop of its own, a few
// seconds at most, so a stuck server never hangs the caller.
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
    bool connect();
    void disconnect();
    // Runs the loop until `done` holds or the deadline passed; false then.
    bool iterate(const std::function<bool()>& done, double seconds);
    // Waits for the operation to finish (and drops it); false on a time-out.
    bool finish(pa_operation* operation);
    std::optional<QString> defaultName(bool input);

    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};
