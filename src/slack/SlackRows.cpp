// The rows of the "slack" page, at their least until the Slack client lands.
#include "slack/SlackConnection.h"

#include "base/Steps.h"
#include "panel/Model.h"
#include "panel/Seams.h"

QList<Row> SlackConnection::rows(Model& model)
{
    QList<Row> list;
    for (const SlackRoom& room : model.slack->inbox->rooms) {
        Row row;
        row.icon = QStringLiteral("number");
        row.title = room.name;
        row.tag = room.unread ? QStringLiteral("Neu") : QString();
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
