#include "platform/FileChooser.h"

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
