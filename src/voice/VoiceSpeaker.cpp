/*
 * Reads text aloud through an espeak-ng child process, one text at a time. speak() stops the
 * current child before start() launches the next, and process_ holds whichever child is current.
 * When a child ends by itself, its finished handler clears process_ and either retries with the
 * default voice or emits changed().
 */
#include "voice/VoiceSpeaker.h"

#include <QStandardPaths>
#include <QTextBoundaryFinder>

VoiceSpeaker::VoiceSpeaker() = default;

VoiceSpeaker::~VoiceSpeaker()
{
    stop();
}

QString VoiceSpeaker::head(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    // Counts grapheme clusters, not UTF-16 units: for "e" plus a combining accent plus "x", a
    // count of 1 keeps two units. A text with fewer clusters comes back whole.
    while (taken < count) {
        if (finder.toNextBoundary() < 0)
            return text;
        ++taken;
    }
    return text.left(finder.position());
}

bool VoiceSpeaker::speaking() const
{
    return process_ && process_->state() != QProcess::NotRunning;
}

void VoiceSpeaker::speak(const QString& text, const QString& language)
{
    stop();
    start(text, language);
}

void VoiceSpeaker::start(const QString& text, const QString& language)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("espeak-ng"));
    if (program.isEmpty())
        return;
    stopping_ = false;
    process_ = std::make_unique<QProcess>();
    QProcess* process = process_.get();
    process->setProgram(program);
    // The text only ever travels on standard input, never as an argument.
    QStringList arguments;
    if (!language.isEmpty())
        arguments << QStringLiteral("-v") << language;
    arguments << QStringLiteral("--stdin");
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this, [this, process, text, language](int status, QProcess::ExitStatus how) {
        if (process_.get() != process)
            return;
        // A normal exit with a non-zero status is taken as a missing voice. The retry passes an
        // empty language, so it can't trigger another one.
        const bool unknownVoice = !stopping_ && how == QProcess::NormalExit && status != 0 && !language.isEmpty();
        // The handler runs inside this process's own signal, so deletion has to wait for the event
        // loop.
        process_.release()->deleteLater();
        if (unknownVoice) {
            start(text, QString()); // the synthesizer's default voice
            return;
        }
        Q_EMIT changed();
    });
    process->start();
    process->write(text.toUtf8());
    process->closeWriteChannel();
    Q_EMIT changed();
}

void VoiceSpeaker::stop()
{
    if (!process_)
        return;
    stopping_ = true;
    std::unique_ptr<QProcess> process = std::move(process_);
    // Cut off before the kill, so that the finished handler doesn't run for a child stopped on
    // purpose.
    process->disconnect(this);
    process->kill();
    process->waitForFinished(1000);
    Q_EMIT changed();
}
