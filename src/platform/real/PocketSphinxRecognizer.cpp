#include "platform/real/PocketSphinxRecognizer.h"

#include "base/Failure.h"

#include <QFileInfo>

#include <mutex>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

namespace {

// The locales there are models for, and their files below the models folder.
struct Known {
    const char* locale;
    const char* acoustic;
    const char* language;
    const char* dictionary;
};
constexpr Known known[] = {
    { "en-US", "en-us/en-us", "en-us/en-us.lm.bin", "en-us/cmudict-en-us.dict" },
};

class Transcriber : public SpeechTranscriber {
public:
    explicit Transcriber(ps_decoder_t* decoder)
        : decoder_(decoder)
    {
        ps_start_utt(decoder_);
    }
    ~Transcriber() override { ps_free(decoder_); }

    QList<SpeechResult> feed(const AudioBuffer& buffer) override
    {
        QList<SpeechResult> results;
        if (buffer.format.sample != AudioFormat::Sample::int16 || buffer.format.channels != 1)
            return results;
        const auto* samples = reinterpret_cast<const int16*>(buffer.data.constData());
        const auto count = size_t(std::min<qint64>(buffer.frames, buffer.data.size() / 2));
        ps_process_raw(decoder_, samples, count, FALSE, FALSE);
        const bool speech = ps_get_in_speech(decoder_);
        if (speech && !speaking_) {
            speaking_ = true;
        } else if (!speech && speaking_) {
            // A pause: the utterance settles.
            speaking_ = false;
            ps_end_utt(decoder_);
            settle(results);
            ps_start_utt(decoder_);
            return results;
        }
        if (speaking_) {
            const QString words = hypothesis();
            if (words != partial_) {
                partial_ = words;
                if (!words.isEmpty())
                    results.append({ separated(words), false });
            }
        }
        return results;
    }

    QList<SpeechResult> finish() override
    {
        QList<SpeechResult> results;
        ps_end_utt(decoder_);
        settle(results);
        return results;
    }

private:
    QString hypothesis()
    {
        int32 score = 0;
        const char* text = ps_get_hyp(decoder_, &score);
        return text ? QString::fromUtf8(text).simplified() : QString();
    }

    // A result's text after earlier final text begins with a blank.
    QString separated(const QString& words) const { return spoken_ ? u' ' + words : words; }

    void settle(QList<SpeechResult>& results)
    {
        const QString words = hypothesis();
        partial_.clear();
        if (words.isEmpty())
            return;
        results.append({ separated(words), true });
        spoken_ = true;
    }

    ps_decoder_t* decoder_;
    bool speaking_ = false;
    bool spoken_ = false;
    QString partial_;
};

} // namespace

PocketSphinxRecognizer::PocketSphinxRecognizer(QString models)
    : models_(std::move(models))
{
}

std::optional<PocketSphinxRecognizer::Model> PocketSphinxRecognizer::model(const QString& locale) const
{
    for (const Known& entry : known)
        if (locale == QLatin1String(entry.locale))
            return Model { locale, models_ + u'/' + QLatin1String(entry.acoustic),
                models_ + u'/' + QLatin1String(entry.language), models_ + u'/' + QLatin1String(entry.dictionary) };
    return std::nullopt;
}

std::optional<QString> PocketSphinxRecognizer::supportedLocale(const QString& identifier)
{
    // "en_US", "en-US" and "en" are the same language; a region must match.
    QString wanted = identifier.trimmed();
    wanted.replace(u'_', u'-');
    const QString language = wanted.section(u'-', 0, 0);
    const QString region = wanted.section(u'-', 1, 1);
    for (const Known& entry : known) {
        const QString locale = QLatin1String(entry.locale);
        if (locale.section(u'-', 0, 0).compare(language, Qt::CaseInsensitive) != 0)
            continue;
        if (region.isEmpty() || locale.section(u'-', 1, 1).compare(region, Qt::CaseInsensitive) == 0)
            return locale;
    }
    return std::nullopt;
}

bool PocketSphinxRecognizer::installed(const QString& locale)
{
    const std::optional<Model> files = model(locale);
    return files && QFileInfo(files->acoustic + QStringLiteral("/mdef")).isFile() && QFileInfo(files->language).isFile()
        && QFileInfo(files->dictionary).isFile();
}

std::optional<AudioFormat> PocketSphinxRecognizer::format(const QString& locale)
{
    if (!model(locale))
        return std::nullopt;
    return AudioFormat { 16000, 1, AudioFormat::Sample::int16, false };
}

std::unique_ptr<SpeechTranscriber> PocketSphinxRecognizer::transcriber(const QString& locale)
{
    static std::once_flag quiet;
    // The library writes its log to standard error unless told otherwise.
    std::call_once(quiet, [] { err_set_logfp(nullptr); });
    const std::optional<Model> files = model(locale);
    if (!files || !installed(locale))
        throw Failure(QStringLiteral("Bitte unter /voice das Sprachmodell laden."));
    const QByteArray acoustic = files->acoustic.toLocal8Bit();
    const QByteArray language = files->language.toLocal8Bit();
    const QByteArray dictionary = files->dictionary.toLocal8Bit();
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic.constData(), "-lm", language.constData(),
        "-dict", dictionary.constData(), "-samprate", "16000", "-logfn", "/dev/null", nullptr);
    if (!config)
        throw Failure(QStringLiteral("Bitte unter /voice das Sprachmodell laden."));
    ps_decoder_t* decoder = ps_init(config);
    cmd_ln_free_r(config);
    if (!decoder)
        throw Failure(QStringLiteral("Bitte unter /voice das Sprachmodell laden."));
    return std::make_unique<Transcriber>(decoder);
}
