// A music player of the tests' own on the session bus, speaking MPRIS:
//     fakempris <name> <title> <artist> <album> <artUrl> <log file>
// It owns org.mpris.MediaPlayer2.<name>, answers the player interface's
// properties and methods, announces each change with PropertiesChanged and
// appends every method call it receives ("PlayPause", "Next", …) as a line to
// the log file; the player named "stuck" never answers at all. It plays a track of 200 s standing at 42 s.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {
// The two interfaces that are served, and the one object path that both are served under.
const QString player = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString properties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString path = QStringLiteral("/org/mpris/MediaPlayer2");

// Being a virtual object, it gets the calls for its path as raw messages in `handleMessage`,
// without an adaptor class. The fields hold the player's state; `all` turns them into the property
// map that GetAll, Get and the change signal share, so the three cannot disagree.
class FakePlayer : public QDBusVirtualObject {
public:
    FakePlayer(QStringList args)
        : args_(std::move(args))
    {
    }

    QString introspect(const QString&) const override { return {}; }

    // True means the call has been dealt with; false leaves it to Qt to answer the caller with an
    // error.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        QDBusConnection bus(connection);
        const QString member = message.member();
        // Returning true without sending a reply keeps Qt from answering with an error, so the
        // caller waits until its own timeout. The check comes before any logging, so this player's
        // log gets no lines either.
        if (args_.value(1) == QLatin1String("stuck"))
            return true; // takes every call and never answers
        if (message.interface() == properties) {
            if (member == QLatin1String("GetAll")) {
                bus.send(message.createReply(QVariant::fromValue(all())));
                return true;
            }
            if (member == QLatin1String("Get")) {
                // The arguments of Get are the interface and the property name. Only the name is
                // looked at.
                const QVariantMap values = all();
                bus.send(message.createReply(
                    QVariant::fromValue(QDBusVariant(values.value(message.arguments().value(1).toString())))));
                return true;
            }
            if (member == QLatin1String("Set")) {
                const QString name = message.arguments().value(1).toString();
                const QVariant value = message.arguments().value(2).value<QDBusVariant>().variant();
                // Setting the volume to 0.8 logs "Set Volume 0.8". A property other than the three
                // below is logged and acknowledged but changes nothing.
                log(QStringLiteral("Set ") + name + u' ' + value.toString());
                if (name == QLatin1String("Volume"))
                    volume_ = value.toDouble();
                else if (name == QLatin1String("Shuffle"))
                    shuffle_ = value.toBool();
                else if (name == QLatin1String("LoopStatus"))
                    loop_ = value.toString();
                bus.send(message.createReply());
                announce(bus);
                return true;
            }
            return false;
        }
        if (message.interface() != player)
            return false;
        // Logged before the reply goes out, so a caller that has its reply already finds the line
        // in the file.
        log(member);
        // Only these two methods change the state. Others, such as Next, are still logged,
        // acknowledged and followed by a signal. SetPosition carries the track id first and the
        // position second.
        if (member == QLatin1String("PlayPause"))
            playing_ = !playing_;
        else if (member == QLatin1String("SetPosition"))
            position_ = message.arguments().value(1).toLongLong();
        bus.send(message.createReply());
        announce(bus);
        return true;
    }

private:
    // The current state as MPRIS properties. Times are in microseconds, so 200'000'000 is 200 s.
    QVariantMap all() const
    {
        QVariantMap metadata;
        // MPRIS wants an object path here, not a plain string.
        metadata.insert(QStringLiteral("mpris:trackid"),
            QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/delvane/track/1"))));
        metadata.insert(QStringLiteral("xesam:title"), args_.value(2));
        // A list, because MPRIS allows several artists for one track.
        metadata.insert(QStringLiteral("xesam:artist"), QStringList { args_.value(3) });
        metadata.insert(QStringLiteral("xesam:album"), args_.value(4));
        // An empty argument leaves the key out altogether, which gives a track without a cover.
        if (!args_.value(5).isEmpty())
            metadata.insert(QStringLiteral("mpris:artUrl"), args_.value(5));
        metadata.insert(QStringLiteral("mpris:length"), qlonglong(200'000'000));
        QVariantMap values;
        values.insert(QStringLiteral("PlaybackStatus"), playing_ ? QStringLiteral("Playing") : QStringLiteral("Paused"));
        values.insert(QStringLiteral("Metadata"), metadata);
        values.insert(QStringLiteral("Position"), position_);
        values.insert(QStringLiteral("Volume"), volume_);
        values.insert(QStringLiteral("Shuffle"), shuffle_);
        values.insert(QStringLiteral("LoopStatus"), loop_);
        return values;
    }

    // Sends the whole property map each time, whether or not a value changed, and an empty list of
    // invalidated names.
    void announce(QDBusConnection& bus)
    {
        QDBusMessage signal = QDBusMessage::createSignal(path, properties, QStringLiteral("PropertiesChanged"));
        signal << player << QVariant::fromValue(all()) << QStringList();
        bus.send(signal);
    }

    void log(const QString& line)
    {
        // Opened and closed for each line, so every line is on file when the call returns and a
        // test can read along.
        QFile file(args_.value(6));
        if (file.open(QIODevice::Append))
            file.write(line.toUtf8() + '\n');
    }

    // The program's arguments with its own name at 0: player name 1, title 2, artist 3, album 4,
    // cover 5, log file 6.
    QStringList args_;
    bool playing_ = false;
    qlonglong position_ = 42'000'000;
    double volume_ = 0.5;
    bool shuffle_ = false;
    QString loop_ = QStringLiteral("None");
};
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList args = application.arguments();
    if (args.size() < 7) {
        std::fprintf(stderr, "usage: fakempris name title artist album artUrl log\n");
        return 2;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    FakePlayer fake(args);
    // The object comes before the name, so a client that sees the name appear can call the player
    // at once.
    if (!bus.registerVirtualObject(path, &fake)
        || !bus.registerService(QStringLiteral("org.mpris.MediaPlayer2.") + args.value(1))) {
        std::fprintf(stderr, "fakempris: cannot register on the session bus\n");
        return 1;
    }
    // Printed only after both registrations succeeded. The flush matters because output to a file
    // or pipe is buffered.
    std::printf("ready\n");
    std::fflush(stdout);
    return application.exec();
}
