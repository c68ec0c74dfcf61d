#pragma once

#include <QObject>
#include <QProcess>
#include <QString>

#include <memory>

// Read-aloud through the speech synthesizer espeak-ng: one text at a time, the
// text on its standard input, stopped at once on request. Main thread.
class VoiceSpeaker : public QObject {
    Q_OBJECT
public:
    VoiceSpeaker();
    ~VoiceSpeaker() override;

    // Speaks the text with the voice of the language ("de-DE", "en-US"), or the
    // synthesizer's default voice when it has none for it.
    void speak(const QString& text, const QString& language);
    // Stops speaking at once; nothing when silent.
    void stop();
    bool speaking() const;

    // The first `count` user-perceived characters of the text.
    static QString head(const QString& text, int count);

Q_SIGNALS:
    // Speaking began or ended.
    void changed();

private:
    void start(const QString& text, const QString& language);

    std::unique_ptr<QProcess> process_;
    bool stopping_ = false;
};
