#include "tools/FanSession.h"

#include "base/Execute.h"
#include "base/Queues.h"
#include "base/Subprocess.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "platform/Administrator.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "plugins/Plugins.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>

namespace {

// Where the tool accepts a heartbeat file: nobody else can remove a file of ours
// there (the folder is sticky), and root only looks whether it exists.
const QString heartbeatPrefix = QStringLiteral("/tmp/delvane-fans-");

const QString confirmed = QStringLiteral("Maximalwerte bestätigt · /fan auto zum Stoppen");
const QString unconfirmed = QStringLiteral("Automatik nicht bestätigt. Bitte /fan prüfen.");

std::optional<int> integer(const QString& piece)
{
    bool ok = false;
    const int value = piece.toInt(&ok, 10);
    return ok ? std::optional<int>(value) : std::nullopt;
}

// A fan is boosted when it is forced and its target is its maximum.
bool boostState(int mode, int maximum, int target)
{
    return mode == 1 && std::abs(maximum - target) < 4;
}

// The administrator run as the outcome texts read it: the tool's output, or
// "error" with the status (-128: the password prompt was dismissed).
QString scriptOutput(const AdminRun& run)
{
    switch (run.outcome) {
    case AdminRun::Outcome::Finished:
        if (run.status == 0)
            return QString::fromUtf8(run.output).trimmed();
        return QStringLiteral("error %1\nDelvaneFans endete mit Status %1.").arg(run.status);
    case AdminRun::Outcome::Cancelled:
        return QStringLiteral("error -128\nAbgebrochen.");
    case AdminRun::Outcome::Refused:
        return QStringLiteral("error\nNicht erlaubt.");
    case AdminRun::Outcome::Unavailable:
        break;
    }
    return QStringLiteral("error\nNicht verfügbar.");
}

bool fanCommandIsOurs()
{
    const PluginInfo* fan = plugins().commandFor(QStringLiteral("fan"));
    return fan && fan->id == QStringLiteral("fans");
}

} // namespace

std::optional<FanReading> FanReading::parse(const QString& text)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList pieces = text.split(blanks, Qt::SkipEmptyParts);
    if (pieces.size() != 9)
        return std::nullopt;
    std::array<int, 9> value {};
    for (int i = 0; i < 9; ++i) {
        const std::optional<int> number = integer(pieces[i]);
        if (!number || *number < 0 || *number > 12000)
            return std::nullopt;
        value[std::size_t(i)] = *number;
    }
    const auto [supported, mode1, actual1, max1, target1, mode2, actual2, max2, target2] = value;
    if (supported > 1 || max1 < 2000 || max1 > 8000 || max2 < 2000 || max2 > 8000)
        return std::nullopt;
    FanReading reading;
    reading.compatible = supported == 1;
    reading.rpm = { actual1, actual2 };
    reading.maxima = { max1, max2 };
    const bool boost1 = boostState(mode1, max1, target1);
    const bool boost2 = boostState(mode2, max2, target2);
    reading.automatic = mode1 == 0 && mode2 == 0;
    reading.boosted = boost1 && boost2;
    reading.recoverable = reading.compatible && !reading.automatic && (mode1 == 0 || boost1) && (mode2 == 0 || boost2);
    return reading;
}

FanSession::FanSession() = default;

FanSession::~FanSession()
{
    stop();
}

QString FanSession::tool()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/DelvaneFans");
}

QString FanSession::heartbeatPath(const QUuid& id)
{
    return heartbeatPrefix + id.toString(QUuid::WithoutBraces).toUpper();
}

QString FanSession::execute(const QString& program, const QStringList& arguments, double seconds)
{
    SubprocessOptions options;
    options.program = program;
    options.arguments = arguments;
    QStringList environment = childEnvironment();
    // The tool speaks to the simulated controller when the program runs on the sim
    // platform, whatever its own environment says.
    environment.removeIf([](const QString& entry) { return entry.startsWith(QLatin1String("DELVANE_PLATFORM=")); });
    environment << (platform().isSim() ? QStringLiteral("DELVANE_PLATFORM=sim")
                                       : QStringLiteral("DELVANE_PLATFORM=real"));
    options.environment = environment;
    options.input = SubprocessOptions::Stream::Null;
    options.error = SubprocessOptions::Stream::Null;
    options.timeoutSeconds = seconds;
    options.outputLimit = 1 << 16;
    try {
        BlockingWait waiting;
        const SubprocessResult result = Subprocess::run(options);
        if (!result.succeeded() || result.timedOut)
            return QStringLiteral("error");
        return QString::fromUtf8(result.output).trimmed();
    } catch (const std::exception&) {
        return QStringLiteral("error");
    }
}

void FanSession::refresh(Model& model)
{
    ticket = QUuid::createUuid();
    if (!reading)
        status = QStringLiteral("Drehzahlen werden gelesen …");
    // One read at a time: a read asked for meanwhile starts when it ends.
    if (reading_) {
        again_ = true;
        return;
    }
    read(model);
}

void FanSession::read(Model& model)
{
    reading_ = true;
    again_ = false;
    const QUuid asked = ticket;
    QPointer<Model> target(&model);
    inBackground(
        this, [program = tool()] { return execute(program, { QStringLiteral("status") }, readSeconds); },
        [asked, target](FanSession& session, Outcome<QString> outcome) {
            session.reading_ = false;
            if (!target)
                return;
            if (session.ticket == asked)
                session.apply(*target, outcome.value.value_or(QStringLiteral("error")));
            else if (session.again_)
                session.read(*target);
        });
}

void FanSession::apply(Model& model, const QString& output)
{
    reading = FanReading::parse(output);
    status = output == QLatin1String("none") ? QStringLiteral("Keine Lüfter erkannt")
                                             : QStringLiteral("Keine kompatiblen Lüfterdaten verfügbar");
    if (waiting && reading && reading->boosted) {
        waiting = false;
        poll.cancel();
        poll = {};
        announce(model, confirmed);
    }
    model.announce();
}

void FanSession::request(Model& model, int minutes)
{
    if (!fanCommandIsOurs() || busy || !reading || !reading->compatible)
        return;
    QStringList arguments;
    const bool boost = minutes == 10 || minutes == 30 || minutes == 60;
    if (minutes == 0) {
        if (!reading->recoverable)
            return;
        arguments << QStringLiteral("auto");
    } else if (!boost || !reading->automatic) {
        return;
    }
    if (!administrator().available()) {
        model.notice
            = QStringLiteral("Lüftersteuerung nicht eingerichtet: scripts/setup --fans-helper installiert sie");
        return;
    }

    if (boost) {
        const QString heartbeat = heartbeatPath(QUuid::createUuid());
        QFile file(heartbeat);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            model.notice = QStringLiteral("Boost konnte nicht vorbereitet werden");
            return;
        }
        file.close();
        token = heartbeat;
        waiting = true;
        arguments << QString::number(minutes) << heartbeat << QString::number(QCoreApplication::applicationPid());
        observer = connect(&screens(), &Screens::systemWillSleep, this, &FanSession::stop);
        QPointer<Model> target(&model);
        poll = appClock().every(2, this, [this, target] {
            if (target && waiting)
                refresh(*target);
            else
                poll.cancel();
        });
        appClock().after(90, this, [this, heartbeat] {
            if (token == heartbeat && waiting)
                stop();
        });
    }

    busy = true;
    model.query = QString();
    model.selected = 0;
    model.notice = QStringLiteral("Bitte in macOS bestätigen …");
    QPointer<Model> target(&model);
    inBackground(
        this,
        [program = tool(), arguments] {
            const QString script = scriptOutput(administrator().runFanTool(program, arguments, boostSeconds));
            const QString status = execute(program, { QStringLiteral("status") }, readSeconds);
            return QStringList { script, status };
        },
        [target](FanSession& session, Outcome<QStringList> outcome) {
            const QStringList outputs
                = outcome.value.value_or(QStringList { QStringLiteral("error"), QStringLiteral("error") });
            if (target)
                session.finish(*target, outputs[0], outputs[1]);
        });
}

void FanSession::finish(Model& model, const QString& script, const QString& statusOutput)
{
    // Status reads still under way belong to the time before.
    ticket = QUuid::createUuid();
    again_ = false;
    stop();
    if (observer)
        disconnect(observer);
    observer = {};
    busy = false;
    reading = FanReading::parse(statusOutput);
    status = statusOutput == QLatin1String("none") ? QStringLiteral("Keine Lüfter erkannt")
                                                   : QStringLiteral("Keine kompatiblen Lüfterdaten verfügbar");
    QString outcome = unconfirmed;
    if (reading && reading->automatic) {
        if (script.startsWith(QLatin1String("error 9")))
            outcome = unconfirmed;
        else if (script.startsWith(QLatin1String("error -128")))
            outcome = QStringLiteral("Abgebrochen · Automatik aktiv");
        else if (script.startsWith(QLatin1String("error")))
            outcome = QStringLiteral("Wechsel fehlgeschlagen · Automatik aktiv");
        else
            outcome = QStringLiteral("Beide Lüfter wieder auf Automatik");
    }
    announce(model, outcome);
    model.announce();
}

void FanSession::stop()
{
    waiting = false;
    poll.cancel();
    poll = {};
    if (token) {
        QFile::remove(*token);
        token.reset();
    }
}

void FanSession::announce(Model& model, const QString& text)
{
    if (model.route() == QLatin1String("fan"))
        model.notice = text;
    appShell().toast(QStringLiteral("Lüfter"), text);
}
