#include "base/Queues.h"
#include "base/Published.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>

#include <pthread.h>

void onMain(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        work();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

namespace {
// Set on the shared pool's threads by the work background() hands them.
thread_local bool onPoolThread = false;
} // namespace

void background(std::function<void()> work)
{
    QThreadPool::globalInstance()->start([work = std::move(work)] {
        onPoolThread = true;
        work();
    });
}

BlockingWait::BlockingWait()
{
    if (!onPoolThread)
        return;
    // Without a reservation to give back, this lets the pool run one more thread
    // than its limit until the wait is over.
    QThreadPool::globalInstance()->releaseThread();
    released_ = true;
}

BlockingWait::~BlockingWait()
{
    if (released_)
        QThreadPool::globalInstance()->reserveThread();
}

bool isMainThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

SerialQueue::SerialQueue(QString label)
    : label_(std::move(label))
    , thread_([this] { loop(); })
{
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SerialQueue::async(std::function<void()> work)
{
    {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void SerialQueue::cancelPending()
{
    std::lock_guard lock(mutex_);
    items_.clear();
    idle_.notify_all();
}

void SerialQueue::drain()
{
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return items_.empty() && !running_; });
}

bool SerialQueue::isCurrent() const
{
    return std::this_thread::get_id() == thread_.get_id();
}

void SerialQueue::loop()
{
    pthread_setname_np(pthread_self(), label_.right(15).toUtf8().constData());
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !items_.empty(); });
        if (items_.empty()) {
            if (stopping_)
                return;
            continue;
        }
        std::function<void()> work = std::move(items_.front());
        items_.pop_front();
        running_ = true;
        lock.unlock();
        work();
        lock.lock();
        running_ = false;
        if (items_.empty())
            idle_.notify_all();
    }
}

void assertMainThread()
{
    // Without an application object (early start, a bare test) there is only one
    // thread that could write.
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread())
        qFatal("A published field was written off the main thread");
}
