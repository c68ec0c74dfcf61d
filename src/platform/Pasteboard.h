#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// The general pasteboard (the desktop's clipboard): a change count, the types of
// the item on it and their data. Main thread.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;
    // Goes up with every new item, also one this program put there; reading it
    // costs nothing, so a poll can look at it often.
    virtual qint64 changeCount() = 0;
    // The types of the current item (MIME types and the owners' own names).
    virtual QStringList types() = 0;
    virtual QByteArray data(const QString& type) = 0;
    // The item's plain text; none when it has no text.
    virtual std::optional<QString> text() = 0;
    // The same, but only while it is small: the item's data of `type` when it has
    // at most `limit` bytes of it, its plain text when that has at most `limit`
    // bytes of UTF-8; none otherwise. What is larger is not fetched: the size the
    // owner gives is looked at first, and a transfer stops at the limit.
    virtual std::optional<QByteArray> dataWithin(const QString& type, qint64 limit) = 0;
    virtual std::optional<QString> textWithin(qint64 limit) = 0;
    // Replaces the item by one that holds only this text, or only this PNG.
    virtual void setText(const QString& text) = 0;
    virtual void setPng(const QByteArray& png) = 0;
};

// The type of the PNG data of an item.
inline const QString pngType = QStringLiteral("image/png");

Pasteboard& pasteboard();
// Serves `backend` until the next reset: tests hand in their own (the real one
// under Xvfb). The sim backend is in platform/sim/SimPasteboard.h.
void installPasteboard(std::unique_ptr<Pasteboard> backend);
