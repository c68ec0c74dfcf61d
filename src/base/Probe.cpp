#include "base/Probe.h"

#include <mutex>

namespace {
std::mutex mutex;
bool listening = false;
QStringList calls;
} // namespace

void probe::listen()
{
    std::lock_guard lock(mutex);
    listening = true;
    calls.clear();
}

QStringList probe::take()
{
    std::lock_guard lock(mutex);
    listening = false;
    return std::exchange(calls, {});
}

void probe::note(const QString& call)
{
    std::lock_guard lock(mutex);
    if (listening)
        calls.append(call);
}
