#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// One output or input device of the sound system.
struct AudioDevice {
    quint32 id = 0;
    QString name; // as the sound settings show it

    bool operator==(const AudioDevice&) const = default;
};

// The sound system's devices, its default devices and the default output's volume.
// Calls are synchronous and short; failures never throw. Main thread.
class AudioDevices {
public:
    virtual ~AudioDevices() = default;
    // The devices of one direction (true: input), in the system's order.
    virtual QList<AudioDevice> devices(bool input) = 0;
    // The default device of one direction; none when there is none or the
    // system cannot be asked.
    virtual std::optional<quint32> defaultDevice(bool input) = 0;
    // Makes the device the default of its direction; false when that failed.
    virtual bool setDefault(bool input, quint32 id) = 0;
    // The default output's volume in percent (0 to 100), first changed by `change`
    // (a fraction, -0.05 for 5 % less) and kept within 0 to 1; none when the
    // device has no main volume or a call failed.
    virtual std::optional<int> level(std::optional<float> change) = 0;
};

AudioDevices& audioDevices();
// Serves `backend` until the next reset: tests hand in their own (the real one
// against a sound server of the test). The sim backend is in
// platform/sim/SimAudioDevices.h.
void installAudioDevices(std::unique_ptr<AudioDevices> backend);
