// The module "delvane-speech": PocketSphinx and Qt, nothing else of ours.
#include "platform/real/SphinxTranscriber.h"

#include <mutex>

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

namespace {

// Speech is cut into utterances where the speaker pauses: each becomes a final
// result, the words of the current one are the partial result.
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

extern "C" Q_DECL_EXPORT SpeechTranscriber* delvaneSphinxTranscriber(
    const char* acoustic, const char* language, const char* dictionary)
{
    static std::once_flag quiet;
    // The library writes its log to standard error unless told otherwise.
    std::call_once(quiet, [] { err_set_logfp(nullptr); });
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acoustic, "-lm", language, "-dict", dictionary,
        "-samprate", "16000", "-logfn", "/dev/null", nullptr);
    if (!config)
        return nullptr;
    ps_decoder_t* decoder = ps_init(config);
    cmd_ln_free_r(config);
    if (!decoder)
        return nullptr;
    return new Transcriber(decoder);
}
