#pragma once

#include <QString>

// A small tmpfs of the test's own, for what a full device does to a writer. It is
// mounted in a mount namespace of the calling thread alone, so neither the machine
// nor the other tests see it; programs started from this thread do.
//
//     PrivateTmpfs device;
//     if (!device.mount(env.path(".config"), 256 * 1024))
//         GTEST_SKIP() << device.problem().toStdString();
//     device.fill(0); // nothing left
class PrivateTmpfs {
public:
    PrivateTmpfs() = default;
    ~PrivateTmpfs();
    PrivateTmpfs(const PrivateTmpfs&) = delete;
    PrivateTmpfs& operator=(const PrivateTmpfs&) = delete;

    // Mounts `bytes` of tmpfs at `folder` (made first, mode 0700).
    bool mount(const QString& folder, qint64 bytes);
    const QString& problem() const { return problem_; }
    const QString& folder() const { return folder_; }

    // Takes the device's room with a file of its own until at most `leave` bytes
    // (rounded down to whole pages) are free; a second call starts afresh.
    bool fill(qint64 leave);
    // Gives back what fill() took.
    void release();
    // Free bytes on the device.
    qint64 available() const;

private:
    QString folder_;
    QString problem_;
    bool mounted_ = false;
};
