/*
 * Runs one dictation's speech recognition on a thread of its own. create() checks language and
 * model and builds the object; make() does the same in the background. Audio arrives through
 * push() into a bounded queue, which recognise() empties into the transcriber while it folds the
 * results into a growing text. The input's end, whether normal, failed or cancelled, is recorded
 * once by end(), and the mutex and condition variable carry both buffers and end across threads.
 * The outcome is then delivered on the main thread.
 */
#include "voice/VoiceSpeech.h"

#include "base/Queues.h"

#include <QPointer>

#include <thread>

namespace {
const QString unavailable = QStringLiteral("Diese Sprache ist lokal nicht verfügbar.");
const QString loadModel = QStringLiteral("Bitte unter /voice das Sprachmodell laden.");
} // namespace

VoiceSpeech::VoiceSpeech(std::unique_ptr<SpeechTranscriber> transcriber, AudioFormat format)
    : transcriber_(std::move(transcriber))
    , format_(format)
{
}

VoiceSpeech::~VoiceSpeech() = default;

std::shared_ptr<VoiceSpeech> VoiceSpeech::create(const QString& language, bool install)
{
    SpeechRecognizer& recognizer = speechRecognizer();
    if (!recognizer.available())
        throw VoiceError(unavailable);
    const std::optional<QString> locale = recognizer.supportedLocale(language);
    if (!locale)
        throw VoiceError(unavailable);
    if (install)
        recognizer.install(*locale);
    // Asked even after an install, so a model that still isn't there ends in the hint to load it.
    // Without `install` this is where a missing model is noticed.
    if (!recognizer.installed(*locale))
        throw VoiceError(loadModel);
    const std::optional<AudioFormat> format = recognizer.format(*locale);
    if (!format)
        throw VoiceError(loadModel);
    std::unique_ptr<SpeechTranscriber> transcriber;
    try {
        transcriber = recognizer.transcriber(*locale);
    } catch (const Failure& failure) {
        throw VoiceError(failure.message());
    }
    return std::shared_ptr<VoiceSpeech>(new VoiceSpeech(std::move(transcriber), *format));
}

void VoiceSpeech::make(const QString& language, bool install, QObject* context,
    std::function<void(std::shared_ptr<VoiceSpeech>, const QString&)> done)
{
    // `context` may be destroyed while the model loads. The guarded pointer is tested only in the
    // main-thread call, just before `done` would run.
    QPointer<QObject> owner(context);
    background([language, install, owner, done = std::move(done)] {
        std::shared_ptr<VoiceSpeech> speech;
        QString failure;
        try {
            speech = create(language, install);
        } catch (const std::exception& error) {
            failure = errorText(error);
        }
        onMain([owner, done, speech, failure] {
            if (owner)
                done(speech, failure);
        });
    });
}

void VoiceSpeech::push(const AudioBuffer& buffer)
{
    {
        std::lock_guard lock(mutex_);
        if (ended_)
            return;
        // With 100 buffers waiting, the 101st is not queued. The block ends first because end()
        // takes the same mutex, which is not recursive; calling endInput() under the lock would
        // deadlock.
        if (waiting_.size() < backlog) {
            waiting_.push_back(buffer);
            wake_.notify_all();
            return;
        }
    }
    endInput(VoiceError(QStringLiteral("Audio konnte nicht rechtzeitig verarbeitet werden.")));
}

void VoiceSpeech::endInput()
{
    end(std::nullopt, false);
}

void VoiceSpeech::endInput(const VoiceError& error)
{
    end(error.message(), false);
}

void VoiceSpeech::cancel()
{
    end(std::nullopt, true);
}

void VoiceSpeech::end(std::optional<QString> failure, bool cancelled)
{
    std::lock_guard lock(mutex_);
    // The first end wins, so a late error can't replace the outcome of an input that has already
    // ended.
    if (ended_)
        return;
    ended_ = true;
    failure_ = std::move(failure);
    cancelled_ = cancelled;
    wake_.notify_all();
}

void VoiceSpeech::run(std::function<void(const QString&)> update, std::function<void(const VoiceRecognition&)> done)
{
    {
        std::lock_guard lock(mutex_);
        // A second run() returns without starting a thread, and its `done` is never called.
        if (running_)
            return;
        running_ = true;
    }
    // The recognition thread keeps the recognition alive until it is done.
    std::thread([self = shared_from_this(), update = std::move(update), done = std::move(done)] {
        self->recognise(update, done);
    }).detach();
}

void VoiceSpeech::recognise(
    const std::function<void(const QString&)>& update, const std::function<void(const VoiceRecognition&)>& done)
{
    QString finalText;
    QString partialText;
    // Final results are appended for good, while a partial one replaces the partial before it.
    // Partial "Hal", final "Hallo", partial " We" gives the updates "Hal", "Hallo" and "Hallo We".
    auto fold = [&](const QList<SpeechResult>& results) {
        for (const SpeechResult& result : results) {
            if (result.final) {
                finalText += result.text;
                partialText.clear();
            } else {
                partialText = result.text;
            }
            if (update)
                update(finalText + partialText);
        }
    };
    // `done` is captured by value because the main-thread call can run after recognise() and its
    // reference parameters are gone.
    auto report = [done](VoiceRecognition outcome) {
        onMain([done, outcome] {
            if (done)
                done(outcome);
        });
    };

    for (;;) {
        std::unique_lock lock(mutex_);
        // The predicate also covers buffers pushed or an end recorded before this thread began to
        // wait, so no wake-up is lost.
        wake_.wait(lock, [this] { return !waiting_.empty() || ended_; });
        // A failed or cancelled input stops recognition at once; buffers still
        // waiting are dropped with it.
        if (ended_ && (failure_ || cancelled_)) {
            waiting_.clear();
            VoiceRecognition outcome;
            outcome.cancelled = cancelled_;
            outcome.failure = failure_.value_or(QString());
            lock.unlock();
            transcriber_.reset();
            report(outcome);
            return;
        }
        // Checked before the normal end is handled, so buffers queued ahead of endInput() are
        // still recognised.
        if (!waiting_.empty()) {
            const AudioBuffer buffer = std::move(waiting_.front());
            waiting_.pop_front();
            // Feeding happens without the lock; otherwise push() would have to wait for the
            // transcriber.
            lock.unlock();
            fold(transcriber_->feed(buffer));
            continue;
        }
        // The input ended normally and everything was read.
        lock.unlock();
        // finish() can still yield results, so they pass through the same folding before the text
        // is put together. A partial that never became final is kept in the outcome.
        fold(transcriber_->finish());
        transcriber_.reset();
        VoiceRecognition outcome;
        outcome.text = (finalText + partialText).trimmed();
        report(outcome);
        return;
    }
}
