#pragma once

#include <QString>

#include <optional>

// One tool of the dock: the slot key it sits under and the panel route it opens.
struct ShortcutTool {
    QString id;
    QString command;
    QString icon;
    QString title;

    bool operator==(const ShortcutTool&) const = default;
};

// Which dock slot a launcher route belongs in.
namespace DockQuickAction {

// "chat" for the chat; the plug-in id for the first command of an active
// built-in plug-in; "cmd:" and the route for the other commands of the panel;
// none for the Quarn sessions (their tile is the agent terminal's) and for
// routes nobody registered.
std::optional<QString> key(const QString& route);

} // namespace DockQuickAction
