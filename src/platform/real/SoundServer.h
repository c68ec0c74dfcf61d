#pragma once

#include "platform/AudioDevices.h"

// The sound server's devices through libpulse, made in the module
// "delvane-sound", which is loaded when the devices are first asked for.

// The module's entry: a new connection to the server, owned by the caller.
using SoundServerEntry = AudioDevices*();
constexpr const char* soundModule = "delvane-sound";
constexpr const char* soundEntry = "delvaneSoundServer";
