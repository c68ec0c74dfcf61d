#pragma once

#include "base/Subprocess.h"
#include "base/UniqueFd.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The tools helper program in a mode, on the test's X display: the test writes
// lines to its standard input and reads its answers line by line.
class HelperChild {
public:
    // `environment`: NAME=value entries beside the display and the platform.
    HelperChild(const QString& mode, const QString& display, const QString& home, const QStringList& environment = {});
    ~HelperChild();
    HelperChild(const HelperChild&) = delete;
    HelperChild& operator=(const HelperChild&) = delete;

    bool started() const { return started_; }
    void send(const QByteArray& line);
    // The next line of its output, none after `seconds` or when it ended.
    std::optional<QByteArray> line(double seconds = 60);
    // Sends the line and returns the answer.
    std::optional<QByteArray> ask(const QByteArray& line, double seconds = 60);

private:
    std::unique_ptr<Subprocess> child_;
    UniqueFd input_, output_;
    QByteArray buffered_;
    bool started_ = false;
};
