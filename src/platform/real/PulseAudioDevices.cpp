/*
 * Passes each call on to the sound module's object, which is created on first use and then kept.
 * While the module cannot be loaded, server() returns null and the calls answer with an empty
 * list, no value or false.
 */
#include "platform/real/PulseAudioDevices.h"

#include "base/Modules.h"
#include "platform/real/SoundServer.h"

PulseAudioDevices::PulseAudioDevices() = default;

PulseAudioDevices::~PulseAudioDevices() = default;

AudioDevices* PulseAudioDevices::server()
{
    // A failed lookup leaves server_ empty, so the next call tries again.
    if (!server_)
        if (SoundServerEntry* make = moduleFunction<SoundServerEntry>(soundModule, soundEntry))
            server_.reset(make());
    return server_.get();
}

QList<AudioDevice> PulseAudioDevices::devices(bool input)
{
    AudioDevices* sound = server();
    return sound ? sound->devices(input) : QList<AudioDevice>();
}

std::optional<quint32> PulseAudioDevices::defaultDevice(bool input)
{
    AudioDevices* sound = server();
    return sound ? sound->defaultDevice(input) : std::nullopt;
}

bool PulseAudioDevices::setDefault(bool input, quint32 id)
{
    AudioDevices* sound = server();
    return sound && sound->setDefault(input, id);
}

std::optional<int> PulseAudioDevices::level(std::optional<float> change)
{
    AudioDevices* sound = server();
    return sound ? sound->level(change) : std::nullopt;
}
