#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <mutex>

// Scripts for other applications (AppleScript / JXA through osascript). The script
// text is always fixed by the program; user data travels only as the script's
// arguments.
class Automation {
public:
    virtual ~Automation() = default;
    // Runs "/usr/bin/osascript" with these arguments and no standard input; returns
    // its standard output. Throws Failure with the program's trimmed error text (or
    // the generic call failure), LaunchError when it cannot be started. Blocks.
    virtual QByteArray osascript(const QStringList& arguments) = 0;
};

Automation& automation();

// Canned answers behind script texts: the handler gets the arguments after the
// script and returns the output or throws. Every call is recorded.
class SimAutomation : public Automation {
public:
    using Handler = std::function<QByteArray(const QStringList& arguments)>;

    QByteArray osascript(const QStringList& arguments) override;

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

SimAutomation& simAutomation();
