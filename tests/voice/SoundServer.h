#pragma once

#include "base/Subprocess.h"
#include "support/Daemon.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <sys/stat.h>

// A PulseAudio daemon of the test's own whose default input is fed from the
// monitor of a null output: what is played there is what the microphone hears.
// (Programs list no monitors among their inputs; the remapped source is a
// microphone to them.)
class SoundServer {
public:
    explicit SoundServer(const QString& folder)
        : folder_(folder)
    {
        QDir().mkpath(folder_);
        ::chmod(folder_.toLocal8Bit().constData(), 0700);
        socket_ = folder_ + "/native";
        const std::string module = "module-native-protocol-unix auth-anonymous=1 socket=" + socket_.toStdString();
        qputenv("PULSE_RUNTIME_PATH", folder_.toLocal8Bit());
        pid_ = startDaemon({ "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=60", "--disable-shm=yes",
            "--resample-method=speex-float-5", "--use-pid-file=no", "--system=no", "-L", module, "-L",
            "module-null-sink sink_name=room rate=48000 channels=2 sink_properties=device.description=Raum", "-L",
            "module-remap-source source_name=mikro master=room.monitor source_properties=device.description=Mikro" });
        qputenv("PULSE_SERVER", ("unix:" + socket_).toLocal8Bit());
    }
    ~SoundServer()
    {
        endDaemon(pid_);
        qunsetenv("PULSE_SERVER");
        qunsetenv("PULSE_RUNTIME_PATH");
    }
    bool ready()
    {
        return pid_ > 0 && waitUntil([this] { return QFile::exists(socket_) && pactl({ "info" }); }, 15)
            && pactl({ "set-default-source", "mikro" }) && pactl({ "set-default-sink", "room" });
    }
    static bool pactl(const QStringList& arguments)
    {
        SubprocessOptions options;
        options.program = QStringLiteral("/usr/bin/pactl");
        options.arguments = arguments;
        return Subprocess::run(options).succeeded();
    }

private:
    QString folder_, socket_;
    int pid_ = -1;
};
