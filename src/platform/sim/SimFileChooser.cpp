#include "platform/sim/SimFileChooser.h"

std::optional<QString> SimFileChooser::chooseFile()
{
    ++asked_;
    return answer_;
}

std::optional<QStringList> SimFileChooser::chooseFolders()
{
    ++asked_;
    return folders_;
}
