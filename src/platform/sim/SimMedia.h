#pragma once

#include "platform/Media.h"

#include <QMap>
#include <QStringList>

#include <condition_variable>
#include <mutex>

// Players of tests, scripted by id: whether they run, what each call answers
// (the JSON text, or a failure with its error text) and what their artwork
// source prints (source form, a «data …» literal). Records every call.
class SimMedia : public Media {
public:
    struct Answer {
        QByteArray output;
        QString failure; // not empty: the call throws this text
    };

    bool running(const QString& id) override;
    QByteArray call(const QString& id, const QString& action, double value) override;
    std::optional<QByteArray> artwork(const QString& id, const QString& art) override;
    quint64 observe(const QString& id, std::function<void()> changed) override;
    void forget(quint64 token) override;

    void setRunning(const QString& id, bool running);
    // The answer of the next calls of that player.
    void answer(const QString& id, Answer answer);
    // What the player's artwork source prints; empty: it fails.
    void setArtworkOutput(const QString& id, QByteArray output);
    // Holds every call of that player until release() (to test calls in flight).
    void hold(const QString& id);
    void release(const QString& id);
    // Announces a change of that player to its observers.
    void announce(const QString& id);

    // "id action value" of every call so far, in order.
    QStringList calls() const;
    int artworkReads() const;
    int observers(const QString& id) const;

private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    QMap<QString, bool> running_;
    QMap<QString, Answer> answers_;
    QMap<QString, QByteArray> artwork_;
    QMap<QString, bool> held_;
    QStringList calls_;
    int artworkReads_ = 0;
    struct Observer {
        QString id;
        std::function<void()> changed;
    };
    QMap<quint64, Observer> observers_;
    quint64 next_ = 1;
};

SimMedia& simMedia();
