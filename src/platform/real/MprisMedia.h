#pragma once

#include "platform/Media.h"
#include "platform/real/WebArtwork.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <mutex>

class QDBusConnection;
class QDBusMessage;

// The session's music players over MPRIS (org.mpris.MediaPlayer2.Player on the
// session bus): metadata, position, playback status and controls; covers from
// the track's "mpris:artUrl" when it names a local file or one of the image
// servers' https addresses (read along `route`).
class MprisMedia : public QObject, public Media {
    Q_OBJECT

public:
    explicit MprisMedia(WebRoute route = {});
    ~MprisMedia() override;

    bool running(const QString& id) override;
    QByteArray call(const QString& id, const QString& action, double value) override;
    std::optional<QByteArray> artwork(const QString& id, const QString& art) override;
    quint64 observe(const QString& id, std::function<void()> changed) override;
    void forget(quint64 token) override;

private Q_SLOTS:
    void propertiesChanged(const QDBusMessage& message);

private:
    QDBusConnection bus();
    // The bus name of the player that `id` names, empty when none runs.
    QString service(QDBusConnection& bus, const QString& id);

    WebRoute route_;
    QString connectionName_;
    std::mutex mutex_;
    struct Observer {
        QString id;
        std::function<void()> changed;
    };
    QMap<quint64, Observer> observers_;
    quint64 next_ = 1;
    bool subscribed_ = false;
};
