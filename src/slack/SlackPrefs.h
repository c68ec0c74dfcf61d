#pragma once

#include "base/Setting.h"
#include "panel/PanelPrefs.h"

#include <QString>

#include <optional>

// The Slack client's settings, each key once with its type and default.
namespace SlackPrefs {

// No toasts or dock notices for Slack messages; polling slows down while the
// panel is hidden.
inline const Setting<bool> muted { QStringLiteral("slackMuted"), false,
    { .label = QStringLiteral("Desktop-Hinweise ab dem ersten Aufruf von /slack"), .shownInverted = true } };
// Toasts show the conversation, the sender, the text and the portrait.
// (Declared with the panel's keys: the dock's notices read it as well.)
inline const Setting<bool>& previews = PanelPrefs::slackPreviews;
// Another https Web API endpoint (a path ending in "/api/"); empty for Slack's own.
inline const Setting<QString> apiBase { QStringLiteral("slackAPIBase"), QString() };

// Slack's page of the user's apps, where a user token is made and its rights are
// set; "Slack-Apps öffnen ↗" opens it (an https address; anything else counts as
// the default).
inline const Setting<QString> appsAddress { QStringLiteral("slackAppsAddress"),
    QStringLiteral("https://api.slack.com/apps") };

// The read mark of one conversation for one user of one workspace (a Slack time
// stamp as a number): "slack.read." + team + "." + user + "." + conversation.
// None when an id holds anything but letters, digits, ".", "_" and "-", so a
// text from the network never reaches another key.
std::optional<Setting<double>> readMark(const QString& team, const QString& user, const QString& room);

} // namespace SlackPrefs
