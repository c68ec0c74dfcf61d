// The module "delvane-sound": libpulse and Qt, nothing else of ours.
#include "platform/real/SoundServer.h"

#include <QElapsedTimer>

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace {

// One connection, opened on first use and again after it broke; every call waits
// for its answer on a main loop of its own, a few seconds at most, so a stuck
// server never hangs the caller.
class PulseServer : public AudioDevices {
public:
    PulseServer() = default;
    ~PulseServer() override;
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    QList<AudioDevice> devices(bool input) override;
    std::optional<quint32> defaultDevice(bool input) override;
    bool setDefault(bool input, quint32 id) override;
    std::optional<int> level(std::optional<float> change) override;

private:
    bool connect();
    void disconnect();
    // Runs the loop until `done` holds or the deadline passed; false then.
    bool iterate(const std::function<bool()>& done, double seconds);
    // Waits for the operation to finish (and drops it); false on a time-out.
    bool finish(pa_operation* operation);
    std::optional<QString> defaultName(bool input);

    // Both exist only between connect() and disconnect(). The loop has no thread, so callbacks run
    // only inside iterate(), on the caller's thread.
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};
// The limits apply to each wait, not to a whole call: setDefault() may connect and then wait for
// two operations, up to about six seconds.
constexpr double connectSeconds = 2;
constexpr double callSeconds = 2;

// Prefers the readable description; a null or empty one falls back to the name.
QString deviceName(const char* description, const char* name)
{
    if (description && *description)
        return QString::fromUtf8(description);
    return name ? QString::fromUtf8(name) : QString();
}

// What the list and info callbacks collect.
struct Listing {
    QList<AudioDevice> devices;
    QString name; // the first device's own name (not its description)
    pa_cvolume volume {};
    // Set by the first accepted entry, so name and volume belong to devices.first().
    bool found = false;
    bool failed = false;
};

// Called once per sink with eol 0, then once more with a positive eol at the end of the list, or a
// negative one on an error. info is only valid during the call, so everything needed is copied.
void onSink(pa_context*, const pa_sink_info* info, int eol, void* data)
{
    auto* listing = static_cast<Listing*>(data);
    if (eol < 0)
        listing->failed = true;
    if (eol != 0 || !info)
        return;
    listing->devices.append({ info->index, deviceName(info->description, info->name) });
    if (!listing->found) {
        listing->found = true;
        listing->name = QString::fromUtf8(info->name);
        listing->volume = info->volume;
    }
}

void onSource(pa_context*, const pa_source_info* info, int eol, void* data)
{
    auto* listing = static_cast<Listing*>(data);
    if (eol < 0)
        listing->failed = true;
    // A sink's monitor is how the sound server records an output, not a microphone.
    if (eol != 0 || !info || info->monitor_of_sink != PA_INVALID_INDEX)
        return;
    listing->devices.append({ info->index, deviceName(info->description, info->name) });
    if (!listing->found) {
        listing->found = true;
        listing->name = QString::fromUtf8(info->name);
    }
}

struct Defaults {
    QString sink, source;
    // Tells a server without a default device from one that gave no information.
    bool answered = false;
};

void onServer(pa_context*, const pa_server_info* info, void* data)
{
    auto* defaults = static_cast<Defaults*>(data);
    if (!info)
        return;
    defaults->answered = true;
    defaults->sink = info->default_sink_name ? QString::fromUtf8(info->default_sink_name) : QString();
    defaults->source = info->default_source_name ? QString::fromUtf8(info->default_source_name) : QString();
}

// The operation counts as done even when the server refused the request; this flag carries the
// server's verdict.
void onSuccess(pa_context*, int success, void* data)
{
    *static_cast<bool*>(data) = success != 0;
}
} // namespace

PulseServer::~PulseServer()
{
    disconnect();
}

void PulseServer::disconnect()
{
    // The context uses the loop's API, so it has to go before the loop is freed. Clearing both
    // pointers makes a second call harmless.
    if (context_) {
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    if (loop_) {
        pa_mainloop_free(loop_);
        loop_ = nullptr;
    }
}

// Tests `done` before the deadline, so a condition that already holds succeeds without running the
// loop. Needs a live loop_.
bool PulseServer::iterate(const std::function<bool()>& done, double seconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        const qint64 left = qint64(seconds * 1000) - timer.elapsed();
        if (left <= 0)
            return false;
        // The three steps of one loop pass are called separately because prepare takes a time
        // limit, in microseconds: 1500 ms left become 1500000. Otherwise poll could block past the
        // deadline.
        if (pa_mainloop_prepare(loop_, int(left * 1000)) < 0 || pa_mainloop_poll(loop_) < 0
            || pa_mainloop_dispatch(loop_) < 0)
            return false;
    }
    return true;
}

bool PulseServer::connect()
{
    // A ready connection is reused; in any other state the old context and loop are dropped and
    // built anew.
    if (context_ && pa_context_get_state(context_) == PA_CONTEXT_READY)
        return true;
    disconnect();
    loop_ = pa_mainloop_new();
    if (!loop_)
        return false;
    context_ = pa_context_new(pa_mainloop_get_api(loop_), "Delvane");
    // No server is ever started for us.
    if (!context_ || pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        disconnect();
        return false;
    }
    const bool settled = iterate(
        [this] {
            const pa_context_state_t state = pa_context_get_state(context_);
            // Stops waiting on failure as well as on success, so a refused connection does not use
            // up the full two seconds. The state is checked again below to tell the two apart.
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        },
        connectSeconds);
    if (!settled || pa_context_get_state(context_) != PA_CONTEXT_READY) {
        disconnect();
        return false;
    }
    return true;
}

// Takes over the caller's reference to the operation. A null operation, meaning the request could
// not be issued, returns false and keeps the connection.
bool PulseServer::finish(pa_operation* operation)
{
    if (!operation)
        return false;
    const bool ended
        = iterate([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, callSeconds);
    // The callbacks write into variables on the caller's stack. Cancelling ensures that none runs
    // after the caller has returned.
    if (!ended)
        pa_operation_cancel(operation);
    const bool done = ended && pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    if (!done)
        disconnect(); // the next call starts on a fresh connection
    return done;
}

QList<AudioDevice> PulseServer::devices(bool input)
{
    if (!connect())
        return {};
    Listing listing;
    pa_operation* operation = input ? pa_context_get_source_info_list(context_, onSource, &listing)
                                    : pa_context_get_sink_info_list(context_, onSink, &listing);
    // An error in the middle of the list discards the entries already collected rather than
    // returning part of them.
    if (!finish(operation) || listing.failed)
        return {};
    return listing.devices;
}

std::optional<QString> PulseServer::defaultName(bool input)
{
    if (!connect())
        return std::nullopt;
    Defaults defaults;
    if (!finish(pa_context_get_server_info(context_, onServer, &defaults)) || !defaults.answered)
        return std::nullopt;
    const QString name = input ? defaults.source : defaults.sink;
    // An empty name means the server has no default, which callers see as no value.
    return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
}

// Two requests: the server names its default, then that name is looked up for its index. A default
// source that is a sink's monitor is skipped by onSource, so it yields no value.
std::optional<quint32> PulseServer::defaultDevice(bool input)
{
    const std::optional<QString> name = defaultName(input);
    if (!name)
        return std::nullopt;
    Listing listing;
    const QByteArray key = name->toUtf8();
    pa_operation* operation = input ? pa_context_get_source_info_by_name(context_, key.constData(), onSource, &listing)
                                    : pa_context_get_sink_info_by_name(context_, key.constData(), onSink, &listing);
    if (!finish(operation) || !listing.found)
        return std::nullopt;
    return listing.devices.first().id;
}

bool PulseServer::setDefault(bool input, quint32 id)
{
    if (!connect())
        return false;
    // The server sets its defaults by name.
    Listing listing;
    pa_operation* operation = input ? pa_context_get_source_info_by_index(context_, id, onSource, &listing)
                                    : pa_context_get_sink_info_by_index(context_, id, onSink, &listing);
    if (!finish(operation) || !listing.found)
        return false;
    bool succeeded = false;
    const QByteArray name = listing.name.toUtf8();
    operation = input ? pa_context_set_default_source(context_, name.constData(), onSuccess, &succeeded)
                      : pa_context_set_default_sink(context_, name.constData(), onSuccess, &succeeded);
    return finish(operation) && succeeded;
}

// Reads the default output's level in percent and, given a change, sets it first. The change is a
// fraction of full volume, so 0.1 is ten percentage points.
std::optional<int> PulseServer::level(std::optional<float> change)
{
    const std::optional<QString> sink = defaultName(false);
    if (!sink)
        return std::nullopt;
    Listing listing;
    const QByteArray name = sink->toUtf8();
    if (!finish(pa_context_get_sink_info_by_name(context_, name.constData(), onSink, &listing)) || !listing.found)
        return std::nullopt;
    pa_cvolume volume = listing.volume;
    if (!pa_cvolume_valid(&volume))
        return std::nullopt;
    // The loudest channel is the level; a change keeps the balance between channels.
    double value = double(pa_cvolume_max(&volume)) / PA_VOLUME_NORM;
    if (!std::isfinite(value))
        return std::nullopt;
    if (change) {
        // The sound server allows more than 100 %: a step up stops at 100 % and
        // never brings a level above it down; a step down goes down from where it is.
        const double step = double(*change);
        // With a step of 0.1, 0.95 becomes 1.0 and 1.2 stays 1.2; with -0.1, 1.2 becomes 1.1 and
        // 0.05 becomes 0.
        if (step > 0)
            value = value >= 1.0 ? value : std::min(value + step, 1.0);
        else
            value = std::max(value + step, 0.0);
        const auto target = pa_volume_t(std::lround(value * PA_VOLUME_NORM));
        // At zero there is no ratio between channels left to keep, so all get the target.
        // Otherwise scaling brings the loudest to the target: channels at 100 % and 50 % with a
        // target of 50 % become 50 % and 25 %.
        if (pa_cvolume_max(&volume) == PA_VOLUME_MUTED)
            pa_cvolume_set(&volume, volume.channels, target);
        else
            pa_cvolume_scale(&volume, target);
        bool succeeded = false;
        if (!finish(pa_context_set_sink_volume_by_name(context_, name.constData(), &volume, onSuccess, &succeeded))
            || !succeeded)
            return std::nullopt;
    }
    // The computed level is returned without asking the server again.
    return int(std::lround(value * 100));
}

extern "C" Q_DECL_EXPORT AudioDevices* delvaneSoundServer()
{
    // The caller owns the object; no connection is opened until its first call.
    return new PulseServer;
}
