#include "mail/internal/IcsFolder.h"

#include "base/Modules.h"

#include <memory>

IcsRead readIcsFolder(const QString& folder, const QDateTime& from, const QDateTime& to)
{
    IcsReaderEntry* make = moduleFunction<IcsReaderEntry>(calendarModule, calendarEntry);
    if (!make) {
        IcsRead none;
        none.problem = moduleMissing(QStringLiteral("Kalender"), calendarModule);
        return none;
    }
    const std::unique_ptr<IcsReader> reader(make());
    return reader->read(folder, from, to);
}
