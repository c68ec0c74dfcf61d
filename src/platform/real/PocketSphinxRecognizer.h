#pragma once

#include "platform/SpeechRecognizer.h"

#include <QString>

// Recognition with PocketSphinx and the models that Debian's packages install:
// the US-English model of pocketsphinx-en-us. A model is installed when its
// files are there; nothing is downloaded. Speech is cut into utterances where the
// speaker pauses: each becomes a final result, the words of the current one are
// the partial result.
class PocketSphinxRecognizer : public SpeechRecognizer {
public:
    // The folder that holds the models ("en-us/…").
    explicit PocketSphinxRecognizer(QString models = QStringLiteral("/usr/share/pocketsphinx/model"));

    bool available() override { return true; }
    std::optional<QString> supportedLocale(const QString& identifier) override;
    void install(const QString&) override { }
    bool installed(const QString& locale) override;
    std::optional<AudioFormat> format(const QString& locale) override;
    std::unique_ptr<SpeechTranscriber> transcriber(const QString& locale) override;

private:
    struct Model {
        QString locale;
        QString acoustic;
        QString language;
        QString dictionary;
    };
    std::optional<Model> model(const QString& locale) const;

    QString models_;
};
