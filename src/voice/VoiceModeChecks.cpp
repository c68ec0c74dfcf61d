// The self-check group of the clean-up of dictated text: the voice package's
// place in the native command resolution. Installed into the global registry
// alone, it offers "/voice"; the clean-up rules of both languages hold with the
// two built-in dictionary entries; then the registry is empty again.
#include "base/Failure.h"
#include "plugins/Plugins.h"
#include "selfcheck/Check.h"
#include "selfcheck/Groups.h"
#include "selfcheck/Packages.h"
#include "voice/VoiceProcessing.h"

#include <QDir>

namespace selfcheck {

// The dictionary and draft check (VoiceChecks.cpp), while the voice package is installed.
void voiceDictionaryTests(Run& run);

namespace {

void voiceProcessingTests()
{
    const VoiceWords words { { QStringLiteral("quarren"), QStringLiteral("Quarn") },
        { QStringLiteral("del vane"), QStringLiteral("Delvane") } };
    const auto check = [&words](const QString& text, const QString& expected, const QString& language) {
        ENSURE(VoiceProcessing(VoiceProcessing::clean).process(text, language, words) == expected);
    };
    const auto same = [&check](const QString& text) { check(text, text, QStringLiteral("de_DE")); };
    const QString de = QStringLiteral("de_DE");

    check(QStringLiteral("Ähm, ich ich möchte, äh, Quarren öffnen ."), QStringLiteral("Ich möchte Quarn öffnen."), de);
    check(QStringLiteral("Äh öhm, ähm."), QString(), de);
    check(QStringLiteral("Ich ich möchte Quar ren öffnen. Neuer Absatz, bitte zeige mir alle Termine für morgen."),
        QStringLiteral("Ich möchte Quarn öffnen.\n\nBitte zeige mir alle Termine für morgen."), de);
    same(QStringLiteral("Quar ren Ringe und std::string"));
    check(QStringLiteral("Neuer Absatz"), QStringLiteral("\n\n"), de);
    check(QStringLiteral("Aufgaben, Doppelpunkt Entwurf"), QStringLiteral("Aufgaben: Entwurf"), de);
    check(QStringLiteral("Ich, ähm, ich ich möchte  del vane testen !"), QStringLiteral("Ich möchte Delvane testen!"),
        de);
    check(QStringLiteral("Bitte, ähm, öffne das Fenster."), QStringLiteral("Bitte öffne das Fenster."), de);
    same(QStringLiteral("Das ist sehr, sehr gut. Genau genau so!"));
    same(QStringLiteral("Ich denke, dass die die richtige ist."));
    check(QStringLiteral("Übersicht Doppelpunkt Heute neuer Absatz Morgen neue Zeile 12:45 Uhr"),
        QStringLiteral("Übersicht: Heute\n\nMorgen\n12:45 Uhr"), de);
    check(QStringLiteral("Ähm, klappt es Fragezeichen?"), QStringLiteral("Klappt es?"), de);
    same(QStringLiteral("Hier ist ein neuer Absatz."));
    same(QStringLiteral("Sag „ähm“ im Gespräch. Quarrenin bleibt."));
    same(QStringLiteral("Test https://ab.de/ähm und x_ähm mit 3,14 und v1.2.3."));
    same(QStringLiteral("Um 14 Uhr sind wir da."));
    check(QStringLiteral("Um, I I need this new paragraph Thanks!"), QStringLiteral("I need this\n\nThanks!"),
        QStringLiteral("en_US"));
    check(QStringLiteral("Äh, gib mir die E-Mail von Böhm."), QStringLiteral("Gib mir die E-Mail von Böhm."), de);
    check(QStringLiteral("Licht an,ähm, bitte."), QStringLiteral("Licht an bitte."), de);
    same(QStringLiteral("Bitte ändere die Datei `ich ich.txt`."));

    // Without dictionary the name stays as heard; Smart cleans the same way
    // before its rewrite; an unknown stored choice falls back to Clean.
    ENSURE(VoiceProcessing(VoiceProcessing::clean).process(QStringLiteral("Äh, Quarren"), de, {})
        == QStringLiteral("Quarren"));
    ENSURE(VoiceProcessing(VoiceProcessing::smart).process(QStringLiteral("Ähm, ich ich nutze Quarren."), de, words)
        == QStringLiteral("Ich nutze Quarn."));
    ENSURE(!VoiceProcessing::fromStored(QStringLiteral("invalid")));
    ENSURE(VoiceProcessing::fromStored(QStringLiteral("invalid")).value_or(VoiceProcessing::clean)
        == VoiceProcessing::clean);

    say({ QStringLiteral(
        "Voice modes · original, clean, smart, punctuation, phrases, protected text and routing OK") });
}

const NativePackage voicePackage("voice", [](Run& run, const QString&) {
    voiceProcessingTests();
    voiceDictionaryTests(run);
});

} // namespace

} // namespace selfcheck
