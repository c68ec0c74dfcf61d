/*
 * Builds the rows of the voice page from the dictation controller's state and the stored settings,
 * and runs the dictionary editor. The list is made anew at every call, while its actions run
 * later; they therefore hold guarded pointers or copied values and test again whatever may have
 * changed since. An action writes a setting or calls the controller, and several then announce the
 * change through the model. The editor turns the stored dictionary into lines of text, and its
 * submit handler sends the edited text through the parser before anything is stored.
 */
#include "voice/VoicePage.h"

#include "base/Defaults.h"
#include "base/TextFold.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/Seams.h"
#include "platform/Accessibility.h"
#include "platform/Workspace.h"
#include "plugins/Plugins.h"
#include "tools/QuickTools.h"
#include "voice/VoiceController.h"
#include "voice/VoiceDrafts.h"
#include "voice/VoicePrefs.h"

#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace VoicePage {

namespace {

const QString german = QStringLiteral("de_DE");

// An exact comparison: a stored value other than de_DE, even another German locale, is shown as
// English, and the language row then offers German.
bool isGerman()
{
    return VoicePrefs::voiceLanguage.value() == german;
}

QString processingSub(VoiceProcessing processing)
{
    // The default branch serves clean, and would also serve a choice added later without a text of
    // its own.
    switch (processing) {
    case VoiceProcessing::original:
        return QStringLiteral("Apple-Diktat unverändert übernehmen · ohne Wörterbuch");
    case VoiceProcessing::smart:
        return QStringLiteral("KI-Überarbeitung vorbereiten · erst mit ⌘ Return senden");
    default:
        return QStringLiteral("Fülllaute und Wortdopplungen lokal bereinigen · Standard");
    }
}

// The stored mode value of an application; 1 when it has none.
qint64 storedMode(const QString& bundle)
{
    // The number comes back without a range check, so a caller has to test for 1 to 4 before it
    // dereferences the result of VoiceMode::fromRaw.
    return VoiceController::profiles().value(bundle, 1);
}

} // namespace

QString modeName(VoiceMode mode)
{
    switch (mode) {
    case VoiceMode::improve:
        return QStringLiteral("Text verbessern");
    case VoiceMode::agent:
        return QStringLiteral("Chatentwurf");
    case VoiceMode::preview:
        return QStringLiteral("Vorschau");
    default:
        return QStringLiteral("Diktieren");
    }
}

// The order of the appends is the order on the page. The query is applied at the very end, to the
// finished list.
QList<Row> rows(Model& m)
{
    QList<Row> list;
    if (!m.features || !m.features->voice)
        return list;
    VoiceController& v = *m.features->voice;
    // The actions can outlive this call and the objects it was given. A QPointer turns null when
    // its object is destroyed, which is why the actions test it first.
    QPointer<Model> model(&m);
    QPointer<VoiceController> voice(&v);
    auto announce = [model] {
        if (model)
            model->announce();
    };

    if (v.pending) {
        list << Row::make(QStringLiteral("text.bubble"), QStringLiteral("Letztes Diktat öffnen"),
            QStringLiteral("Nicht eingefügt · nur im Arbeitsspeicher"), QString(), [model, voice] {
                if (!model || !voice || !voice->pending)
                    return;
                // The copy keeps the text independent of the controller. The pending dictation is
                // dropped after the draft has received the text, not before.
                const QString text = *voice->pending;
                VoiceDrafts::preview(*model, text, false);
                voice->pending.reset();
            });
        list << Row::make(QStringLiteral("trash"), QStringLiteral("Letztes Diktat verwerfen"), QString(), QString(),
            [voice, announce] {
                if (voice)
                    voice->pending.reset();
                announce();
            });
    }
    // The sound server asks no permission for the microphone: no rows for it.

    const VoiceProcessing current = VoiceController::processing();
    // Starting a session and choosing a mode are offered while no dictation runs; otherwise
    // finishing and discarding take their place.
    if (!v.activeID) {
        list << Row::make(QStringLiteral("waveform"), QStringLiteral("Diktieren · ") + current.stored(),
            current == VoiceProcessing::smart ? QStringLiteral("KI-Entwurf prüfen und mit ⌘ Return senden")
                                              : QStringLiteral("Klick für Vorschau · Kürzel im Textfeld halten"),
            v.shortcut(VoiceMode::dictate), [voice] {
                // A click starts a preview although the row shows the dictate key: holding the key
                // in a text field is the other way in, as the subtitle says.
                if (voice)
                    voice->begin(VoiceMode::preview, std::nullopt, std::nullopt);
            });
        // The title built here is looked up again by the name search at the end of this function,
        // so both places must use the same prefix.
        for (const VoiceProcessing choice : VoiceProcessing::all()) {
            const bool chosen = choice == current;
            const QString name = choice.stored();
            list << Row::make(chosen ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"),
                QStringLiteral("Modus · ") + name, processingSub(choice),
                chosen ? QStringLiteral("Aktiv") : QStringLiteral("Auswählen"), [model, voice, name] {
                    // The row may have been built before the package was switched off or a
                    // dictation began, so both are tested again at the click. The stored mode
                    // stays as it is in either case.
                    if (!plugins().enabled(QStringLiteral("voice")) || !voice || voice->activeID)
                        return;
                    VoicePrefs::voiceProcessing.set(name);
                    if (!model)
                        return;
                    // Had the user typed the name of a mode, the page would go on showing that
                    // single row; the empty query brings the full list back.
                    model->query = QString();
                    model->notice = QStringLiteral("Voice · ") + name + QStringLiteral(" aktiv");
                });
        }
        list << Row::make(QStringLiteral("bubble.left.and.bubble.right"), QStringLiteral("In den Chat diktieren"),
            QStringLiteral("Aktiver Chat oder Agent · Versand erst mit ⌘ Return"), v.shortcut(VoiceMode::agent),
            [voice] {
                if (voice)
                    voice->begin(VoiceMode::agent, std::nullopt, std::nullopt);
            });
        list << Row::make(QStringLiteral("sparkles"), QStringLiteral("Text verbessern"),
            QStringLiteral("Neuer KI-Entwurf · Versand erst mit ⌘ Return"), v.shortcut(VoiceMode::improve), [voice] {
                if (voice)
                    voice->begin(VoiceMode::improve, std::nullopt, std::nullopt);
            });
    } else {
        list << Row::make(QStringLiteral("stop.circle"), QStringLiteral("Diktat beenden"),
            QStringLiteral("Text übernehmen"), QString(), [voice] {
                if (voice)
                    voice->finish();
            });
        list << Row::make(QStringLiteral("xmark.circle"), QStringLiteral("Diktat verwerfen"),
            QStringLiteral("Ohne Einfügen"), QStringLiteral("Esc"), [voice] {
                if (voice)
                    voice->cancel();
            });
    }

    if (!accessibility().trusted())
        list << Row::make(QStringLiteral("hand.raised"), QStringLiteral("Direktes Einfügen erlauben"),
            QStringLiteral("Bedienungshilfen für Delvane aktivieren · auch für die Fensterwahl"), QString(),
            [announce] {
                accessibility().requestTrust();
                announce();
            });

    const QString languageTag = isGerman() ? QStringLiteral("Deutsch") : QStringLiteral("English");
    list << Row::make(QStringLiteral("arrow.down.circle"), QStringLiteral("Sprachmodell vorbereiten"),
        QStringLiteral("Einmaliger Download durch macOS"), languageTag, [voice] {
            if (voice)
                voice->prepare();
        });
    list << Row::make(QStringLiteral("globe"), QStringLiteral("Sprache wechseln"),
        isGerman() ? QStringLiteral("Auf Englisch wechseln") : QStringLiteral("Auf Deutsch wechseln"), languageTag,
        [voice, announce] {
            // The row stays visible during a dictation, but the language does not change under a
            // running session.
            if (!voice || voice->activeID)
                return;
            // The current language is read again at the click, so the switch goes by the stored
            // value and not by the label drawn earlier.
            VoicePrefs::voiceLanguage.set(isGerman() ? QStringLiteral("en_US") : german);
            announce();
        });
    list << Row::make(QStringLiteral("keyboard"), QStringLiteral("Tastenkürzel wechseln"),
        QStringLiteral("Zwischen ⌥ und ⌃ ⌥ wechseln"),
        VoicePrefs::voiceControl.value() ? QStringLiteral("⌃ ⌥") : QStringLiteral("⌥"), [voice, announce] {
            VoicePrefs::voiceControl.set(!VoicePrefs::voiceControl.value());
            // The keys move to the new modifier; a running dictation and the
            // undelivered one stay.
            if (voice)
                voice->rebind(plugins().enabled(QStringLiteral("voice")));
            announce();
        });
    list << Row::make(QStringLiteral("character.book.closed"), QStringLiteral("Wörterbuch bearbeiten"),
        QStringLiteral("Eine Ersetzung pro Zeile · gesprochen = Schreibweise"),
        QString::number(VoiceController::words().size()), [model] {
            if (model)
                editWords(*model);
        });
    // The setting is the reverse of the label: true means that the dictionary is not applied,
    // hence "Aus" for true.
    list << Row::make(QStringLiteral("text.badge.minus"), QStringLiteral("Wörterbuch verwenden"),
        QStringLiteral("Wörterbuch bleibt gespeichert"),
        VoicePrefs::voiceRaw.value() ? QStringLiteral("Aus") : QStringLiteral("An"), [announce] {
            VoicePrefs::voiceRaw.set(!VoicePrefs::voiceRaw.value());
            announce();
        });

    const std::optional<RunningApp> previous = appShell().previous();
    // A profile needs an id to be stored under and a name to show, and this program itself gets
    // none.
    if (previous && !previous->bundleId.isEmpty() && !previous->name.isEmpty()
        && previous->pid != workspace().ownPid()) {
        const QString bundle = previous->bundleId;
        const qint64 stored = storedMode(bundle);
        // A stored number outside 1 to 4 is shown as dictate. The same test guarantees that the
        // dereferenced optional holds a mode.
        const VoiceMode mode
            = (stored >= 1 && stored <= 4) ? *VoiceMode::fromRaw(quint32(stored)) : VoiceMode(VoiceMode::dictate);
        // Steps through 1, 2, 3, 4 and back to 1: 4 % 4 is 0, which gives 1. Adding 4 before the
        // second remainder brings negative numbers into range too: -1 becomes 3 and then 4. The
        // result is therefore a valid raw mode for any stored number.
        const qint64 next = (stored % 4 + 4) % 4 + 1;
        list << Row::make(QStringLiteral("app"), QStringLiteral("Profil für ") + previous->name,
            v.shortcut(VoiceMode::dictate) + QStringLiteral(" · Wechseln zu ")
                + modeName(*VoiceMode::fromRaw(quint32(next))),
            modeName(mode), [bundle, next, announce] {
                // The profiles are read again at the click, so entries changed since the row was
                // built are kept. The next mode was fixed when the row was built, so repeating the
                // same row's action stores the same mode.
                QMap<QString, qint64> apps = VoiceController::profiles();
                apps.insert(bundle, next);
                QJsonObject object;
                for (auto it = apps.cbegin(); it != apps.cend(); ++it)
                    object.insert(it.key(), double(it.value()));
                Defaults::standard().setDictionary(VoicePrefs::voiceApps.key, object);
                announce();
            });
    }

    // A query equal to a mode's name gives just that mode's row. The dictate row also carries the
    // current name in its title and is left out here. During a dictation the mode rows are absent,
    // so the ordinary filter applies.
    const QString query = m.query().trimmed();
    if (!v.activeID)
        for (const VoiceProcessing choice : VoiceProcessing::all())
            if (query.compare(choice.stored(), Qt::CaseInsensitive) == 0) {
                QList<Row> only;
                for (const Row& r : list)
                    if (r.title == QStringLiteral("Modus · ") + choice.stored())
                        only << r;
                return only;
            }
    return m.filterRows(list);
}

// One refused line refuses the whole text, so a caller gets a complete dictionary or none. Empty
// text is valid and gives an empty dictionary.
std::optional<VoiceWords> parseWords(const QString& text)
{
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|[\\n\\v\\f\\r\\x{85}\\x{2028}\\x{2029}]"));
    // Strips spaces and tabs alone; other white space, such as a no-break space, stays part of the
    // form.
    auto trim = [](QString piece) {
        qsizetype from = 0;
        qsizetype to = piece.size();
        while (from < to && (piece[from] == u' ' || piece[from] == u'\t'))
            ++from;
        while (to > from && (piece[to - 1] == u' ' || piece[to - 1] == u'\t'))
            --to;
        return piece.mid(from, to - from);
    };
    VoiceWords words;
    int collected = 0;
    // Empty lines are skipped, but a line holding just spaces is not empty: it has no equals sign
    // and is refused.
    for (const QString& line : text.split(breaks, Qt::SkipEmptyParts)) {
        // Equals signs at the very start are dropped; the first one after text cuts.
        qsizetype start = 0;
        // For "==a=b=c" the start moves to 2 and the cut falls at 3, giving "a" and "b=c". "=abc"
        // has no sign left after its start and is refused.
        while (start < line.size() && line[start] == u'=')
            ++start;
        const qsizetype cut = line.indexOf(u'=', start);
        // Tested before the line is added: 200 rules pass and the next non-empty line refuses the
        // text, even if it repeats a spoken form.
        if (cut < 0 || collected >= 200)
            return std::nullopt;
        const QString spoken = trim(line.mid(start, cut - start));
        const QString written = trim(line.mid(cut + 1));
        if (spoken.isEmpty() || written.isEmpty() || graphemeCount(spoken) > 80 || graphemeCount(written) > 80)
            return std::nullopt;
        // Replacement works with lower-case spoken forms, so capitals typed in the editor are
        // folded here. If two lines give the same form, the later one wins, yet both count towards
        // the limit.
        words.insert(spoken.toLower(), written);
        ++collected;
    }
    return words;
}

void editWords(Model& m)
{
    m.reset(QStringLiteral("Eingabe"), true, std::nullopt);
    m.prompt = QStringLiteral("Voice · Wörterbuch");
    m.detail = QStringLiteral("Eine Regel pro Zeile · zum Beispiel del vane = Delvane");
    m.currentChat.reset();
    QPointer<Model> model(&m);
    m.submit = [model](const QString& text) {
        if (!model)
            return;
        const std::optional<VoiceWords> words = parseWords(text);
        // Nothing is stored after a refusal; the user stays in the editor and sees the expected
        // form.
        if (!words) {
            model->notice = QStringLiteral("Bitte „gesprochen = Schreibweise“ verwenden · bis zu 200 Regeln");
            return;
        }
        // The new map replaces the old one as a whole, so a rule deleted in the editor is gone
        // from the dictionary.
        VoicePrefs::voiceWords.set(*words);
        model->go(QStringLiteral("voice"));
    };
    m.activeTool = QStringLiteral("voice");
    // This value selects the save label for the input page, where other voice texts get the copy
    // label.
    m.pageParam = QStringLiteral("words");
    // Written in the form that parseWords reads, so an entry can be submitted again unchanged.
    const VoiceWords words = VoiceController::words();
    QStringList lines;
    // QMap keeps its keys in plain string order.
    for (auto it = words.cbegin(); it != words.cend(); ++it)
        lines << it.key() + QStringLiteral(" = ") + it.value();
    m.draft = lines.join(u'\n');
    m.announce();
}

namespace {
// Connects rows() to Model::voiceRows, which the registered voice page calls for its content.
const Registration voicePageMembers([] { Seams::provide<&Model::voiceRows>(&VoicePage::rows); });
} // namespace

} // namespace VoicePage
