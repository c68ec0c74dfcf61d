#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The open dialog: asks the user for one file, or for folders. Main thread; the
// real backend runs the dialog modally.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The chosen file's path, or none when the user cancelled.
    virtual std::optional<QString> chooseFile() = 0;
    // One or more folders, in the order the user chose them; none when cancelled.
    virtual std::optional<QStringList> chooseFolders() = 0;
};

FileChooser& fileChooser();
// Serves `backend` until the next reset: tests hand in their own (a real one under
// Xvfb). The sim backend is in platform/sim/SimFileChooser.h.
void installFileChooser(std::unique_ptr<FileChooser> backend);
