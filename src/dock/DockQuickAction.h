#pragma once

#include <QString>

#include <optional>

// One tool of the dock: its tool id, the panel route it opens (empty for an
// application), the symbol drawn when its artwork has no glyph of its own ("app"
// for an application) and its name.
struct ShortcutTool {
    QString id;
    QString command;
    QString icon;
    QString title;

    bool operator==(const ShortcutTool&) const = default;
};

// Which dock tool a launcher route becomes.
namespace DockQuickAction {

// The tool id of a launcher route: "chat" for the chat; the plug-in's id for the
// first command of a plug-in (a first-party plug-in only while it is on); "cmd:"
// and the route for the other built-in and plug-in commands; none for the empty
// route and routes nobody registered. Main thread only.
std::optional<QString> key(const QString& route);

// Whether a plug-in's symbol name can be used as one: a name, never a path.
bool plainSymbol(const QString& name);

} // namespace DockQuickAction
