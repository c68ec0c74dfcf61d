#include "panel/Model.h"

#include "agents/ConversationBook.h"
#include "panel/PanelKey.h"
#include "platform/Workspace.h"
#include "panel/AppShell.h"
#include "slack/SlackConnection.h"
#include "tools/Tracker.h"

#include "base/TextFold.h"

bool Model::key(const PanelKey& event)
{
    using K = PanelKey;
    const int code = event.code;

    // A held Return on the keyboard cleaner's page does nothing.
    if (activeTool == QStringLiteral("clean") && code == K::Return && event.repeat)
        return true;

    // The action sheet takes every key while it is open.
    if (actionOpen()) {
        if (code == K::Escape || (code == K::K && event.command)) {
            actionOpen = false;
            return true;
        }
        const QList<Row> list = actionsForSelection();
        const int count = int(list.size());
        if (count == 0)
            return true;
        if (code == K::Down)
            actionIndex = (actionIndex() + count + 1) % count;
        else if (code == K::Up)
            actionIndex = (actionIndex() + count - 1) % count;
        else if (code == K::Return) {
            actionOpen = false;
            const Row& chosen = list[std::clamp(actionIndex(), 0, count - 1)];
            if (chosen.run)
                chosen.run();
        }
        return true;
    }

    if (route() == QStringLiteral("slackRoom") && slack->inbox->active && event.command) {
        if (code == K::R) {
            // The key is answered first; the newest page arrives later.
            QPointer<Model> self(this);
            std::shared_ptr<SlackTimeline> timeline = slack->inbox->active;
            onMain([self, timeline] {
                if (self)
                    timeline->fetch(*self->slack->inbox, false, false);
            });
            return true;
        }
        if (code == K::Return) {
            if (!event.repeat)
                slack->inbox->active->send(*slack->inbox);
            return true;
        }
    }

    if (route() == QStringLiteral("Chat") && code == K::Return && event.command) {
        conversations->send(*this);
        return true;
    }

    auto escape = [this] {
        if (!homeView())
            back();
        else
            appShell().hide();
        return true;
    };
    if (normal()) {
        if (code == K::BracketLeft && event.command) {
            back();
            return true;
        }
        if (code == K::K && event.command) {
            actionIndex = 0;
            actionOpen = true;
            return true;
        }
        if (code == K::Escape)
            return escape();
    } else {
        if (code == K::Escape)
            return escape();
        if (code == K::BracketLeft && event.command) {
            back();
            return true;
        }
    }

    if (route() == QStringLiteral("Eingabe") && code == K::Return && event.command) {
        const QString text = draft().trimmed();
        if (!loading() && !text.isEmpty() && ready() && submit)
            submit(text);
        return true;
    }

    if (!normal())
        return false;

    auto deleteKey = [this] {
        if (!query().isEmpty() || route().isEmpty())
            return false;
        back();
        return true;
    };
    const bool toRows = code == K::Down || code == K::Up || code == K::Return || code == K::Space;
    if (code == K::Delete)
        return deleteKey();
    if (event.command) {
        if (code == K::R) {
            if (route() == QStringLiteral("slack"))
                slack->inbox->lastDirectory = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
            if (imageProfile())
                chooseModel(*imageProfile());
            else if (route().isEmpty() || route() == QStringLiteral("files"))
                reload();
            else
                go(route());
            return true;
        }
        if (code == K::Comma) {
            go(QStringLiteral("settings"));
            return true;
        }
    }
    if (!toRows)
        return false;

    const QList<Row> list = rows();
    const int count = int(list.size());
    if (count == 0)
        return false;
    const int i = std::clamp(selected(), 0, count - 1);
    const Row& row = list[i];
    auto runRow = [&] {
        if (event.command && row.path) {
            workspace().reveal({ *row.path });
            appShell().hide();
            return true;
        }
        if (row.run)
            row.run();
        return true;
    };

    switch (code) {
    case K::Down:
        selected = (i + count + 1) % count;
        return true;
    case K::Up:
        selected = (i + count - 1) % count;
        return true;
    case K::Return:
        if (route().isEmpty() && query().toLower() == QStringLiteral("/track") && !tracker->start) {
            tracker->begin(std::nullopt, true);
            reset(QString(), true, std::nullopt);
            appShell().hide();
            return true;
        }
        return runRow();
    case K::Space: {
        const QString& text = query();
        if (route() == QStringLiteral("ask") && graphemeCount(text) >= 2) {
            if (count == 1 || row.title.toLower().startsWith(text.toLower())) {
                if (row.run)
                    row.run();
                return true;
            }
        }
        if (text.startsWith('/')) {
            if (text.contains(' '))
                return false;
            return runRow();
        }
        if (route() == QStringLiteral("generate") && !text.isEmpty())
            return runRow();
        return false;
    }
    default:
        return false;
    }
}
