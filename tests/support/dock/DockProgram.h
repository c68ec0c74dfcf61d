#pragma once

#include "base/Subprocess.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>

class TestEnv;

// A helper program of the tests on the test's X display (the dock's helpers, the
// whole program with its own dock, the launcher's and the gallery's helpers), with
// the real platform, the test's home and the locale of the tests: what it prints
// goes into a log file in that home and is read back with `lines` or `field`.
// Ended when it goes.
class DockProgram {
public:
    DockProgram() = default;
    DockProgram(const DockProgram&) = delete;
    DockProgram& operator=(const DockProgram&) = delete;
    ~DockProgram() { stop(); }

    // Starts `program`; `environment`: entries beside (or over) the display's, the
    // platform's and the locale's. A running one is ended first. It may run
    // `seconds` before it is ended.
    void start(const TestEnv& env, const QString& display, const QString& program, const QStringList& arguments,
        const QString& logName, const QStringList& environment = {}, int seconds = 120);
    // The same for a program that takes command lines on its standard input: a
    // pipe there, written by `send`.
    void startTakingCommands(
        const TestEnv& env, const QString& display, const QString& program, const QString& logName, int seconds);
    // One command line to its standard input; a write that fails fails the test.
    void send(const char* line);

    // What it printed so far, line by line (the last line may still be cut).
    QList<QByteArray> lines() const;
    // The last line of that kind (its first word, or the whole line), split at
    // blanks; empty when there is none.
    QList<QByteArray> last(const QByteArray& kind) const;
    // For a program whose reports are lines of tab-separated name=value fields:
    // the value of `name` in the last one; empty when it has none.
    QString field(const QString& name) const;

    // Ends it and closes its log and its command pipe; nothing when it does not run.
    void stop();
    bool running() const { return bool(process_); }

private:
    void launch(const TestEnv& env, const QString& display, const QString& program, const QStringList& arguments,
        const QString& logName, const QStringList& environment, int seconds, bool commands);

    std::unique_ptr<Subprocess> process_;
    int fd_ = -1;
    int commands_ = -1;
    QString log_;
};

// A rectangle as a report's field writes it, "x,y,width,height"; empty when the
// text is none.
QRect fieldRect(const QString& text);

// Copies a plug-in of the program's catalogue ("dock.delvane") into the test's
// plug-in folder, as the store installs it.
void installFromCatalogue(const TestEnv& env, const QString& plugin);
