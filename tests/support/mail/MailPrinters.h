#pragma once

#include "mail/MailBridge.h"

#include <ostream>

// Mail records in test failures, as the JSON of a reply.
inline void PrintTo(const MailSnapshot& snapshot, std::ostream* out)
{
    *out << snapshot.encode().toStdString();
}

inline void PrintTo(const MailHeader& header, std::ostream* out)
{
    PrintTo(MailSnapshot { {}, { header } }, out);
    if (header.file)
        *out << " file " << header.file->toStdString();
}

inline void PrintTo(const MailIdentity& identity, std::ostream* out)
{
    PrintTo(MailSnapshot { { identity }, {} }, out);
}
