#include "platform/Platform.h"

#include <QByteArray>

Platform& platform()
{
    static Platform instance;
    return instance;
}

Backend Platform::backend() const
{
    std::lock_guard lock(mutex_);
    if (backend_ < 0) {
        const QByteArray chosen = qgetenv("DELVANE_PLATFORM");
        if (chosen == "sim")
            backend_ = int(Backend::Sim);
        else if (chosen == "real")
            backend_ = int(Backend::Real);
        else
            backend_ = int(qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                    ? Backend::Sim
                    : Backend::Real);
    }
    return Backend(backend_);
}

void Platform::setBackend(Backend backend)
{
    {
        std::lock_guard lock(mutex_);
        backend_ = int(backend);
    }
    reset();
}

void Platform::reset()
{
    std::vector<std::function<void()>> resets;
    {
        std::lock_guard lock(mutex_);
        resets = resets_;
    }
    for (auto& forget : resets)
        forget();
}

void Platform::onReset(std::function<void()> forget)
{
    std::lock_guard lock(mutex_);
    resets_.push_back(std::move(forget));
}
