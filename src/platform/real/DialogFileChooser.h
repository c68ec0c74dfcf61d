#pragma once

#include "platform/FileChooser.h"

// The toolkit's modal open dialog, above the window it is asked for.
class DialogFileChooser : public FileChooser {
public:
    std::optional<QString> chooseFile(const FileRequest& request) override;
    std::optional<QStringList> chooseFolders(const FileRequest& request) override;
};
