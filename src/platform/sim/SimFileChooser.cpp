#include "platform/sim/SimFileChooser.h"

std::optional<QString> SimFileChooser::chooseFile(const FileRequest& request)
{
    ++asked_;
    last_ = request;
    return answer_;
}

std::optional<QStringList> SimFileChooser::chooseFolders(const FileRequest& request)
{
    ++asked_;
    last_ = request;
    return folders_;
}
