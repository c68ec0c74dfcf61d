#pragma once

#include "base/Setting.h"

// The settings of the own dock, each key once with its type and default.
namespace DockPrefs {

// true: the own dock was on at the last quit and comes back at launch.
inline const Setting<bool> shelfMode { QStringLiteral("shelfMode"), false };
// true: the search bar was pinned into the system Dock when the own dock started.
inline const Setting<bool> shelfWasPinned { QStringLiteral("shelfWasPinned"), false };
// true: the search bar is to be pinned into the system Dock again at the next launch.
inline const Setting<bool> dockResume { QStringLiteral("dockResume"), false };
// true: the placeholder run in the system Dock is the one the program wrote.
inline const Setting<bool> dockPinned { QStringLiteral("dockPinned"), false };
// The system Dock's values from before the lease, a dictionary from its key to
// a number or Boolean. Present, also empty, exactly while the lease is taken.
inline const Setting<QJsonValue> shelfPreviousValues { QStringLiteral("shelfPreviousValues") };
// The applications kept in the dock (bundle paths, desktop entries), in the
// order they were kept.
inline const Setting<QStringList> shelfPins { QStringLiteral("shelfPins") };
// The saved order of all slots (slot keys), at most 200.
inline const Setting<QStringList> shelfOrder { QStringLiteral("shelfOrder") };
// The segment of each slot: slot key to "main" or "drop:" and an upper-case UUID.
inline const Setting<QMap<QString, QString>> shelfSegments { QStringLiteral("shelfSegments") };
// The downloads stack's view: 0 list, 1 grid with names, 2 pictures only
// (any other value: the list). Written only when the user switches.
inline const Setting<qint64> dockDownloadView { QStringLiteral("dockDownloadView"), qint64(0) };
// The quick note's draft, exactly as typed.
inline const Setting<QString> dockQuickNote { QStringLiteral("dockQuickNote") };
// The look's name ("Classic Dock", "Segmented", "Taskbar").
inline const Setting<QString> shelfLook { QStringLiteral("shelfLook"), QStringLiteral("Segmented") };
// true: the strips' search fields stay open.
inline const Setting<bool> shelfSearchPinned { QStringLiteral("shelfSearchPinned"), false,
    { .label = QStringLiteral("Suche offen anpinnen") } };
// true: a strip on every screen, not only on the first.
inline const Setting<bool> shelfAll { QStringLiteral("shelfAll"), false,
    { .label = QStringLiteral("Auf allen Bildschirmen anzeigen") } };
// true: the dock hides itself and comes back at the bottom edge.
inline const Setting<bool> shelfHide { QStringLiteral("shelfHide"), false,
    { .label = QStringLiteral("Automatisch einklappen") } };
// true: the search field sits right of the slots.
inline const Setting<bool> shelfRight { QStringLiteral("shelfRight"), false,
    { .label = QStringLiteral("Suche"),
        .choices = { { QStringLiteral("Links"), false }, { QStringLiteral("Rechts"), true } } } };
// The tile size in points; the controls write whole values from 32 to 96.
inline const Setting<double> shelfSize { QStringLiteral("shelfSize"), 52,
    { .label = QStringLiteral("Größe"), .range = SettingRange { 32, 96, 1 } } };
// The hover lens's magnification in percent; 100 or less: no lens.
inline const Setting<double> shelfMagnify { QStringLiteral("shelfMagnify"), 100,
    { .label = QStringLiteral("Vergrößerung"), .range = SettingRange { 100, 180, 1 } } };
// true: a click on the frontmost application's tile does not minimise its window.
inline const Setting<bool> shelfNoMinimize { QStringLiteral("shelfNoMinimize"), false,
    { .label = QStringLiteral("Aktives Fenster beim Klick minimieren"), .shownInverted = true } };
// true: no window-count badges on the tiles.
inline const Setting<bool> shelfNoCounts { QStringLiteral("shelfNoCounts"), false,
    { .label = QStringLiteral("Fensteranzahl ab zwei Fenstern"), .shownInverted = true } };
// true: no window thumbnails.
inline const Setting<bool> shelfNoShots { QStringLiteral("shelfNoShots"), false,
    { .label = QStringLiteral("Vorschaubilder bei kurzem Hover"), .shownInverted = true } };
// true: more animation of notices, stacks and segment moves.
inline const Setting<bool> dockExtraMotion { QStringLiteral("dockExtraMotion"), false,
    { .label = QStringLiteral("Zusätzliche Animationen") } };
// true: no widgets on the tiles of applications and plug-ins.
inline const Setting<bool> dockWidgetsOff { QStringLiteral("dockWidgetsOff"), false,
    { .label = QStringLiteral("Widgets für Apps und Plugins"), .shownInverted = true } };
// true: notices do not unfold at their tiles.
inline const Setting<bool> dockNoticesOff { QStringLiteral("dockNoticesOff"), false,
    { .label = QStringLiteral("Hinweise im Dock ausklappen"), .shownInverted = true } };
// The keys of the widgets the user keeps open, at most 100.
inline const Setting<QStringList> dockExpanded { QStringLiteral("dockExpanded") };

// Every tool id of the dock that is not an application, in model order. Absent
// (or not a list of strings): the chat and the Quarn tool.
inline const Setting<QStringList> dockTools { QStringLiteral("dockTools"),
    QStringList { QStringLiteral("chat"), QStringLiteral("quarn") } };
// The tool groups in display order, each a list of tool ids; a group that is one
// application alone is an ordinary tile and not kept here.
inline const Setting<QJsonValue> dockGroups { QStringLiteral("dockGroups") };
// Where slots stand at the screen edges: UTF-8 JSON, slot key to anchor.
inline const Setting<QByteArray> dockFolderAnchors { QStringLiteral("dockFolderAnchors") };

} // namespace DockPrefs
