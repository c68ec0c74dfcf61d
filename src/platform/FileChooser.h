#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

// What an open dialog asks: its title, whether only pictures may be chosen, and
// the window it belongs to. The dialog shows above that window (the launcher's
// panel floats above every other window) and takes the keyboard from it while it
// is open.
struct FileRequest {
    QString title;
    bool images = false;
    QPointer<QWidget> over;
};

// The open dialog: asks the user for one file, or for folders. Main thread; the
// real backend runs the dialog modally.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The chosen file's path, or none when the user cancelled.
    virtual std::optional<QString> chooseFile(const FileRequest& request) = 0;
    // One or more folders, in the order the user chose them; none when cancelled.
    virtual std::optional<QStringList> chooseFolders(const FileRequest& request) = 0;
};

FileChooser& fileChooser();
// Serves `backend` until the next reset: tests hand in their own (a real one under
// Xvfb). The sim backend is in platform/sim/SimFileChooser.h.
void installFileChooser(std::unique_ptr<FileChooser> backend);
