// The rows of the "slack" page, at their least until the Slack client lands.
#include "slack/SlackConnection.h"

#include "base/Steps.h"
#include "panel/Model.h"
#include "panel/Seams.h"

QList<Row> SlackConnection::rows(Model& model)
{
    QList<Row> list;
    const SlackInbox& inbox = *model.slack->inbox;
    const QList<Record> records = inbox.records();
    for (qsizetype i = 0; i < records.size(); ++i) {
        const SlackRoom room = inbox.rooms[i];
        Row row;
        row.icon = room.icon();
        row.title = records[i].title;
        row.sub = records[i].sub;
        row.tag = records[i].info;
        row.run = [&model, room] { model.slack->open(model, room); };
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
