/*
 * Builds the settings key for a conversation's read mark, giving nothing when an id contains a
 * character outside a small ASCII set.
 */
#include "slack/SlackPrefs.h"

namespace {

bool plainID(const QString& id)
{
    for (const QChar c : id) {
        const char16_t u = c.unicode();
        const bool letter = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
        if (!letter && u != u'.' && u != u'_' && u != u'-')
            return false;
    }
    return true;
}

} // namespace

// Team "T1", user "U2" and room "D3" give "slack.read.T1.U2.D3".
std::optional<Setting<double>> SlackPrefs::readMark(const QString& team, const QString& user, const QString& room)
{
    if (!plainID(team) || !plainID(user) || !plainID(room))
        return std::nullopt;
    return Setting<double>(QStringLiteral("slack.read.") + team + QLatin1Char('.') + user + QLatin1Char('.') + room);
}
