#include "shell/ExitBound.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <semaphore.h>
#include <thread>
#include <unistd.h>

namespace {
sem_t started;
std::atomic<bool> installed { false };

// Exit status of a process whose shutdown was cut short.
constexpr int cutShort = 1;
} // namespace

namespace ExitBound {

void install()
{
    if (installed.load() || ::sem_init(&started, 0, 0) != 0)
        return;
    // No object of this thread is ever destroyed, so it may outlive everything
    // else at exit; it only ever ends the process.
    std::thread([] {
        while (::sem_wait(&started) != 0 && errno == EINTR)
            ;
        timespec deadline {};
        ::clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += time_t(seconds);
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR)
            ;
        ::_exit(cutShort);
    }).detach();
    installed.store(true);
}

void begin() noexcept
{
    if (installed.load())
        ::sem_post(&started);
}

} // namespace ExitBound
