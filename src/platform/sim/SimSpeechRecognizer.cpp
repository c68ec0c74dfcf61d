#include "platform/sim/SimSpeechRecognizer.h"

#include "base/Failure.h"

namespace {
// "de_DE", "de-DE" and "de" to the supported "de-DE".
std::optional<QString> matching(const QStringList& supported, const QString& identifier)
{
    QString wanted = identifier;
    wanted.replace(u'_', u'-');
    for (const QString& locale : supported)
        if (locale.compare(wanted, Qt::CaseInsensitive) == 0
            || (!wanted.contains(u'-') && locale.section(u'-', 0, 0).compare(wanted, Qt::CaseInsensitive) == 0))
            return locale;
    return std::nullopt;
}
} // namespace

class SimSpeechRecognizer::Transcriber : public SpeechTranscriber {
public:
    explicit Transcriber(SimSpeechRecognizer& owner)
        : owner_(owner)
    {
        std::lock_guard lock(owner_.mutex_);
        perBuffer_ = owner_.perBuffer_;
        atFinish_ = owner_.atFinish_;
    }
    QList<SpeechResult> feed(const AudioBuffer&) override
    {
        std::unique_lock lock(owner_.mutex_);
        owner_.released_.wait(lock, [this] { return !owner_.held_; });
        ++owner_.fed_;
        return perBuffer_.isEmpty() ? QList<SpeechResult>() : perBuffer_.takeFirst();
    }
    QList<SpeechResult> finish() override { return atFinish_; }

private:
    SimSpeechRecognizer& owner_;
    QList<QList<SpeechResult>> perBuffer_;
    QList<SpeechResult> atFinish_;
};

bool SimSpeechRecognizer::available()
{
    std::lock_guard lock(mutex_);
    return available_;
}

std::optional<QString> SimSpeechRecognizer::supportedLocale(const QString& identifier)
{
    std::lock_guard lock(mutex_);
    return matching(supported_, identifier);
}

void SimSpeechRecognizer::install(const QString& locale)
{
    std::lock_guard lock(mutex_);
    if (!installFailure_.isEmpty())
        throw Failure(installFailure_);
    if (!installed_.contains(locale))
        installed_.append(locale);
}

bool SimSpeechRecognizer::installed(const QString& locale)
{
    std::lock_guard lock(mutex_);
    return installed_.contains(locale);
}

std::optional<AudioFormat> SimSpeechRecognizer::format(const QString&)
{
    return AudioFormat { 16000, 1, AudioFormat::Sample::int16, false };
}

std::unique_ptr<SpeechTranscriber> SimSpeechRecognizer::transcriber(const QString&)
{
    return std::make_unique<Transcriber>(*this);
}

void SimSpeechRecognizer::setAvailable(bool available)
{
    std::lock_guard lock(mutex_);
    available_ = available;
}

void SimSpeechRecognizer::setLocales(const QStringList& supported, const QStringList& installed)
{
    std::lock_guard lock(mutex_);
    supported_ = supported;
    installed_ = installed;
}

void SimSpeechRecognizer::setInstallFailure(const QString& message)
{
    std::lock_guard lock(mutex_);
    installFailure_ = message;
}

void SimSpeechRecognizer::script(const QList<QList<SpeechResult>>& perBuffer, const QList<SpeechResult>& atFinish)
{
    std::lock_guard lock(mutex_);
    perBuffer_ = perBuffer;
    atFinish_ = atFinish;
}

void SimSpeechRecognizer::hold(bool held)
{
    {
        std::lock_guard lock(mutex_);
        held_ = held;
    }
    released_.notify_all();
}

int SimSpeechRecognizer::fed() const
{
    std::lock_guard lock(mutex_);
    return fed_;
}
