#pragma once

#include "platform/AudioInput.h"
#include "platform/SpeechRecognizer.h"
#include "voice/VoiceError.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// What a recognition came to: the final text, or why it ended without one.
struct VoiceRecognition {
    std::optional<QString> text;
    QString failure;
    // Ended by cancel(); `failure` is empty then.
    bool cancelled = false;
};

// The on-device recognition of one dictation: the language's model, the audio
// format it wants, a bounded input of audio buffers, the growing text while the
// user speaks and the final text once the input ended.
class VoiceSpeech : public std::enable_shared_from_this<VoiceSpeech> {
public:
    // At most this many buffers wait for the recogniser; one more ends the input.
    static constexpr size_t backlog = 100;

    // Makes a recognition for the language ("de_DE", "en_US"), installing its model
    // first when `install` is set and the device can. Blocks while the model
    // loads; throws VoiceError, or the installation's own failure.
    static std::shared_ptr<VoiceSpeech> create(const QString& language, bool install);
    // The same in the background; `done` gets the recognition or the failure's
    // text on the main thread, while `context` lives.
    static void make(const QString& language, bool install, QObject* context,
        std::function<void(std::shared_ptr<VoiceSpeech>, const QString& failure)> done);

    ~VoiceSpeech();

    const AudioFormat& format() const { return format_; }
    // Offers a buffer (in `format()`) to the input; never blocks. With `backlog`
    // buffers waiting it is dropped and the input ends with "Audio konnte nicht
    // rechtzeitig verarbeitet werden.". Any thread.
    void push(const AudioBuffer& buffer);
    // Ends the input: normally (the recording is over) or with an error, which
    // recognition then ends with. Only the first end counts. Any thread.
    void endInput();
    void endInput(const VoiceError& error);

    // Recognises the input until it ends: `update` gets the text so far after
    // every result (final text directly followed by the partial text), on the
    // recognition thread; `done` the outcome on the main thread. Once.
    void run(std::function<void(const QString&)> update, std::function<void(const VoiceRecognition&)> done);
    // Ends the input as cancelled and stops recognising; does not wait.
    void cancel();

private:
    VoiceSpeech(std::unique_ptr<SpeechTranscriber> transcriber, AudioFormat format);
    void recognise(
        const std::function<void(const QString&)>& update, const std::function<void(const VoiceRecognition&)>& done);
    void end(std::optional<QString> failure, bool cancelled);

    std::unique_ptr<SpeechTranscriber> transcriber_;
    AudioFormat format_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<AudioBuffer> waiting_;
    bool ended_ = false;
    std::optional<QString> failure_;
    bool cancelled_ = false;
    bool running_ = false;
};
