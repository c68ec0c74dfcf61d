#include "panel/views/Card.h"

#include "panel/Model.h"
#include "plugins/Plugins.h"
#include "shell/App.h"
#include "panel/views/CardView.h"
#include "panel/views/Panel.h"
#include "slack/SlackConnection.h"

#include <QMutexLocker>

Card::Card(QString title, QString info, std::optional<QUuid> job)
    : title(std::move(title))
    , info(std::move(info))
    , job(job)
{
    panel = std::make_unique<Panel>(QRect(0, 0, width, height), true);
    panel->setObjectName(QStringLiteral("toastCard"));
    panel->setLevel(Panel::popUpMenuLevel);
    panel->setMovableByWindowBackground(true);
    panel->setContentView(new CardView(this));
    panel->setCornerRadius(22);
}

Card::~Card() = default;

void Card::setSlackRoom(std::optional<QString> room)
{
    slackRoom_ = std::move(room);
    Q_EMIT changed();
}

void Card::open()
{
    if (!app)
        return;
    App& application = *app;
    application.dismiss(this);
    Model& model = *application.m;
    if (slackRoom_) {
        if (!plugins().enabled(QStringLiteral("slack")))
            return;
        const QList<SlackRoom>& rooms = model.slack->inbox->rooms;
        for (const SlackRoom& room : rooms) {
            if (room.id == *slackRoom_) {
                const SlackRoom found = room;
                model.openSlack(found);
                application.show();
                return;
            }
        }
        return;
    }
    if (job) {
        for (const Job& entry : model.jobs()) {
            if (entry.id == *job) {
                const Job found = entry;
                application.show();
                model.displayJob(found);
                return;
            }
        }
    }
}
