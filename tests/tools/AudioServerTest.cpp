// The sound system's real backend against a PulseAudio daemon of the test's own
// with two null outputs and a null input: devices, defaults and the volume, and
// the audio page on top of it.
#include "panel/PanelFixture.h"

#include "base/Subprocess.h"
#include "platform/AudioDevices.h"
#include "platform/real/PulseAudioDevices.h"
#include "support/Daemon.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace {

class SoundServer {
public:
    explicit SoundServer(const QString& folder)
        : folder_(folder)
        , oldServer_(qgetenv("PULSE_SERVER"))
    {
        QDir().mkpath(folder_);
        ::chmod(folder_.toLocal8Bit().constData(), 0700);
        socket_ = folder_ + "/native";
        const std::string module = "module-native-protocol-unix auth-anonymous=1 socket=" + socket_.toStdString();
        qputenv("PULSE_RUNTIME_PATH", folder_.toLocal8Bit());
        pid_ = startDaemon({ "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=20", "--disable-shm=yes",
            "--use-pid-file=no", "--system=no", "-L", module, "-L",
            "module-null-sink sink_name=eins sink_properties=device.description=Eins", "-L",
            "module-null-sink sink_name=zwei sink_properties=device.description=Zwei", "-L",
            "module-null-source source_name=mikro description=Mikro" });
        qputenv("PULSE_SERVER", ("unix:" + socket_).toLocal8Bit());
    }
    ~SoundServer()
    {
        endDaemon(pid_);
        if (oldServer_.isNull())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", oldServer_);
        qunsetenv("PULSE_RUNTIME_PATH");
    }
    bool ready()
    {
        return pid_ > 0 && waitUntil([this] { return QFile::exists(socket_); }, 15);
    }

private:
    QString folder_, socket_;
    QByteArray oldServer_;
    int pid_ = -1;
};

class AudioServer : public PanelTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.ready()) << "pulseaudio did not start";
        TestRegistry::activate(TestRegistry::plugin("audio", { "audio" }));
    }
    static QStringList names(const QList<AudioDevice>& devices)
    {
        QStringList list;
        for (const AudioDevice& device : devices)
            list << device.name;
        return list;
    }
    SoundServer server { env.path("pulse") };
};

TEST_F(AudioServer, DevicesDefaultsAndVolume)
{
    PulseAudioDevices audio;
    // The sound server takes a moment to accept its first client.
    ASSERT_TRUE(waitUntil([&] { return !audio.devices(false).isEmpty(); }, 10));
    const QList<AudioDevice> outputs = audio.devices(false);
    EXPECT_EQ(names(outputs), (QStringList { "Eins", "Zwei" }));
    EXPECT_EQ(names(audio.devices(true)), QStringList { "Mikro" }) << "an output's monitor is no input";

    ASSERT_TRUE(audio.setDefault(false, outputs[1].id));
    EXPECT_EQ(audio.defaultDevice(false), outputs[1].id);
    ASSERT_TRUE(audio.setDefault(false, outputs[0].id));
    EXPECT_EQ(audio.defaultDevice(false), outputs[0].id);
    EXPECT_FALSE(audio.setDefault(false, 999));
    EXPECT_EQ(audio.defaultDevice(true), audio.devices(true).first().id);

    const std::optional<int> start = audio.level(std::nullopt);
    ASSERT_TRUE(start);
    ASSERT_EQ(audio.level(0.98f - *start / 100.0f), 98);
    EXPECT_EQ(audio.level(0.05f), 100);
    EXPECT_EQ(audio.level(0.05f), 100);
    EXPECT_EQ(audio.level(-0.97f), 3);
    EXPECT_EQ(audio.level(-0.05f), 0);
    EXPECT_EQ(audio.level(std::nullopt), 0);
    // Another client sees the same.
    PulseAudioDevices other;
    EXPECT_EQ(other.level(std::nullopt), 0);
}

TEST_F(AudioServer, ThePageSwitchesTheRealDefault)
{
    installAudioDevices(std::make_unique<PulseAudioDevices>());
    ASSERT_TRUE(waitUntil([] { return !audioDevices().devices(false).isEmpty(); }, 10));
    const QList<AudioDevice> outputs = audioDevices().devices(false);
    ASSERT_TRUE(audioDevices().setDefault(false, outputs[0].id));
    m().quickCommand("audio", "");
    QStringList lines;
    for (const Row& row : m().rows())
        lines << row.title + "|" + row.sub + "|" + row.tag;
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines.mid(2), (QStringList { "Eins|Ausgabe|Aktiv", "Zwei|Ausgabe|Wechseln", "Mikro|Eingabe|Aktiv" }));

    m().rows()[3].run();
    EXPECT_EQ(m().notice(), "Gewählt · Zwei");
    EXPECT_EQ(audioDevices().defaultDevice(false), outputs[1].id);
    EXPECT_EQ(m().rows()[3].tag, "Aktiv");
    const QString before = m().rows()[0].sub;
    m().rows()[0].run(); // Leiser
    EXPECT_NE(m().rows()[0].sub, before);
}

// The sound server lets a volume go above 100 %: "Lauter" leaves it there
// instead of bringing it down, "Leiser" takes one step down from it.
TEST_F(AudioServer, LouderNeverLowersAVolumeAboveFullScale)
{
    installAudioDevices(std::make_unique<PulseAudioDevices>());
    ASSERT_TRUE(waitUntil([] { return !audioDevices().devices(false).isEmpty(); }, 10));
    ASSERT_TRUE(audioDevices().setDefault(false, audioDevices().devices(false).first().id));
    // Another client of the server turns it up, as a desktop's mixer does.
    SubprocessOptions mixer;
    mixer.program = QStringLiteral("/usr/bin/pactl");
    mixer.arguments = { "set-sink-volume", "eins", "130%" };
    Subprocess set(mixer);
    set.start();
    ASSERT_TRUE(set.wait().succeeded());
    ASSERT_TRUE(waitUntil([] { return audioDevices().level(std::nullopt) == 130; }, 10));

    m().quickCommand("audio", "");
    ASSERT_EQ(m().rows()[1].title, QStringLiteral("Lauter"));
    EXPECT_EQ(m().rows()[1].sub, QStringLiteral("Ausgabe · 130 %"));
    m().rows()[1].run();
    EXPECT_EQ(audioDevices().level(std::nullopt), 130);
    EXPECT_EQ(m().rows()[1].sub, QStringLiteral("Ausgabe · 130 %"));
    EXPECT_TRUE(m().notice().isEmpty()) << m().notice().toStdString();

    m().rows()[0].run(); // Leiser
    EXPECT_EQ(audioDevices().level(std::nullopt), 125);
}

} // namespace
