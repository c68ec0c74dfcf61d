#include "platform/FileChooser.h"

std::optional<QString> SimFileChooser::chooseFile()
{
    ++asked_;
    return answer_;
}
