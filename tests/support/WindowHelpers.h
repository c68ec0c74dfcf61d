#pragma once

// Helper programs with windows of their own (the window helper of the test's
// folder, DELVANE_WINDOW_HELPER), ended when the object goes or on stopAll().
#include "base/Subprocess.h"

#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class WindowHelpers {
public:
    explicit WindowHelpers(QString program)
        : program_(std::move(program))
    {
    }
    ~WindowHelpers() { stopAll(); }
    WindowHelpers(const WindowHelpers&) = delete;
    WindowHelpers& operator=(const WindowHelpers&) = delete;

    qint32 start(const QStringList& arguments)
    {
        SubprocessOptions options;
        options.program = program_;
        options.arguments = arguments;
        options.input = options.output = options.error = SubprocessOptions::Stream::Null;
        helpers_.push_back(std::make_unique<Subprocess>(options));
        helpers_.back()->start();
        return helpers_.back()->pid();
    }
    void stopAll()
    {
        for (auto& helper : helpers_) {
            helper->kill();
            helper->wait();
        }
        helpers_.clear();
    }

private:
    QString program_;
    std::vector<std::unique_ptr<Subprocess>> helpers_;
};
