#pragma once

#include "platform/SpeechRecognizer.h"

#include <QStringList>

#include <condition_variable>
#include <mutex>

// The recogniser of tests: the locales it supports and has installed, and the
// results its recognitions give, scripted by the test. Thread-safe.
class SimSpeechRecognizer : public SpeechRecognizer {
public:
    bool available() override;
    std::optional<QString> supportedLocale(const QString& identifier) override;
    void install(const QString& locale) override;
    bool installed(const QString& locale) override;
    std::optional<AudioFormat> format(const QString& locale) override;
    std::unique_ptr<SpeechTranscriber> transcriber(const QString& locale) override;

    void setAvailable(bool available);
    // Supported locales, as "en-US"; all of them installed unless said otherwise.
    void setLocales(const QStringList& supported, const QStringList& installed);
    // install() makes the locale installed, or fails with this text.
    void setInstallFailure(const QString& message);
    // The results of the next recognitions: the n-th fed buffer gives the n-th
    // list (nothing once they run out), finish() the last one.
    void script(const QList<QList<SpeechResult>>& perBuffer, const QList<SpeechResult>& atFinish);
    // While held, feeding a buffer waits until it is let go (the recogniser is busy).
    void hold(bool held);
    // How many buffers recognitions were fed.
    int fed() const;

private:
    class Transcriber;

    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool available_ = true;
    QStringList supported_ { QStringLiteral("en-US"), QStringLiteral("de-DE") };
    QStringList installed_ { QStringLiteral("en-US"), QStringLiteral("de-DE") };
    QString installFailure_;
    QList<QList<SpeechResult>> perBuffer_;
    QList<SpeechResult> atFinish_;
    bool held_ = false;
    int fed_ = 0;
};

// The sim serving now; where another backend serves, a fresh sim takes its place
// until the next reset.
SimSpeechRecognizer& simSpeechRecognizer();
