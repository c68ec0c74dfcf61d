#pragma once

#include <QImage>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// A message shown for a few seconds in the widget slot of one dock tile: a toast
// card of Slack or of a background job, offered to the dock. Identified by `id`;
// a copy is the same notice.
struct DockNotice {
    QUuid id;
    // The slot key of the tile that shows it: "tool:slack", "tool:chat" or an
    // application's path.
    QString key;
    // Who sent the message; none without a name and for hidden Slack previews.
    std::optional<QString> sender;
    // The small heading: the card's title, or "Slack" for a hidden preview.
    QString kind;
    // The message without its leading sender prefix, or "Neue Nachricht".
    QString text;
    // The sender's portrait; null when the toast gave none.
    QImage photo;
    // What a click on the bubble does.
    std::function<void()> open;
};

namespace DockNotices {
// How long a notice shows, the retry while a strip is busy, and the delays of
// the portrait and of the bubble's removal with extra motion.
inline constexpr double shownSeconds = 4.4;
inline constexpr double retrySeconds = 0.3;
inline constexpr double portraitSeconds = 0.38;
inline constexpr double clearSeconds = 0.42;

// The info text without a leading "sender · ", counted in characters; unchanged
// without a sender or without that prefix.
QString withoutSender(const QString& info, const std::optional<QString>& sender);
} // namespace DockNotices
