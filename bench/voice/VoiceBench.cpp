// What dictation costs the user at the end of a recording: the clean-up of a
// dictation of 1,000 words (it runs on every live partial text too, on the main
// thread), and the recogniser's real-time factor on ten seconds of speech.
// Each figure is printed with its median and maximum, its target and a verdict;
// the exit status is 1 when a target is missed.
//
//   bench_voice [--runs N]
#include "base/Subprocess.h"
#include "platform/real/PocketSphinxRecognizer.h"
#include "voice/VoiceMicrophone.h"
#include "voice/VoiceProcessing.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

struct Figure {
    const char* name;
    std::vector<double> values;
    double target;
    const char* unit;
};

bool report(const Figure& figure)
{
    const double mid = median(figure.values);
    const double most = figure.values.empty() ? 0 : *std::max_element(figure.values.begin(), figure.values.end());
    const bool met = !figure.values.empty() && mid < figure.target;
    std::printf("%-34s median %9.3f %s   max %9.3f %s   target < %g %s   %s\n", figure.name, mid, figure.unit, most,
        figure.unit, figure.target, figure.unit, met ? "OK" : "MISSED");
    return met;
}

// A long dictation as the recogniser writes it: ordinary sentences with fillers,
// stutters and spoken punctuation here and there, one link, one e-mail address
// and one quotation.
QString dictation(int words)
{
    const QStringList pieces = QStringLiteral(
        "ähm ich ich möchte heute die Termine für morgen durchgehen Doppelpunkt zuerst das Treffen mit dem Team um "
        "zehn Uhr dann , äh , das Gespräch mit der Kundin über den neuen Vertrag und am Nachmittag die Planung für "
        "das nächste Quartal neuer Absatz bitte bitte schick mir vorher noch die Unterlagen zur Abstimmung und sag "
        "mir ob die Zahlen vom letzten Monat schon da sind Fragezeichen wir müssen die Präsentation noch einmal "
        "überarbeiten weil die Grafiken nicht mehr stimmen und öhm die Zusammenfassung zu lang ist neue Zeile ich "
        "glaube wir sollten das Thema Budget an den Anfang stellen damit genug Zeit für die Fragen bleibt")
                                   .split(u' ');
    QStringList text;
    for (int i = 0; i < words; ++i) {
        text.append(pieces[i % pieces.size()]);
        if (i == words / 3)
            text.append(QStringLiteral("https://beispiel.de/planung/quartal"));
        if (i == words / 2)
            text.append(QStringLiteral("anna.berg@beispiel.de"));
        if (i == 2 * words / 3)
            text.append(QStringLiteral("„ähm das bleibt so“"));
    }
    return text.join(u' ');
}

Figure cleanup(int runs)
{
    const VoiceWords words { { QStringLiteral("quarren"), QStringLiteral("Quarn") },
        { QStringLiteral("del vane"), QStringLiteral("Delvane") } };
    const QString text = dictation(1000);
    const VoiceProcessing clean(VoiceProcessing::clean);
    clean.process(text, QStringLiteral("de_DE"), words); // the rules are built once, on first use
    Figure figure { "clean-up of 1,000 words", {}, 2.0, "ms" };
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const QString result = clean.process(text, QStringLiteral("de_DE"), words);
        const auto end = std::chrono::steady_clock::now();
        if (result.isEmpty())
            std::printf("clean-up gave nothing\n");
        figure.values.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    return figure;
}

// About ten seconds of English that espeak-ng speaks, as 16-bit samples at its
// own rate; empty when it cannot.
AudioBuffer speech()
{
    AudioBuffer audio;
    QTemporaryDir folder;
    const QString file = folder.path() + QStringLiteral("/speech.wav");
    SubprocessOptions options;
    options.program = QStringLiteral("/usr/bin/espeak-ng");
    options.arguments = { "-v", "en-us+klatt", "-s", "140", "-w", file,
        "we are going to the store to buy some food and then we are going to the movies tonight "
        "do you want to go to the movies with us or would you rather stay at home and read a book" };
    if (!Subprocess::run(options).succeeded())
        return audio;
    QFile wav(file);
    if (!wav.open(QIODevice::ReadOnly))
        return audio;
    const QByteArray bytes = wav.readAll();
    for (qsizetype at = 12; at + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(at, 4);
        const auto size = qsizetype(qFromLittleEndian<quint32>(bytes.constData() + at + 4));
        if (id == "fmt ") {
            audio.format.sampleRate = qFromLittleEndian<quint32>(bytes.constData() + at + 12);
            audio.format.channels = qFromLittleEndian<quint16>(bytes.constData() + at + 10);
        } else if (id == "data") {
            audio.data = bytes.mid(at + 8, size);
        }
        at += 8 + size;
    }
    audio.format.sample = AudioFormat::Sample::int16;
    audio.frames = audio.format.channels > 0 ? audio.data.size() / (2 * audio.format.channels) : 0;
    return audio;
}

// The time PocketSphinx takes per second of audio, conversion included, fed in
// blocks of 2048 frames as capture delivers them.
Figure realTime(int runs)
{
    Figure figure { "recognition, real-time factor", {}, 0.5, "  " };
    const AudioBuffer audio = speech();
    if (audio.frames == 0) {
        std::printf("espeak-ng gave no speech\n");
        return figure;
    }
    PocketSphinxRecognizer recognizer;
    const std::optional<AudioFormat> format = recognizer.format(QStringLiteral("en-US"));
    const double seconds = double(audio.frames) / audio.format.sampleRate;
    for (int i = 0; i < std::max(1, runs / 10); ++i) {
        const auto transcriber = recognizer.transcriber(QStringLiteral("en-US"));
        VoiceConverter converter(audio.format, *format);
        const qint64 frameBytes = 2 * audio.format.channels;
        const auto start = std::chrono::steady_clock::now();
        for (qint64 at = 0; at < audio.frames; at += 2048) {
            AudioBuffer block;
            block.format = audio.format;
            block.frames = std::min<qint64>(2048, audio.frames - at);
            block.data = audio.data.mid(qsizetype(at * frameBytes), qsizetype(block.frames * frameBytes));
            transcriber->feed(converter.convert(block));
        }
        transcriber->finish();
        const auto end = std::chrono::steady_clock::now();
        figure.values.push_back(std::chrono::duration<double>(end - start).count() / seconds);
    }
    std::printf("(%.1f s of speech)\n", seconds);
    return figure;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    int runs = 50;
    const QStringList arguments = application.arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--runs")); at >= 0 && at + 1 < arguments.size())
        runs = std::max(1, arguments[at + 1].toInt());
    bool met = report(cleanup(runs));
    met = report(realTime(runs)) && met;
    return met ? 0 : 1;
}
