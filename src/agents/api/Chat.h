#pragma once

#include <QList>
#include <QString>

#include <optional>

// One Quarn session as the Quarn client lists it.
struct Chat {
    QString address;
    QString agent;
    QString cwd;
    QString status;
    std::optional<int> turn;
    QString location;
    std::optional<QString> parent; // address of the parent session of a sub-agent
    QString name;
    int depth = 0;
    int childCount = 0;

    bool operator==(const Chat&) const = default;

    // name, else location, else the last component of cwd, else agent.
    QString label() const;
    QString subtitle() const;
    // The status word shown at the end of a row.
    QString state() const;
    // address|agent|cwd: how rows and the history find a session again.
    QString key() const { return address + "|" + agent + "|" + cwd; }
};
