// The module "delvane-audio": Qt Multimedia and Qt, nothing else of ours.
#include "platform/real/QtAudioCapture.h"

#include <QAudioSource>
#include <QMediaDevices>
#include <QThread>

#include <atomic>

namespace {

// The blocks handed on, in frames.
constexpr qint64 blockFrames = 2048;

// Names the sample type receivers will see, which for 8-bit input differs from the device's. No
// value means the capture cannot deliver that format.
std::optional<AudioFormat::Sample> sampleOf(QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::Int16:
        return AudioFormat::Sample::int16;
    case QAudioFormat::Int32:
        return AudioFormat::Sample::int32;
    case QAudioFormat::Float:
        return AudioFormat::Sample::float32;
    case QAudioFormat::UInt8: // widened to 16 bits as it is read
        return AudioFormat::Sample::int16;
    default:
        return std::nullopt;
    }
}

// What the device is asked for: 32-bit floats at its own rate and channels, else
// its own format.
QAudioFormat requested(const QAudioDevice& device)
{
    const QAudioFormat preferred = device.preferredFormat();
    QAudioFormat floats = preferred;
    floats.setSampleFormat(QAudioFormat::Float);
    // A device may report no usable rate or channel count; then its preferred format is returned
    // unchanged and the caller has to cope with it.
    if (floats.sampleRate() > 0 && floats.channelCount() > 0 && device.isFormatSupported(floats))
        return floats;
    return preferred;
}

// Reads the source on the capture thread and cuts what arrives into blocks.
class Reader : public QObject {
public:
    Reader(std::function<void(const AudioBuffer&)> receive, std::shared_ptr<std::atomic<bool>> running,
        std::function<void()> stopped)
        : receive_(std::move(receive))
        , running_(std::move(running))
        , stopped_(std::move(stopped))
    {
    }

    // Capture thread. Empty: started; otherwise why not.
    QString open(const QAudioDevice& device, const QAudioFormat& format)
    {
        format_ = format;
        const std::optional<AudioFormat::Sample> sample = sampleOf(format.sampleFormat());
        if (!sample)
            return QStringLiteral("Das Mikrofon liefert ein ungültiges Audioformat.");
        // Describes the blocks as handed on: 8-bit input is already labelled int16 here, matching
        // the widening in read().
        block_.format = AudioFormat { double(format.sampleRate()), format.channelCount(), *sample, true };
        source_ = std::make_unique<QAudioSource>(device, format);
        // About a tenth of a second in the sound server's buffer: short enough for
        // live text, long enough not to run dry on a busy machine.
        source_->setBufferSize(format.bytesForDuration(100000));
        // The returned device belongs to source_ and becomes invalid with it, which is why close()
        // clears io_.
        io_ = source_->start();
        if (!io_ || source_->error() != QAudio::NoError)
            return QStringLiteral("Die Toneingabe konnte nicht gestartet werden.");
        QObject::connect(io_, &QIODevice::readyRead, this, [this] { read(); });
        QObject::connect(source_.get(), &QAudioSource::stateChanged, this, [this](QAudio::State state) {
            // Only a stop caused by an error is reported. The flag is cleared first, so running()
            // is already false when the callback looks.
            if (state == QAudio::StoppedState && source_ && source_->error() != QAudio::NoError) {
                running_->store(false);
                stopped_();
            }
        });
        running_->store(true);
        return {};
    }

    // Capture thread.
    void close()
    {
        running_->store(false);
        if (source_) {
            // Disconnected before stop(), so a deliberate stop is not reported as a failure and no
            // read starts during the teardown.
            QObject::disconnect(source_.get(), nullptr, this, nullptr);
            if (io_)
                QObject::disconnect(io_, nullptr, this, nullptr);
            source_->stop();
            source_.reset();
        }
        io_ = nullptr;
    }

private:
    void read()
    {
        if (!io_)
            return;
        const QByteArray bytes = io_->readAll();
        if (bytes.isEmpty())
            return;
        if (format_.sampleFormat() == QAudioFormat::UInt8) {
            // Unsigned bytes around 128 become signed 16-bit samples.
            QByteArray wide(bytes.size() * 2, Qt::Uninitialized);
            auto* out = reinterpret_cast<qint16*>(wide.data());
            // Byte 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
            for (qsizetype i = 0; i < bytes.size(); ++i)
                out[i] = qint16((int(quint8(bytes[i])) - 128) << 8);
            pending_ += wide;
        } else {
            pending_ += bytes;
        }
        // For 16-bit stereo a frame is 4 bytes and a block 8192.
        const qsizetype frameBytes = qsizetype(block_.format.channels) * block_.format.bytesPerSample();
        const qsizetype blockBytes = frameBytes * blockFrames;
        qsizetype used = 0;
        // Cuts off whole blocks only; the rest waits for the next read. With 8192-byte blocks,
        // 20000 pending bytes give two blocks and leave 3616. `used` lets the handed-on bytes be
        // removed once at the end instead of after every block.
        while (pending_.size() - used >= blockBytes) {
            block_.frames = blockFrames;
            block_.data = pending_.mid(used, blockBytes);
            used += blockBytes;
            // Runs directly on the capture thread, so a slow receiver delays the next read.
            receive_(block_);
        }
        pending_.remove(0, used);
    }

    std::function<void(const AudioBuffer&)> receive_;
    std::shared_ptr<std::atomic<bool>> running_;
    std::function<void()> stopped_;
    QAudioFormat format_;
    std::unique_ptr<QAudioSource> source_;
    QIODevice* io_ = nullptr;
    QByteArray pending_;
    AudioBuffer block_;
};

// The capture runs on a thread of its own; the device list is watched on the
// thread that started it.
class Capture : public QtAudioCapture {
public:
    ~Capture() override { stop(); }

    std::optional<AudioFormat> format() override
    {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            return std::nullopt;
        const QAudioFormat format = requested(device);
        const std::optional<AudioFormat::Sample> sample = sampleOf(format.sampleFormat());
        // An unusable sample format gives zero rate and channels, which keeps it apart from having
        // no device at all.
        if (!sample)
            return AudioFormat { 0, 0, AudioFormat::Sample::int16, true };
        return AudioFormat { double(format.sampleRate()), format.channelCount(), *sample, true };
    }

    bool running() const override { return running_->load(); }

    // Must not be called from `receive` or directly from `changed` on the capture thread, and
    // neither may stop(): both wait for that thread and would block forever.
    QString start(std::function<void(const AudioBuffer&)> receive, std::function<void()> changed) override
    {
        stop();
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull())
            return QStringLiteral("Kein aktives Mikrofon. Bitte die Toneingabe in macOS prüfen.");
        devices_ = std::make_unique<QMediaDevices>();
        // With the watcher itself as context, the connection ends when stop() deletes it.
        QObject::connect(devices_.get(), &QMediaDevices::audioInputsChanged, devices_.get(), changed);

        thread_ = std::make_unique<QThread>();
        thread_->setObjectName(QStringLiteral("local.delvane.audio"));
        thread_->start();
        reader_ = new Reader(std::move(receive), running_, changed);
        // Moved before open() runs, so the audio source is created on the capture thread and its
        // signals are handled there.
        reader_->moveToThread(thread_.get());
        QString problem;
        // Blocks until open() has finished, which makes it valid to write `problem` on this stack.
        // After a failure the thread and the device watch stay until stop().
        QMetaObject::invokeMethod(
            reader_, [this, device, &problem] { problem = reader_->open(device, requested(device)); },
            Qt::BlockingQueuedConnection);
        return problem;
    }

    void stop() override
    {
        // The watcher goes first, so no device change is reported during the stop.
        devices_.reset();
        if (thread_) {
            Reader* reader = reader_;
            // The reader and its audio source are closed and deleted on the thread they live on,
            // while its event loop still runs. Once this returns, no further block is handed on;
            // only then may the thread quit.
            QMetaObject::invokeMethod(
                reader,
                [reader] {
                    reader->close();
                    delete reader;
                },
                Qt::BlockingQueuedConnection);
            reader_ = nullptr;
            thread_->quit();
            thread_->wait();
            thread_.reset();
        }
        running_->store(false);
    }

private:
    std::unique_ptr<QMediaDevices> devices_;
    std::unique_ptr<QThread> thread_;
    Reader* reader_ = nullptr; // lives on thread_
    // Shared with the reader, which sets it on the capture thread while running() reads it from
    // others.
    std::shared_ptr<std::atomic<bool>> running_ = std::make_shared<std::atomic<bool>>(false);
};

} // namespace

extern "C" Q_DECL_EXPORT QtAudioCapture* delvaneQtAudioCapture()
{
    return new Capture;
}
