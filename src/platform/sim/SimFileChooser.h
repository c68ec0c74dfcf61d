#pragma once

#include "platform/FileChooser.h"

#include <optional>
#include <utility>

// The chooser of tests and the self-check: answers what it was given, counts how
// often it was asked and keeps the last request.
class SimFileChooser : public FileChooser {
public:
    std::optional<QString> chooseFile(const FileRequest& request) override;
    std::optional<QStringList> chooseFolders(const FileRequest& request) override;
    void setAnswer(std::optional<QString> path) { answer_ = std::move(path); }
    void setFolders(std::optional<QStringList> folders) { folders_ = std::move(folders); }
    int asked() const { return asked_; }
    const FileRequest& lastRequest() const { return last_; }

private:
    std::optional<QString> answer_;
    std::optional<QStringList> folders_;
    FileRequest last_;
    int asked_ = 0;
};

// The sim serving now; where another backend serves, a fresh sim takes its place
// until the next reset.
SimFileChooser& simFileChooser();
