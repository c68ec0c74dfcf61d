#pragma once

#include "platform/Administrator.h"

#include <QList>

#include <mutex>

// Administrator rights of tests: runs the tool itself, as this process's own user
// and with DELVANE_PLATFORM=sim (so on the simulated controller), unless a canned
// answer is waiting; records what it was asked.
class SimAdministrator : public Administrator {
public:
    bool available() override;
    AdminRun runFanTool(const QString& tool, const QStringList& arguments, double seconds) override;

    void setAvailable(bool available);
    // The next run answers this instead of running the tool.
    void answer(AdminRun run);
    // The arguments of every run so far.
    QList<QStringList> runs() const;

private:
    mutable std::mutex mutex_;
    bool available_ = true;
    QList<AdminRun> answers_;
    QList<QStringList> runs_;
};

// The sim serving now; where another backend serves, a fresh sim takes its place
// until the next reset.
SimAdministrator& simAdministrator();
