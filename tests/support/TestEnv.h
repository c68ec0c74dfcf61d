#pragma once

#include "base/Clock.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// What every test gets: a temporary home folder with every XDG variable inside it
// (the user's folders, the system's data and configuration folders, the runtime
// folder), no session bus or system bus of the machine, a fresh standard settings
// store inside it, fresh sim platform backends and a ManualClock. Everything is put
// back when the object goes away.
//
// The system's folders are "system/share" and "system/xdg" inside the home: empty
// until a test plants something there, so nothing installed on the machine (its
// desktop entries, icon themes, type associations) reaches a test.
class TestEnv {
public:
    TestEnv();
    ~TestEnv();
    TestEnv(const TestEnv&) = delete;
    TestEnv& operator=(const TestEnv&) = delete;

    const QString& home() const { return home_; }
    ManualClock& clock() { return clock_; }
    // Path inside the temporary home.
    QString path(const QString& relative) const { return home_ + "/" + relative; }
    // Writes a file (making its folders), optionally executable.
    void write(const QString& relative, const QByteArray& content, bool executable = false) const;

    // The environment of a program a test starts: HOME, PATH=/usr/bin:/bin and the
    // XDG variables of this test, then `extra` ("NAME=value"; a later entry of the
    // same name wins).
    QStringList programEnvironment(const QStringList& extra = {}) const;

private:
    QTemporaryDir dir_;
    QString home_;
    QList<QPair<QByteArray, QByteArray>> saved_; // what was there before, null: unset
    ManualClock clock_;
};

// Runs the event loop until `done` holds or `seconds` passed; returns `done()`.
bool waitUntil(const std::function<bool()>& done, double seconds = 10);
// Handles the events that are due (onMain work, queued signals).
void drainEvents();
