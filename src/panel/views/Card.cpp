#include "panel/views/Card.h"

#include "panel/AppShell.h"
#include "panel/views/CardView.h"
#include "panel/views/Panel.h"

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
    appShell().openCard(this);
}
