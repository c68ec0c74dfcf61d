#pragma once

#include "platform/Automation.h"

#include <QList>

#include <functional>
#include <map>
#include <mutex>

// Canned answers behind script texts: the handler gets the arguments after the
// script and returns the output or throws. Every call is recorded.
class SimAutomation : public Automation {
public:
    using Handler = std::function<QByteArray(const QStringList& arguments)>;

    QByteArray osascript(const QStringList& arguments, double timeLimit = 0) override;

    // Answers scripts given with "-e" whose text is exactly `script`.
    void answer(const QString& script, Handler handler);
    void answer(const QString& script, const QByteArray& output);
    // Every call's full argument list, in order.
    QList<QStringList> calls() const;

private:
    mutable std::mutex mutex_;
    std::map<QString, Handler> handlers_;
    QList<QStringList> calls_;
};

// The sim serving now; where another backend serves, a fresh sim takes its place
// until the next reset.
SimAutomation& simAutomation();
