#pragma once

#include "base/Globals.h"
#include "base/Setting.h"

// The launcher's own settings: its shortcut, the toast cards, the settings tabs and
// the model's stored fields, each key once with its type and default. A feature
// declares its keys in a header of its own folder (dock/DockPrefs.h …), so a new
// feature adds no line here. Read them at run time, not from another static
// initialiser.
namespace PanelPrefs {

inline QStringList defaultFolders()
{
    return { home() + "/projects" };
}

// The panel shortcut's choice (0 to 4); the test modes neither read nor write it.
inline const Setting<qint64> shortcutIndex { QStringLiteral("shortcutIndex"), qint64(0),
    { .label = QStringLiteral("Globales Tastenkürzel") } };
// The toast cards' corner of the screen: "tl", "tr", "bl" or "br".
inline const Setting<QString> toastCorner { QStringLiteral("toastCorner"), QStringLiteral("br"),
    { .choices = { { QStringLiteral("Oben links"), QStringLiteral("tl") },
          { QStringLiteral("Oben rechts"), QStringLiteral("tr") },
          { QStringLiteral("Unten links"), QStringLiteral("bl") },
          { QStringLiteral("Unten rechts"), QStringLiteral("br") } } } };
// false: the screen under the mouse pointer; true: the main screen.
inline const Setting<bool> toastPrimary { QStringLiteral("toastPrimary"), false,
    { .label = QStringLiteral("Bildschirm"),
        .choices = { { QStringLiteral("Am Mauszeiger"), false }, { QStringLiteral("Hauptbildschirm"), true } } } };
// How long a card stays; values below 1 count as the default.
inline const Setting<qint64> toastSeconds { QStringLiteral("toastSeconds"), 20,
    { .label = QStringLiteral("Dauer"),
        .choices = { { QStringLiteral("5 Sekunden"), 5 }, { QStringLiteral("10 Sekunden"), 10 },
            { QStringLiteral("20 Sekunden"), 20 }, { QStringLiteral("30 Sekunden"), 30 },
            { QStringLiteral("60 Sekunden"), 60 } } } };
// An "off" flag: true keeps the results and failures of jobs from raising a card.
inline const Setting<bool> jobsMute { QStringLiteral("jobsMute"), false,
    { .label = QStringLiteral("Aufträge · Ergebnisse und Fehler"), .shownInverted = true } };
// An "off" flag: true leaves generated pictures unopened.
inline const Setting<bool> noOpen { QStringLiteral("noOpen"), false,
    { .label = QStringLiteral("Bilder automatisch öffnen"), .shownInverted = true } };
// true: the "ask" page lists the command-line agents before the Quarn sessions.
inline const Setting<bool> cliFirst { QStringLiteral("cliFirst"), false,
    { .label = QStringLiteral("Bei /ask zuerst zeigen"),
        .choices = { { QStringLiteral("Quarn"), false }, { QStringLiteral("CLI"), true } } } };
// The folders the file search indexes.
inline const Setting<QStringList> folders { QStringLiteral("folders"), &defaultFolders };
// The image model of "Nano Banana".
inline const Setting<QString> model { QStringLiteral("model"), QStringLiteral("gemini-3.1-flash-image"),
    { .label = QStringLiteral("Bildmodell") } };
// The calendars whose meetings the panel leaves out.
inline const Setting<QStringList> hiddenCalendars { QStringLiteral("hiddenCalendars") };

// Slack's toasts and the dock's notices of Slack messages show the sender and
// the text (the Slack settings show the switch).
inline const Setting<bool> slackPreviews { QStringLiteral("slackPreviews"), false,
    { .label = QStringLiteral("Absender und Text in Hinweisen anzeigen") } };
} // namespace PanelPrefs
