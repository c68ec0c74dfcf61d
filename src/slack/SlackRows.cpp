// The rows of the "slack" page and the opening of a conversation from them.
#include "slack/SlackConnection.h"

#include "base/Steps.h"
#include "panel/Model.h"
#include "panel/Seams.h"

// Builds the rows of the conversation list and opens a conversation when its row is run. The
// inbox's records supply the texts and its rooms the conversations, joined by index; the selected
// chip drops some, and the model's filterRows has the last word. The registration at the end hands
// rows and opening to Model through Seams.
QList<Row> SlackConnection::rows(Model& model)
{
    QList<Row> list;
    const SlackInbox& inbox = *model.slack->inbox;
    const QList<Record> records = inbox.records();
    const QString chip = model.filter();
    QPointer<Model> owner(&model);
    for (qsizetype i = 0; i < records.size() && i < inbox.rooms.size(); ++i) {
        const SlackRoom room = inbox.rooms[i];
        const Record& record = records[i];
        // `info` holds a text only for unread conversations.
        if (chip == QLatin1String("Ungelesen") && record.info.isEmpty())
            continue;
        if (chip == QLatin1String("Direkt") && !room.direct())
            continue;
        if (chip == QLatin1String("Channels") && room.direct())
            continue;
        Row row;
        row.icon = room.icon();
        row.title = record.title;
        row.sub = record.sub;
        row.tag = record.info;
        row.status = record.info.isEmpty() ? QString() : QStringLiteral("working");
        // Keeps its own copy of the room and a guarded model, as the row may be run after either
        // has changed or gone.
        row.run = [owner, room] {
            if (owner)
                owner->openSlack(room);
        };
        list.append(row);
    }
    return model.filterRows(list);
}

namespace {
const Registration slackMembers([] {
    Seams::provide<&Model::slackRows>(&SlackConnection::rows);
    Seams::provide<&Model::openSlack>([](Model& m, const SlackRoom& room) { m.slack->open(m, room); });
});
} // namespace
