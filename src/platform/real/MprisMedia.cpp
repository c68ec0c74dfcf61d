#include "platform/real/MprisMedia.h"

#include "base/Failure.h"
#include "platform/real/DBusBuses.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <cmath>
#include <thread>

namespace {
const QString prefix = QStringLiteral("org.mpris.MediaPlayer2.");
const QString objectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString playerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString spotifyId = QStringLiteral("com.spotify.client");
const QString musicId = QStringLiteral("com.apple.Music");

const QString unreachable = QStringLiteral("Der Player antwortet nicht.");

QVariant plain(const QVariant& value)
{
    if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        return plain(value.value<QDBusVariant>().variant());
    return value;
}

QVariantMap map(const QVariant& value)
{
    const QVariant inner = plain(value);
    if (inner.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QVariantMap>(inner.value<QDBusArgument>());
    return inner.toMap();
}

QString text(const QVariant& value)
{
    const QVariant inner = plain(value);
    if (inner.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QStringList>(inner.value<QDBusArgument>()).join(QStringLiteral(", "));
    if (inner.userType() == QMetaType::QStringList)
        return inner.toStringList().join(QStringLiteral(", "));
    return inner.toString();
}

QDBusMessage checked(QDBusConnection& bus, const QDBusMessage& call)
{
    const QDBusMessage reply = bus.call(call, QDBus::Block, Media::callMilliseconds);
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw Failure(unreachable);
    return reply;
}

QDBusMessage property(const QString& service, const QString& method)
{
    return QDBusMessage::createMethodCall(service, objectPath, propertiesInterface, method);
}

void setPlayerProperty(QDBusConnection& bus, const QString& service, const QString& name, const QVariant& value)
{
    QDBusMessage set = property(service, QStringLiteral("Set"));
    set << playerInterface << name << QVariant::fromValue(QDBusVariant(value));
    checked(bus, set);
}

QVariantMap state(QDBusConnection& bus, const QString& service)
{
    QDBusMessage all = property(service, QStringLiteral("GetAll"));
    all << playerInterface;
    const QDBusMessage reply = checked(bus, all);
    if (reply.arguments().isEmpty())
        throw Failure(unreachable);
    return map(reply.arguments().first());
}
} // namespace

MprisMedia::MprisMedia(WebRoute route)
    : route_(std::move(route))
    , connectionName_(busConnectionName("media"))
{
    // The change signals arrive through the main thread's event loop.
    if (QCoreApplication::instance() && thread() != QCoreApplication::instance()->thread())
        moveToThread(QCoreApplication::instance()->thread());
}

MprisMedia::~MprisMedia()
{
    QDBusConnection::disconnectFromBus(connectionName_);
}

QDBusConnection MprisMedia::bus()
{
    std::lock_guard lock(mutex_);
    QDBusConnection connection(connectionName_);
    if (connection.isConnected())
        return connection;
    QDBusConnection::disconnectFromBus(connectionName_);
    return openBus(QDBusConnection::SessionBus, connectionName_);
}

QString MprisMedia::service(QDBusConnection& bus, const QString& id)
{
    if (!bus.isConnected() || !bus.interface())
        return {};
    QDBusMessage list = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
        QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    const QDBusMessage reply = bus.call(list, QDBus::Block, Media::callMilliseconds);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    QStringList players;
    for (const QString& name : reply.arguments().first().toStringList())
        if (name.startsWith(prefix))
            players.append(name);
    players.sort();
    const QString spotify = prefix + QStringLiteral("spotify");
    if (id == spotifyId)
        return players.contains(spotify) ? spotify : QString();
    if (id == musicId) {
        for (const QString& name : players)
            if (name != spotify)
                return name;
        return {};
    }
    return players.contains(id) ? id : QString();
}

bool MprisMedia::running(const QString& id)
{
    QDBusConnection connection = bus();
    return !service(connection, id).isEmpty();
}

QByteArray MprisMedia::call(const QString& id, const QString& action, double value)
{
    QDBusConnection connection = bus();
    const QString name = service(connection, id);
    if (name.isEmpty())
        return {}; // quit in the meantime: no state
    const auto method = [&](const char* member, const QVariantList& arguments = {}) {
        QDBusMessage call = QDBusMessage::createMethodCall(name, objectPath, playerInterface, QLatin1String(member));
        call.setArguments(arguments);
        checked(connection, call);
    };
    if (action == QLatin1String("next"))
        method("Next");
    else if (action == QLatin1String("previous"))
        method("Previous");
    else if (action == QLatin1String("play"))
        method("PlayPause");
    else if (action == QLatin1String("seek")) {
        const QVariantMap now = state(connection, name);
        const QVariant track = plain(map(now.value(QStringLiteral("Metadata"))).value(QStringLiteral("mpris:trackid")));
        const QDBusObjectPath path = track.value<QDBusObjectPath>();
        const qlonglong micro = qlonglong(std::llround(std::max(0.0, value) * 1e6));
        method("SetPosition", { QVariant::fromValue(path), micro });
    } else if (action == QLatin1String("volume"))
        setPlayerProperty(connection, name, QStringLiteral("Volume"), std::round(value) / 100.0);
    else if (action == QLatin1String("shuffle"))
        setPlayerProperty(connection, name, QStringLiteral("Shuffle"),
            !plain(state(connection, name).value(QStringLiteral("Shuffle"))).toBool());
    else if (action == QLatin1String("repeat")) {
        const QString loop = plain(state(connection, name).value(QStringLiteral("LoopStatus"))).toString();
        setPlayerProperty(connection, name, QStringLiteral("LoopStatus"),
            loop == QLatin1String("None") || loop.isEmpty() ? QStringLiteral("Playlist") : QStringLiteral("None"));
    }
    if (action == QLatin1String("next") || action == QLatin1String("previous") || action == QLatin1String("play"))
        std::this_thread::sleep_for(std::chrono::milliseconds(250));

    const QVariantMap now = state(connection, name);
    const QVariant status = plain(now.value(QStringLiteral("PlaybackStatus")));
    if (!status.isValid())
        throw Failure(QStringLiteral("Der Player nennt seinen Zustand nicht."));
    const QVariantMap metadata = map(now.value(QStringLiteral("Metadata")));
    QJsonObject answer;
    answer.insert(QStringLiteral("playing"), status.toString() == QLatin1String("Playing"));
    answer.insert(QStringLiteral("title"), text(metadata.value(QStringLiteral("xesam:title"))));
    answer.insert(QStringLiteral("artist"), text(metadata.value(QStringLiteral("xesam:artist"))));
    answer.insert(QStringLiteral("album"), text(metadata.value(QStringLiteral("xesam:album"))));
    answer.insert(QStringLiteral("art"), text(metadata.value(QStringLiteral("mpris:artUrl"))));
    answer.insert(QStringLiteral("position"), plain(now.value(QStringLiteral("Position"))).toDouble() / 1e6);
    answer.insert(QStringLiteral("duration"), plain(metadata.value(QStringLiteral("mpris:length"))).toDouble() / 1e6);
    answer.insert(QStringLiteral("volume"), plain(now.value(QStringLiteral("Volume"))).toDouble() * 100);
    answer.insert(QStringLiteral("shuffle"), plain(now.value(QStringLiteral("Shuffle"))).toBool());
    const QString loop = plain(now.value(QStringLiteral("LoopStatus"))).toString();
    answer.insert(QStringLiteral("loop"), !loop.isEmpty() && loop != QLatin1String("None"));
    return QJsonDocument(answer).toJson(QJsonDocument::Compact);
}

std::optional<QByteArray> MprisMedia::artwork(const QString&, const QString& art)
{
    const QUrl url(art);
    if (url.scheme() == QLatin1String("https"))
        return fetchWebArtwork(url, route_);
    if (!url.isLocalFile())
        return std::nullopt;
    QFile file(url.toLocalFile());
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Read one byte past the limit, so a file that grows meanwhile is caught too.
    QByteArray bytes = file.read(artworkLimit);
    if (bytes.size() >= artworkLimit)
        return std::nullopt;
    return bytes;
}

quint64 MprisMedia::observe(const QString& id, std::function<void()> changed)
{
    QDBusConnection connection = bus();
    if (!connection.isConnected())
        return 0;
    bool subscribe = false;
    quint64 token = 0;
    {
        std::lock_guard lock(mutex_);
        observers_.insert(next_, { id, std::move(changed) });
        token = next_++;
        subscribe = !subscribed_;
        subscribed_ = true;
    }
    if (subscribe)
        connection.connect(QString(), objectPath, propertiesInterface, QStringLiteral("PropertiesChanged"), this,
            SLOT(propertiesChanged(QDBusMessage)));
    return token;
}

void MprisMedia::forget(quint64 token)
{
    std::lock_guard lock(mutex_);
    observers_.remove(token);
}

void MprisMedia::propertiesChanged(const QDBusMessage& message)
{
    if (message.arguments().isEmpty() || message.arguments().first().toString() != playerInterface)
        return;
    QDBusConnection connection = bus();
    std::vector<std::function<void()>> due;
    QMap<quint64, Observer> observers;
    {
        std::lock_guard lock(mutex_);
        observers = observers_;
    }
    // The sender is a unique name; the player's well-known name must be owned by it.
    QMap<QString, QString> owners;
    for (const Observer& observer : observers) {
        if (!owners.contains(observer.id)) {
            const QString name = service(connection, observer.id);
            owners.insert(observer.id, name.isEmpty() ? QString() : connection.interface()->serviceOwner(name).value());
        }
        if (!owners.value(observer.id).isEmpty() && owners.value(observer.id) == message.service())
            due.push_back(observer.changed);
    }
    for (auto& changed : due)
        changed();
}
