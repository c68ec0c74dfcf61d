#pragma once

#include "platform/AudioInput.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

// One result of a recognition: the words heard since the last final result
// (partial: may still change), or words that have settled (final). Each result's
// text begins with the blank that separates it from the text before it.
struct SpeechResult {
    QString text;
    bool final = false;

    bool operator==(const SpeechResult&) const = default;
};

// One recognition of one stream of audio, used from one thread at a time.
class SpeechTranscriber {
public:
    virtual ~SpeechTranscriber() = default;
    // Feeds samples in the recogniser's format; the results they gave, in order.
    virtual QList<SpeechResult> feed(const AudioBuffer& buffer) = 0;
    // The audio ended: what was still open becomes final.
    virtual QList<SpeechResult> finish() = 0;
};

// The on-device speech recogniser with its language models.
class SpeechRecognizer {
public:
    virtual ~SpeechRecognizer() = default;
    // Whether the device can recognise speech at all.
    virtual bool available() = 0;
    // The supported locale ("en-US") equivalent to a locale identifier ("en_US",
    // "en-US", "en"); none when no model of that language and region exists.
    virtual std::optional<QString> supportedLocale(const QString& identifier) = 0;
    // Installs the locale's model where the device can; throws Failure with the
    // reason when installing failed. Does nothing when there is nothing to install.
    virtual void install(const QString& locale) = 0;
    // Whether the locale's model is installed.
    virtual bool installed(const QString& locale) = 0;
    // The audio format the recogniser wants for the locale.
    virtual std::optional<AudioFormat> format(const QString& locale) = 0;
    // A new recognition; throws Failure when the model cannot be loaded.
    virtual std::unique_ptr<SpeechTranscriber> transcriber(const QString& locale) = 0;
};

SpeechRecognizer& speechRecognizer();
// Serves `backend` until the next reset. The sim backend is in
// platform/sim/SimSpeechRecognizer.h.
void installSpeechRecognizer(std::unique_ptr<SpeechRecognizer> backend);
