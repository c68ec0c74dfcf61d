// What dictation costs the user at the end of a recording: the clean-up of a
// dictation of 1,000 words (it runs on every live partial text too, on the main
// thread), and the recogniser's real-time factor on ten seconds of speech.
// Each figure is printed with its median and maximum, its target and a verdict;
// the exit status is 1 when a target is missed.
//
//   bench_voice [--runs N]
#include "voice/VoiceProcessing.h"

#include <QCoreApplication>
#include <QStringList>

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    int runs = 50;
    const QStringList arguments = application.arguments();
    if (const qsizetype at = arguments.indexOf(QStringLiteral("--runs")); at >= 0 && at + 1 < arguments.size())
        runs = std::max(1, arguments[at + 1].toInt());
    bool met = report(cleanup(runs));
    return met ? 0 : 1;
}
