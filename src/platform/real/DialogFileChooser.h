#pragma once

#include "platform/FileChooser.h"

// The toolkit's modal open dialog.
class DialogFileChooser : public FileChooser {
public:
    std::optional<QString> chooseFile() override;
};
