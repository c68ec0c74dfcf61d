#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The open dialog: asks the user for one file (no folders). Main thread; the
// real backend runs the dialog modally.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The chosen file's path, or none when the user cancelled.
    virtual std::optional<QString> chooseFile() = 0;
};

FileChooser& fileChooser();

// The chooser of tests and the self-check: answers what it was given, and
// counts how often it was asked.
class SimFileChooser : public FileChooser {
public:
    std::optional<QString> chooseFile() override;
    void setAnswer(std::optional<QString> path) { answer_ = std::move(path); }
    int asked() const { return asked_; }

private:
    std::optional<QString> answer_;
    int asked_ = 0;
};

// Installed by tests; the platform then serves this instance until reset.
SimFileChooser& simFileChooser();
