#include "platform/real/DialogFileChooser.h"

#include <QFileDialog>

std::optional<QString> DialogFileChooser::chooseFile()
{
    const QString path = QFileDialog::getOpenFileName(nullptr);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}
