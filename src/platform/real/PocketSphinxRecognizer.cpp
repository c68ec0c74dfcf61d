/*
 * Maps a requested language to a model in a fixed table, checks that the model's files are on disk
 * and hands their paths to the speech module, which builds the decoder. Callers turn an identifier
 * into a table locale with supportedLocale first, because the other calls compare that string
 * exactly. The module is looked up only when a transcriber is made, so the queries before it work
 * without the module.
 */
#include "platform/real/PocketSphinxRecognizer.h"

#include "base/Failure.h"
#include "base/Modules.h"
#include "platform/real/SphinxTranscriber.h"

#include <QFileInfo>

namespace {

// The locales there are models for, and their files below the models folder.
struct Known {
    const char* locale;
    // A folder, while the language model and the dictionary are single files.
    const char* acoustic;
    const char* language;
    const char* dictionary;
};
constexpr Known known[] = {
    { "en-US", "en-us/en-us", "en-us/en-us.lm.bin", "en-us/cmudict-en-us.dict" },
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
    // "en_GB" gives the region "GB" and finds no entry; "en" gives an empty region, which accepts
    // the first entry of that language.
    const QString region = wanted.section(u'-', 1, 1);
    for (const Known& entry : known) {
        const QString locale = QLatin1String(entry.locale);
        if (locale.section(u'-', 0, 0).compare(language, Qt::CaseInsensitive) != 0)
            continue;
        // Returns the table's spelling, so "EN_us" comes back as "en-US" and passes the exact
        // comparison in model().
        if (region.isEmpty() || locale.section(u'-', 1, 1).compare(region, Qt::CaseInsensitive) == 0)
            return locale;
    }
    return std::nullopt;
}

bool PocketSphinxRecognizer::installed(const QString& locale)
{
    const std::optional<Model> files = model(locale);
    // The acoustic model is a folder, so its mdef file is checked in its place.
    return files && QFileInfo(files->acoustic + QStringLiteral("/mdef")).isFile() && QFileInfo(files->language).isFile()
        && QFileInfo(files->dictionary).isFile();
}

std::optional<AudioFormat> PocketSphinxRecognizer::format(const QString& locale)
{
    if (!model(locale))
        return std::nullopt;
    // Must agree with the module: it sets the decoder to 16000 Hz, and its feed() drops buffers
    // that are not mono 16-bit.
    return AudioFormat { 16000, 1, AudioFormat::Sample::int16, false };
}

std::unique_ptr<SpeechTranscriber> PocketSphinxRecognizer::transcriber(const QString& locale)
{
    const std::optional<Model> files = model(locale);
    if (!files || !installed(locale))
        throw Failure(QStringLiteral("Bitte unter /voice das Sprachmodell laden."));
    SphinxTranscriberEntry* make = moduleFunction<SphinxTranscriberEntry>(speechModule, speechEntry);
    if (!make)
        throw Failure(moduleMissing(QStringLiteral("Spracherkennung"), speechModule));
    const QByteArray acoustic = files->acoustic.toLocal8Bit();
    const QByteArray language = files->language.toLocal8Bit();
    const QByteArray dictionary = files->dictionary.toLocal8Bit();
    std::unique_ptr<SpeechTranscriber> made(make(acoustic.constData(), language.constData(), dictionary.constData()));
    // The module returns null when the decoder's configuration or its start with these files
    // fails.
    if (!made)
        throw Failure(QStringLiteral("Bitte unter /voice das Sprachmodell laden."));
    return made;
}
