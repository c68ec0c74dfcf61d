/*
 * Cleans dictated text: it removes filler words, joins repeated words, turns spoken commands into
 * punctuation or line breaks, tidies the spacing and applies the user dictionary. The language
 * selects one rule set, which sets links, code and quotations aside, cleans the stretches between
 * them and puts the pieces together again. The rules run in the order they were added, each on the
 * result of the ones before, so their order matters. Rule sets are built on first use and stay
 * constant afterwards. Searching for fixed pieces of text first saves most of the expression work
 * and must not change what is matched.
 */
#include "voice/VoiceProcessing.h"

#include "voice/internal/IcuText.h"

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

// The voice page lists its mode rows in this order.
QList<VoiceProcessing> VoiceProcessing::all()
{
    return { original, clean, smart };
}

// The comparison is exact, so "clean" in lower case gives none. The fallback is left to the
// caller.
std::optional<VoiceProcessing> VoiceProcessing::fromStored(const QString& stored)
{
    for (const VoiceProcessing choice : all())
        if (choice.stored() == stored)
            return choice;
    return std::nullopt;
}

// These names are the values kept in the settings and also the names on the page; changing one
// would leave saved choices unrecognised.
QString VoiceProcessing::stored() const
{
    switch (value_) {
    case original:
        return QStringLiteral("Original");
    case clean:
        return QStringLiteral("Clean");
    case smart:
        return QStringLiteral("Smart");
    }
    return QStringLiteral("Clean");
}

// An improve session is smart whatever the user chose. For the agent, smart is lowered to clean,
// while original and clean stay. process() does not call this, so a caller has to apply it
// beforehand.
VoiceProcessing VoiceProcessing::effective(VoiceMode mode) const
{
    switch (mode) {
    case VoiceMode::improve:
        return smart;
    case VoiceMode::agent:
        return value_ == smart ? clean : value_;
    case VoiceMode::dictate:
    case VoiceMode::preview:
        break;
    }
    return *this;
}

namespace {

using Pattern = std::unique_ptr<icu::RegexPattern>;

// Every built-in expression compiles; one that does not is a fault of the program.
Pattern compile(const QString& expression, uint32_t flags)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    Pattern pattern(icu::RegexPattern::compile(toIcu(expression), flags, where, status));
    // The expressions are put together from texts in this file, not from user input, so a failure
    // here shows up on first use and stops the program instead of silently losing a rule.
    if (U_FAILURE(status) || !pattern) {
        std::fprintf(stderr, "voice: expression does not compile (%s): %s\n", u_errorName(status),
            expression.toUtf8().constData());
        std::abort();
    }
    return pattern;
}

// With the multiline flag, ^ also matches after a line break inside the text, so a filler that
// opens a later line counts as leading.
constexpr uint32_t caseInsensitiveMultiline = UREGEX_CASE_INSENSITIVE | UREGEX_MULTILINE;

// Every match's group 1 upper-cased, from the last match to the first.
void capitaliseGroup(const icu::RegexPattern& pattern, icu::UnicodeString& text)
{
    icu::RegexMatcher* matcher = threadMatcher(pattern, text);
    if (!matcher)
        return;
    UErrorCode status = U_ZERO_ERROR;
    // The matcher reads the text while it searches, so the positions are collected first and the
    // text is edited afterwards.
    std::vector<std::pair<int32_t, int32_t>> groups;
    while (matcher->find(status) && U_SUCCESS(status))
        groups.emplace_back(matcher->start(1, status), matcher->end(1, status));
    if (U_FAILURE(status))
        return;
    // Upper-casing can change the length, as "ß" becomes "SS". Going backwards keeps the positions
    // still to be handled valid.
    for (auto it = groups.crbegin(); it != groups.crend(); ++it) {
        icu::UnicodeString letter(text, it->first, it->second - it->first);
        // The root locale keeps the result independent of the system's language, for example of
        // the Turkish rule for "i".
        letter.toUpper(icu::Locale::getRoot());
        text.replace(it->first, it->second - it->first, letter);
    }
}

// Whether anything was replaced.
bool replaceAll(const icu::RegexPattern& pattern, const icu::UnicodeString& replacement, icu::UnicodeString& text)
{
    icu::RegexMatcher* matcher = threadMatcher(pattern, text);
    if (!matcher)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    // A search without a match ends here, before a new string is built.
    if (!matcher->find(status) || U_FAILURE(status))
        return false;
    // ICU starts again from the beginning of the text, so the match found above is included. In
    // the replacement, $1 stands for the first group.
    icu::UnicodeString replaced = matcher->replaceAll(replacement, status);
    if (U_FAILURE(status))
        return false;
    text = std::move(replaced);
    return true;
}

// The text as case-insensitive matching sees it (full case folding), made again
// only after the text changed. A case-insensitive match of a literal is a
// stretch of text whose folding is the literal's folding, so a rule whose
// literal the folded text lacks cannot match: it is not run at all.
class Folded {
public:
    // Keeps a reference, so the text must outlive this object, and whoever edits the text has to
    // call changed() before the next question.
    explicit Folded(const icu::UnicodeString& text)
        : text_(text)
    {
    }
    void changed() { valid_ = false; }
    bool containsAny(const std::vector<icu::UnicodeString>& needles)
    {
        // A rule without needles makes no promise about its matches and therefore has to run.
        if (needles.empty())
            return true;
        if (!valid_) {
            folded_ = text_;
            folded_.foldCase();
            valid_ = true;
        }
        for (const icu::UnicodeString& needle : needles)
            if (folded_.indexOf(needle) >= 0)
                return true;
        return false;
    }

private:
    const icu::UnicodeString& text_;
    icu::UnicodeString folded_;
    bool valid_ = false;
};

std::vector<icu::UnicodeString> foldedNeedles(const QStringList& literals)
{
    std::vector<icu::UnicodeString> needles;
    // The needles are folded like the text; otherwise the capital in "Doppelpunkt" would keep it
    // from being found in folded text.
    for (const QString& literal : literals)
        needles.push_back(toIcu(literal).foldCase());
    return needles;
}

// ICU's \\h: a tab or a space separator.
bool isHorizontalSpace(char16_t c)
{
    // Has to agree with \\h in the filler rule, because the walk back from a filler uses it to
    // find where that rule's match begins.
    return c == u'\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

// The spoken words are separated by one space here; the rule built from them accepts any run of
// horizontal space in its place.
struct Command {
    QString spoken;
    QString written;
};

// One language's rules.
class VoiceRules {
public:
    struct Rule {
        Pattern pattern;
        icu::UnicodeString replacement;
        // Literals of which every match holds one; none: always run.
        std::vector<icu::UnicodeString> needles;
        // Where a rule's expression begins with something every position may
        // start (white space that may be empty, six look-behinds), ICU tries the
        // whole expression at every position. These rules find the part every
        // match must hold first, and try the expression only there: the same
        // matches, in a fraction of the time. Their replacement is plain text.
        enum class Search { everywhere, fromFiller, phraseThenGuard } search = Search::everywhere;
        // fromFiller: the filler word alone; phraseThenGuard: the expression
        // without its look-behinds.
        Pattern anchor;
        // phraseThenGuard: the look-behinds alone.
        Pattern guard;
    };

    // `fillerNeedles`: a piece of text that every filler word contains.
    VoiceRules(const QString& fillers, const QStringList& fillerNeedles, const QString& repeats,
        const QList<Command>& commands)
        : fillerNeedles_(foldedNeedles(fillerNeedles))
    {
        // A filler counts when no letter, digit, underscore, slash or hyphen touches it, so
        // "x_ähm" and the end of a path such as "/ähm" are left alone.
        const QString filler
            = QStringLiteral("(?<![\\p{L}\\p{N}_/-])(?:") + fillers + QStringLiteral(")(?![\\p{L}\\p{N}_/-])");
        // Finds the first letter after fillers that open a line or sentence. It runs while the
        // fillers are still there, since they mark the place: "Ähm, ich" becomes "Ähm, Ich", and
        // their removal then leaves "Ich".
        leading = compile(QStringLiteral("(?im)(?:^|[.!?]\\h+)(?:\\h*") + filler
                + QStringLiteral("[,.…]?\\h*)+(\\p{Ll})(?=\\p{Ll}*\\b)"),
            0);
        // Fillers at the start of a line vanish without a trace. This comes before the next rule,
        // which would leave a space in their place.
        add(QStringLiteral("^\\h*(?:") + filler + QStringLiteral("[,.…]?\\h*)+"), QString(), fillerNeedles_);
        // Takes the commas and spaces on both sides with it: "an,ähm, bitte" becomes "an bitte".
        add(QStringLiteral("\\h*,?\\h*") + filler + QStringLiteral(",?\\h*"), QStringLiteral(" "), fillerNeedles_);
        rules.back().search = Rule::Search::fromFiller;
        rules.back().anchor = compile(filler, caseInsensitiveMultiline);
        // The first occurrence is kept as written, so "Ich ich" gives "Ich". The list is limited
        // to certain words because a repetition such as "die die" or "sehr, sehr" can be intended.
        add(QStringLiteral("(?<![\\p{L}\\p{N}_/-])(") + repeats
                + QStringLiteral(")(?:,?\\h+\\1)+(?![\\p{L}\\p{N}_/-])"),
            QStringLiteral("$1"));
        for (const Command& command : commands) {
            QString phrase = command.spoken;
            phrase.replace(u' ', QStringLiteral("\\h+"));
            // After an article the phrase is being talked about and is not a command: "ein neuer
            // Absatz" stays as it is.
            const QString guard
                = QStringLiteral("(?<!\\bein )(?<!\\beine )(?<!\\bder )(?<!\\bdas )(?<!\\ba )(?<!\\bthe )");
            // Punctuation right after the phrase is swallowed, so "Fragezeichen?" ends up as one
            // question mark and not two.
            const QString rest = QStringLiteral("\\b") + phrase + QStringLiteral("\\b[,.!?]?\\h*");
            // A mark gets a space after it, a line break does not. The needle is the first word
            // alone, because the space between the words may vary from match to match.
            add(guard + rest, command.written.startsWith(u'\n') ? command.written : command.written + u' ',
                foldedNeedles({ command.spoken.section(u' ', 0, 0) }));
            rules.back().search = Rule::Search::phraseThenGuard;
            rules.back().anchor = compile(rest, caseInsensitiveMultiline);
            rules.back().guard = compile(guard, caseInsensitiveMultiline);
        }
        // Together with the next rule this settles marks made from commands: "Aufgaben, : Entwurf"
        // loses the space and becomes "Aufgaben,: Entwurf", then the comma gives way to the colon.
        // In the other order the space would still hide the comma.
        add(QStringLiteral("\\h+([,.:;!?])"), QStringLiteral("$1"));
        add(QStringLiteral(",([:;?!])"), QStringLiteral("$1"));
        // Requires a letter after the mark, so "3,14" and "12:45" are untouched. Neither colon of
        // "std::string" matches: the first is followed by a colon, the second preceded by one.
        add(QStringLiteral("([,;]|(?<!:):)(?=\\p{L})"), QStringLiteral("$1 "));
        add(QStringLiteral("\\h*\\n\\h*"), QStringLiteral("\n"));
        // Comes last because the rules above can leave several spaces in a row.
        add(QStringLiteral("\\h{2,}"), QStringLiteral(" "));
    }

    static const VoiceRules& german()
    {
        // Every alternative of the filler expression must contain one of the needles on the next
        // line. A new filler without a needle would be skipped in texts that hold no other filler.
        static const VoiceRules rules(QStringLiteral("äh+m*|öh+m+|ehm+"),
            { QStringLiteral("äh"), QStringLiteral("öh"), QStringLiteral("ehm") },
            QStringLiteral("ich|wir|du|und|aber|oder|möchte|bitte"),
            {
                { QStringLiteral("neuer Absatz"), QStringLiteral("\n\n") },
                { QStringLiteral("neue Zeile"), QStringLiteral("\n") },
                { QStringLiteral("Doppelpunkt"), QStringLiteral(":") },
                { QStringLiteral("Fragezeichen"), QStringLiteral("?") },
                { QStringLiteral("Ausrufezeichen"), QStringLiteral("!") },
                { QStringLiteral("Semikolon"), QStringLiteral(";") },
            });
        return rules;
    }

    static const VoiceRules& english()
    {
        // "um" is a filler in this set alone; in German it is an ordinary word, as in "Um 14 Uhr".
        static const VoiceRules rules(QStringLiteral("uh+|um+|erm+"),
            { QStringLiteral("uh"), QStringLiteral("um"), QStringLiteral("erm") },
            QStringLiteral("I|we|and|but|please|the"),
            {
                { QStringLiteral("new paragraph"), QStringLiteral("\n\n") },
                { QStringLiteral("new line"), QStringLiteral("\n") },
                { QStringLiteral("question mark"), QStringLiteral("?") },
                { QStringLiteral("exclamation mark"), QStringLiteral("!") },
            });
        return rules;
    }

    // Links, e-mail addresses, code in backticks and the quotations of one line.
    static const icu::RegexPattern& literal()
    {
        // A quotation or a piece of code has to close on its own line. An opening mark without its
        // partner therefore protects nothing.
        static const Pattern pattern
            = compile(QStringLiteral(
                          "(?i)https?://\\S+|www\\.\\S+|[^\\s@]+@[^\\s@]+|\\x60[^\\x60\\n]*\\x60|„[^“\\n]*“|“[^”\\n]*”|"
                          "\"[^\"\\n]*\"|«[^»\\n]*»"),
                0);
        return *pattern;
    }

    static const icu::RegexPattern& paragraph()
    {
        // Applies after an empty line, not after a single break. The rest of the word must be
        // lower case too, so a word like "aB" keeps its spelling.
        static const Pattern pattern = compile(QStringLiteral("\\n\\n(\\p{Ll})(?=\\p{Ll}*\\b)"), 0);
        return *pattern;
    }

    // The agent terminal's name as the recogniser hears it, before one of its actions.
    static const Rule& quarnAction()
    {
        static const Rule rule = [] {
            Rule made;
            // The verb is a look-ahead: it has to follow but is not replaced. Before any other
            // word, the two heard parts stay as they are.
            made.pattern
                = compile(QStringLiteral("\\bQuar ren(?= (?:öffnen|starten|beenden|schließen|aktualisieren)\\b)"),
                    caseInsensitiveMultiline);
            made.replacement = toIcu(QStringLiteral("Quarn"));
            made.needles = foldedNeedles({ QStringLiteral("quar ren") });
            return made;
        }();
        return rule;
    }

    QString apply(const QString& text, const VoiceWords& words) const
    {
        // Positions found in the ICU string are used on the QString as well, which works because
        // both count UTF-16 units.
        const icu::UnicodeString input = toIcu(text);
        icu::RegexMatcher* spans = threadMatcher(literal(), input);
        if (!spans)
            return text;
        UErrorCode status = U_ZERO_ERROR;
        QString result;
        int32_t from = 0;
        while (spans->find(status) && U_SUCCESS(status)) {
            const int32_t start = spans->start(status);
            const int32_t end = spans->end(status);
            // The stretch before the literal is cleaned on its own, so no rule can match across a
            // literal. The literal itself is then copied from the original text.
            result += clean(icu::UnicodeString(input, from, start - from), words);
            result += text.mid(start, end - start);
            from = end;
        }
        // The rest after the last literal, or the whole text when there was none.
        result += clean(icu::UnicodeString(input, from), words);

        // Spaces and tabs are trimmed, line breaks are not: a dictated "Neuer Absatz" alone has to
        // give two line breaks.
        qsizetype first = 0, last = result.size();
        while (first < last && (result[first] == u' ' || result[first] == u'\t'))
            ++first;
        while (last > first && (result[last - 1] == u' ' || result[last - 1] == u'\t'))
            --last;
        return result.mid(first, last - first);
    }

    QString clean(icu::UnicodeString segment, const VoiceWords& words) const
    {
        Folded folded(segment);
        // The folded copy stays usable after this step without changed(), since the letters of the
        // needles fold the same in either case.
        if (folded.containsAny(fillerNeedles_))
            capitaliseGroup(*leading, segment);
        // The folded text is made again only after a rule replaced something, so a run of rules
        // without matches shares one copy.
        for (const Rule& rule : rules)
            if (folded.containsAny(rule.needles) && apply(rule, segment))
                folded.changed();
        if (segment.indexOf(u'\n') >= 0)
            capitaliseGroup(paragraph(), segment);
        // The joined form is used when the dictionary still holds exactly this entry. A rule of
        // the user's own for the two-word form takes precedence and is left to the dictionary step
        // below.
        const auto quarren = words.constFind(QStringLiteral("quarren"));
        if (quarren != words.cend() && *quarren == QLatin1String("Quarn") && !words.contains(QStringLiteral("quar ren"))
            && folded.containsAny(quarnAction().needles))
            replaceAll(*quarnAction().pattern, quarnAction().replacement, segment);
        // The dictionary comes last: it sees text with fillers gone and spaces settled, and the
        // written forms it inserts are not altered by the rules.
        return VoiceMode::apply(fromIcu(segment), words);
    }

private:
    // Replaces every match of the rule; whether there was one.
    static bool apply(const Rule& rule, icu::UnicodeString& text)
    {
        if (rule.search == Rule::Search::everywhere)
            return replaceAll(*rule.pattern, rule.replacement, text);
        icu::RegexMatcher* anchor = threadMatcher(*rule.anchor, text);
        icu::RegexMatcher* whole
            = threadMatcher(rule.search == Rule::Search::fromFiller ? *rule.pattern : *rule.guard, text);
        // Without both matchers the full expression runs over the whole text, which gives the same
        // result more slowly.
        if (!anchor || !whole)
            return replaceAll(*rule.pattern, rule.replacement, text);
        UErrorCode status = U_ZERO_ERROR;
        std::vector<std::pair<int32_t, int32_t>> matches;
        int32_t from = 0;
        while (from <= text.length() && anchor->find(from, status) && U_SUCCESS(status)) {
            const int32_t found = int32_t(anchor->start(status));
            if (rule.search == Rule::Search::fromFiller) {
                // A match begins where the white space before the filler (with at
                // most one comma in it) begins: nothing can match before that.
                int32_t start = found;
                // In "an , ähm, ja" the filler is found at 5. The walk passes the space at 4, the
                // comma at 3 and the space at 2, so the full expression starts at 2 and matches up
                // to 10, leaving "an ja". It stops at the end of the previous match, so matches
                // cannot overlap.
                while (start > from && isHorizontalSpace(text.charAt(start - 1)))
                    --start;
                if (start > from && text.charAt(start - 1) == u',') {
                    --start;
                    while (start > from && isHorizontalSpace(text.charAt(start - 1)))
                        --start;
                }
                if (!whole->find(start, status) || U_FAILURE(status))
                    break;
                matches.emplace_back(int32_t(whole->start(status)), int32_t(whole->end(status)));
                // Moving at least one position past the filler's start guarantees that the loop
                // ends.
                from = std::max(matches.back().second, found + 1);
            } else if (whole->lookingAt(found, status) && U_SUCCESS(status)) {
                // The look-behinds have no width of their own, so the phrase alone determines
                // where the match ends.
                matches.emplace_back(found, int32_t(anchor->end(status)));
                from = std::max(matches.back().second, found + 1);
            } else {
                // An article stands before this phrase; it is kept and the search goes on just
                // behind its start.
                from = found + 1;
            }
        }
        // The text has not been touched yet, so the matches collected so far can be dropped and
        // the full expression run from the start.
        if (U_FAILURE(status))
            return replaceAll(*rule.pattern, rule.replacement, text);
        if (matches.empty())
            return false;
        // Built beside the text, because the recorded positions refer to the unchanged one. Each
        // round copies the stretch since the last match and then adds the replacement.
        icu::UnicodeString result;
        int32_t kept = 0;
        for (const auto& [start, end] : matches) {
            result.append(text, kept, start - kept);
            result.append(rule.replacement);
            kept = end;
        }
        result.append(text, kept, text.length() - kept);
        text = std::move(result);
        return true;
    }

    // The order of the calls is the order in which clean() runs the rules. A rule starts with the
    // plain search; the constructor sets a faster one on the entry just added.
    void add(const QString& expression, const QString& replacement, std::vector<icu::UnicodeString> needles = {})
    {
        Rule rule;
        rule.pattern = compile(expression, caseInsensitiveMultiline);
        rule.replacement = toIcu(replacement);
        rule.needles = std::move(needles);
        rules.push_back(std::move(rule));
    }

    std::vector<icu::UnicodeString> fillerNeedles_;
    // Kept apart from the rules because it changes the case of a letter instead of inserting a
    // fixed replacement.
    Pattern leading;
    std::vector<Rule> rules;
};

} // namespace

QString VoiceProcessing::process(const QString& text, const QString& language, const VoiceWords& words) const
{
    // The original choice skips the dictionary along with the rules.
    if (value_ == original)
        return text;
    // A language that does not start with "en" gets the German rules. Clean and smart are treated
    // alike here.
    const VoiceRules& rules = language.startsWith(QLatin1String("en")) ? VoiceRules::english() : VoiceRules::german();
    return rules.apply(text, words);
}
