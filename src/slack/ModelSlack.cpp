// The panel model's Slack pages, at their least until the Slack client lands.
#include "panel/Model.h"

#include "slack/SlackConnection.h"

QList<Row> Model::slackRows()
{
    QList<Row> list;
    for (const SlackRoom& room : slack->inbox->rooms) {
        Row row;
        row.icon = QStringLiteral("number");
        row.title = room.name;
        row.tag = room.unread ? QStringLiteral("Neu") : QString();
        row.run = [this, room] { openSlack(room); };
        list.append(row);
    }
    return filterRows(list);
}

void Model::openSlack(const SlackRoom& room)
{
    slack->open(*this, room);
}
