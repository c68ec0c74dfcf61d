#include "panel/CommandIndex.h"

#include "base/TextFold.h"

#include <QChar>

#include <algorithm>
#include <future>
#include <iterator>
#include <thread>

namespace {

constexpr std::uint32_t none = 0xffffffffu;
const QString dot = QStringLiteral(" · ");

bool containsEvery(QStringView haystack, const QStringList& words, Qt::CaseSensitivity sensitivity)
{
    for (const QString& word : words)
        if (!haystack.contains(word, sensitivity))
            return false;
    return true;
}

// Folding a text that holds a combining mark (other than the diacritics folding
// drops) or Hangul may join characters across the place where a piece was cut, so
// a folded piece no longer says what the whole holds.
bool joinsAcross(QStringView folded)
{
    for (qsizetype i = 0; i < folded.size(); ++i) {
        char32_t c = folded[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < folded.size() && folded[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(folded[i].unicode(), folded[i + 1].unicode());
            ++i;
        }
        if (QChar::isMark(c) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F)
            || (c >= 0xA960 && c <= 0xA97F) || (c >= 0xAC00 && c <= 0xD7FF))
            return true;
    }
    return false;
}

// Lower-case ASCII (as every plug-in id and command is) folds to itself.
bool foldsToItself(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80 || (c.unicode() >= 'A' && c.unicode() <= 'Z'))
            return false;
    return true;
}

QString caseFoldedShared(const QString& text)
{
    return foldsToItself(text) ? text : caseFolded(text);
}

QString foldShared(const QString& text)
{
    return foldsToItself(text) ? text : foldText(text);
}

// The blank-separated pieces of a folded text. A folded word without a blank is in
// the text exactly when it is in one of them.
QStringList piecesOf(const QString& text)
{
    return text.split(u' ', Qt::SkipEmptyParts);
}

// Texts of one index, each once, numbered as they come.
struct Atoms {
    QStringList texts;
    QHash<QString, std::uint32_t> numbers;
    std::uint32_t operator()(const QString& text)
    {
        auto it = numbers.constFind(text);
        if (it == numbers.constEnd()) {
            it = numbers.insert(text, std::uint32_t(texts.size()));
            texts.append(text);
        }
        return *it;
    }
};

} // namespace

CommandIndex::Csr CommandIndex::Csr::of(const std::vector<std::uint32_t>& keys, std::size_t keyCount)
{
    // keys[2 i] is the key of item keys[2 i + 1]; items keep their order per key.
    Csr csr;
    csr.starts.assign(keyCount + 1, 0);
    for (std::size_t i = 0; i < keys.size(); i += 2)
        ++csr.starts[keys[i] + 1];
    for (std::size_t k = 1; k <= keyCount; ++k)
        csr.starts[k] += csr.starts[k - 1];
    csr.items.resize(keys.size() / 2);
    std::vector<std::uint32_t> next(csr.starts.begin(), csr.starts.end() - 1);
    for (std::size_t i = 0; i < keys.size(); i += 2)
        csr.items[next[keys[i]]++] = keys[i + 1];
    return csr;
}

qint64 CommandIndex::weight(const CommandCatalogue& catalogue)
{
    qint64 characters = 0;
    for (const CommandCatalogue::Owner& owner : catalogue.owners)
        characters += owner.id.size() + 2 * owner.name.size() + (owner.keywords ? owner.keywords->size() : 0);
    for (const CommandRow& row : catalogue.rows)
        characters += row[0].size() / 2 + 8;
    return characters;
}

namespace {

// Runs body(from, to) over [0, count) in pieces of at least `least` items, on
// several threads.
template <class Body> void inPieces(std::size_t count, std::size_t least, Body&& body)
{
    const std::size_t threads
        = std::clamp<std::size_t>(count / least, 1, std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> helpers;
    const std::size_t step = (count + threads - 1) / threads;
    for (std::size_t t = 1; t < threads; ++t)
        helpers.emplace_back(
            [&body, t, step, count] { body(std::min(t * step, count), std::min((t + 1) * step, count)); });
    body(0, std::min(step, count));
    for (std::thread& helper : helpers)
        helper.join();
}

// What one row's texts come to, worked out on any thread.
struct RowTexts {
    QString tail; // the route, or what follows "id:"
    QString titleTail; // case-folded: what follows "name · ", or the whole title
    QString foldedRoute; // when the route does not fold to itself
    QString foldedTitle; // the title's own text or command, folded, when the route does not hold it
    bool prefixed = false;
    bool routeFolds = false;
    std::uint8_t title = 0;
};

} // namespace

CommandIndex::CommandIndex(std::shared_ptr<const CommandCatalogue> catalogue)
    : catalogue_(std::move(catalogue))
{
    const CommandCatalogue& c = *catalogue_;
    const auto rows = std::size_t(c.rows.size());
    const auto owners = std::size_t(c.owners.size());
    foldedDot_ = foldText(QStringLiteral("·"));

    // The texts first, side by side: folding is what costs.
    std::vector<QString> names(owners), caseFoldedKeywords(owners);
    std::vector<QStringList> nameWords(owners), keywordWords(owners);
    std::vector<std::uint8_t> hasKeywords(owners, 0), joins(owners, 0), foldAsCase(owners, 0);
    inPieces(owners, 256, [&](std::size_t from, std::size_t to) {
        for (std::size_t o = from; o < to; ++o) {
            const CommandCatalogue::Owner& owner = c.owners[qsizetype(o)];
            names[o] = caseFoldedShared(owner.name);
            nameWords[o] = piecesOf(foldShared(owner.name));
            if (owner.keywords && !owner.keywords->isEmpty()) {
                const QString keywords = foldText(*owner.keywords);
                hasKeywords[o] = 1;
                caseFoldedKeywords[o] = caseFoldedShared(*owner.keywords);
                foldAsCase[o] = keywords == caseFoldedKeywords[o];
                joins[o] = joinsAcross(keywords);
                keywordWords[o] = piecesOf(keywords);
            }
        }
    });
    std::vector<RowTexts> texts(rows);
    inPieces(rows, 4096, [&](std::size_t from, std::size_t to) {
        for (std::size_t r = from; r < to; ++r) {
            RowTexts& t = texts[r];
            const CommandRow& row = c.rows[qsizetype(r)];
            const CommandCatalogue::Owner& owner = c.owners[qsizetype(c.owner[r])];
            const QString& route = row[0];
            const QString& id = owner.id;
            t.prefixed
                = !id.isEmpty() && route.size() > id.size() + 1 && route.startsWith(id) && route[id.size()] == u':';
            t.tail = t.prefixed ? route.mid(id.size() + 1) : route;
            t.routeFolds = foldsToItself(route);
            if (!t.routeFolds)
                t.foldedRoute = foldText(route);
            const QString& title = row[2];
            const QString& name = owner.name;
            if (title == name) {
                t.title = std::uint8_t(Title::Name);
            } else if (title.size() > name.size() + dot.size() && title.startsWith(name)
                && QStringView(title).sliced(name.size(), dot.size()) == dot) {
                t.title = std::uint8_t(Title::NameAndCommand);
                const QString command = title.mid(name.size() + dot.size());
                t.titleTail = caseFoldedShared(command);
                // The command is in the route already, as it folds.
                if (!(t.routeFolds && command == t.tail))
                    t.foldedTitle = foldShared(command);
            } else {
                t.title = std::uint8_t(Title::Own);
                t.titleTail = caseFolded(title);
                t.foldedTitle = foldText(title);
            }
        }
    });

    // Then each text numbered once, in the order it comes.
    Atoms routes, titles, folded, words;
    routes.numbers.reserve(qsizetype(rows / 2 + owners));
    titles.numbers.reserve(qsizetype(rows / 2 + owners));
    ownerId_.resize(owners);
    ownerName_.resize(owners);
    std::vector<std::uint32_t> ownerPairs, idPairs, namePairs, foldedNamePairs, keywordPairs;
    ownerPairs.reserve(2 * rows);
    // A word an owner has twice is taken once: the last owner that took each.
    std::vector<std::uint32_t> tookName, tookKeyword;
    const auto once = [](std::vector<std::uint32_t>& took, std::uint32_t atom, std::uint32_t owner) {
        if (atom >= took.size())
            took.resize(std::max<std::size_t>(atom + 1, 2 * took.size()), none);
        if (took[atom] == owner)
            return false;
        took[atom] = owner;
        return true;
    };
    for (std::size_t o = 0; o < owners; ++o) {
        const CommandCatalogue::Owner& owner = c.owners[qsizetype(o)];
        const auto number = std::uint32_t(o);
        ownerId_[o] = routes(owner.id);
        ownerName_[o] = titles(names[o]);
        idPairs.insert(idPairs.end(), { ownerId_[o], number });
        namePairs.insert(namePairs.end(), { ownerName_[o], number });
        for (const QString& word : std::as_const(nameWords[o]))
            if (const std::uint32_t atom = words(word); once(tookName, atom, number))
                foldedNamePairs.insert(foldedNamePairs.end(), { atom, number });
        if (hasKeywords[o]) {
            keywordOwnerList_.push_back(number);
            caseFoldedKeywords_.push_back(std::move(caseFoldedKeywords[o]));
            keywordsFoldAsCase_.push_back(foldAsCase[o]);
            for (const QString& word : std::as_const(keywordWords[o]))
                if (const std::uint32_t atom = words(word); once(tookKeyword, atom, number))
                    keywordPairs.insert(keywordPairs.end(), { atom, number });
            if (joins[o])
                irregularOwners_.push_back(number);
        }
        nameWords[o] = {};
        keywordWords[o] = {};
        ownerById_.insert(owner.id, number); // a second owner of one id keeps the first
    }
    // The plug-ins' words are indexed while the rows are worked through.
    auto wordIndex = std::async(std::launch::async, [&words] { return SubstringIndex(words.texts); });

    routeTail_.resize(rows);
    prefixed_.assign(rows, 0);
    foldedRoute_.assign(rows, 0);
    title_.resize(rows);
    titleTail_.assign(rows, none);
    titleFromRoute_.assign(rows, 0);
    foldedParts_[0].assign(rows, none);
    foldedParts_[1].assign(rows, none);
    subtitle_.resize(rows);

    // The route tails, numbered in pieces side by side and then joined: a piece
    // hands over each of its texts once, however many of its rows share it.
    struct Piece {
        std::size_t from = 0, to = 0;
        QHash<QString, std::uint32_t> numbers;
        QStringList texts;
        std::vector<std::uint32_t> local; // per row of the piece
        std::vector<std::uint32_t> global; // per text of the piece
    };
    const std::size_t pieceCount
        = std::clamp<std::size_t>(rows / 4096, 1, std::max(1u, std::thread::hardware_concurrency()));
    std::vector<Piece> pieces(pieceCount);
    for (std::size_t p = 0; p < pieceCount; ++p) {
        pieces[p].from = rows * p / pieceCount;
        pieces[p].to = rows * (p + 1) / pieceCount;
    }
    const auto eachPiece = [&](auto&& work) {
        std::vector<std::thread> helpers;
        for (std::size_t p = 1; p < pieceCount; ++p)
            helpers.emplace_back([&work, &pieces, p] { work(pieces[p]); });
        work(pieces[0]);
        for (std::thread& helper : helpers)
            helper.join();
    };
    eachPiece([&](Piece& piece) {
        piece.local.resize(piece.to - piece.from);
        for (std::size_t r = piece.from; r < piece.to; ++r) {
            auto it = piece.numbers.constFind(texts[r].tail);
            if (it == piece.numbers.constEnd()) {
                it = piece.numbers.insert(texts[r].tail, std::uint32_t(piece.texts.size()));
                piece.texts.append(texts[r].tail);
            }
            piece.local[r - piece.from] = *it;
        }
    });
    for (Piece& piece : pieces) {
        piece.global.resize(std::size_t(piece.texts.size()));
        for (qsizetype i = 0; i < piece.texts.size(); ++i)
            piece.global[std::size_t(i)] = routes(piece.texts[i]);
        piece.numbers = {};
        piece.texts = {};
    }
    eachPiece([&](Piece& piece) {
        for (std::size_t r = piece.from; r < piece.to; ++r) {
            RowTexts& t = texts[r];
            routeTail_[r] = piece.global[piece.local[r - piece.from]];
            prefixed_[r] = t.prefixed;
            foldedRoute_[r] = t.routeFolds;
            title_[r] = Title(t.title);
            if (title_[r] == Title::NameAndCommand && t.titleTail == t.tail) {
                // "name · command" whose command is the route's tail, as it folds:
                // the route's text serves the title too.
                titleFromRoute_[r] = 1;
                titleTail_[r] = routeTail_[r];
                t.titleTail = QString();
            }
            t.tail = QString();
        }
    });
    pieces = {};

    // The rest is the odd route or title, and the subtitles, which are mostly a
    // plug-in's summary, one text shared by all its rows: the same text as the row
    // before is the same atom.
    QHash<QString, std::uint32_t> subtitles;
    const QString* previousSubtitle = nullptr;
    std::uint32_t previousAtom = none;
    for (std::size_t r = 0; r < rows; ++r) {
        RowTexts& t = texts[r];
        if (!t.routeFolds)
            foldedParts_[0][r] = folded(t.foldedRoute);
        if (!t.titleTail.isNull())
            titleTail_[r] = titles(t.titleTail);
        if (!t.foldedTitle.isNull())
            foldedParts_[1][r] = folded(t.foldedTitle);
        const QString& subtitle = c.rows[qsizetype(r)][3];
        if (!previousSubtitle || !subtitle.isSharedWith(*previousSubtitle)) {
            auto it = subtitles.constFind(subtitle);
            if (it == subtitles.constEnd())
                it = subtitles.insert(subtitle, folded(foldText(subtitle)));
            previousAtom = *it;
            previousSubtitle = &subtitle;
        }
        subtitle_[r] = previousAtom;
    }
    // `folded` has numbered the rows' folded texts whole; what is indexed are their pieces.
    Atoms rowWords;
    std::vector<std::uint32_t> wordTextPairs, tookWord;
    for (qsizetype f = 0; f < folded.texts.size(); ++f)
        for (const QString& word : piecesOf(folded.texts[f]))
            if (const std::uint32_t atom = rowWords(word); once(tookWord, atom, std::uint32_t(f)))
                wordTextPairs.insert(wordTextPairs.end(), { atom, std::uint32_t(f) });

    std::vector<std::uint32_t> tailPairs, titlePairs, foldedPairs;
    tailPairs.reserve(2 * rows);
    foldedPairs.reserve(2 * rows);
    for (std::size_t r = 0; r < rows; ++r) {
        const auto row = std::uint32_t(r);
        ownerPairs.insert(ownerPairs.end(), { c.owner[r], row });
        tailPairs.insert(tailPairs.end(), { routeTail_[r], row });
        if (titleTail_[r] != none && !titleFromRoute_[r])
            titlePairs.insert(titlePairs.end(), { titleTail_[r], row });
        for (const std::vector<std::uint32_t>* part : { &foldedParts_[0], &foldedParts_[1], &subtitle_ })
            if ((*part)[r] != none)
                foldedPairs.insert(foldedPairs.end(), { (*part)[r], row });
        if (prefixed_[r])
            prefixedRows_.push_back(row);
        if (title_[r] == Title::NameAndCommand)
            joinedTitles_.push_back(row);
    }
    texts = {};
    routeAtoms_ = std::move(routes.numbers);

    // The three indexes side by side; each builds its parts side by side too.
    auto routeIndex = std::async(std::launch::async, [&routes] { return SubstringIndex(routes.texts); });
    auto titleIndex = std::async(std::launch::async, [&titles] { return SubstringIndex(titles.texts); });
    folded_ = SubstringIndex(rowWords.texts);
    routes_ = routeIndex.get();
    titles_ = titleIndex.get();
    plugins_ = wordIndex.get();

    const auto routeAtoms = std::size_t(routes.texts.size());
    const auto titleAtoms = std::size_t(titles.texts.size());
    const auto foldedAtoms = std::size_t(folded.texts.size());
    const auto pluginAtoms = std::size_t(words.texts.size());
    foldedWordTexts_ = Csr::of(wordTextPairs, std::size_t(rowWords.texts.size()));
    ownerRows_ = Csr::of(ownerPairs, owners);
    routeTailRows_ = Csr::of(tailPairs, routeAtoms);
    routeIdOwners_ = Csr::of(idPairs, routeAtoms);
    titleTailRows_ = Csr::of(titlePairs, titleAtoms);
    titleNameOwners_ = Csr::of(namePairs, titleAtoms);
    foldedRows_ = Csr::of(foldedPairs, foldedAtoms);
    foldedNameOwners_ = Csr::of(foldedNamePairs, pluginAtoms);
    foldedKeywordOwners_ = Csr::of(keywordPairs, pluginAtoms);
    seen_.assign(rows, 0);
    graded_.assign(rows, 0);
}

CommandIndex::~CommandIndex() = default;

template <class Produce> std::vector<std::uint32_t> CommandIndex::gather(Produce&& produce) const
{
    if (++seenStamp_ == 0) {
        std::fill(seen_.begin(), seen_.end(), 0);
        seenStamp_ = 1;
    }
    const std::uint32_t stamp = seenStamp_;
    std::vector<std::uint32_t> rows;
    produce([&](std::uint32_t row) {
        if (seen_[row] != stamp) {
            seen_[row] = stamp;
            rows.push_back(row);
        }
    });
    // Many rows: in order by one pass over the marks rather than by sorting.
    if (rows.size() * 16 > seen_.size()) {
        std::size_t at = 0;
        for (std::uint32_t r = 0; r < std::uint32_t(seen_.size()); ++r)
            if (seen_[r] == stamp)
                rows[at++] = r;
    } else {
        std::sort(rows.begin(), rows.end());
    }
    return rows;
}

template <class Visit> void CommandIndex::routeEqual(QStringView text, Visit&& visit) const
{
    if (auto atom = routeAtoms_.constFind(text.toString()); atom != routeAtoms_.constEnd())
        routeTailRows_.each(*atom, [&](std::uint32_t r) {
            if (!prefixed_[r])
                visit(r);
        });
    for (qsizetype colon = text.indexOf(u':'); colon >= 0; colon = text.indexOf(u':', colon + 1)) {
        const auto owner = ownerById_.constFind(text.left(colon).toString());
        const auto rest = routeAtoms_.constFind(text.mid(colon + 1).toString());
        if (owner == ownerById_.constEnd() || rest == routeAtoms_.constEnd())
            continue;
        ownerRows_.each(*owner, [&](std::uint32_t r) {
            if (prefixed_[r] && routeTail_[r] == *rest)
                visit(r);
        });
    }
}

template <class Visit> void CommandIndex::routeStarting(QStringView text, Visit&& visit) const
{
    for (std::uint32_t atom : routes_.starting(text)) {
        routeTailRows_.each(atom, [&](std::uint32_t r) {
            if (!prefixed_[r])
                visit(r);
        });
        // An id that begins with the text: so do the routes "id:…".
        routeIdOwners_.each(atom, [&](std::uint32_t o) {
            ownerRows_.each(o, [&](std::uint32_t r) {
                if (prefixed_[r])
                    visit(r);
            });
        });
    }
    // Longer than the id: "id:" and the beginning of a tail.
    for (qsizetype colon = text.indexOf(u':'); colon >= 0; colon = text.indexOf(u':', colon + 1)) {
        const auto owner = ownerById_.constFind(text.left(colon).toString());
        if (owner == ownerById_.constEnd())
            continue;
        const QStringView rest = text.sliced(colon + 1);
        ownerRows_.each(*owner, [&](std::uint32_t r) {
            if (prefixed_[r] && routeTail(r).startsWith(rest))
                visit(r);
        });
    }
}

template <class Visit> void CommandIndex::routeContaining(QStringView text, Visit&& visit) const
{
    for (std::uint32_t atom : routes_.containing(text)) {
        routeTailRows_.each(atom, visit);
        routeIdOwners_.each(atom, [&](std::uint32_t o) {
            ownerRows_.each(o, [&](std::uint32_t r) {
                if (prefixed_[r])
                    visit(r);
            });
        });
    }
    // Across the colon of "id:tail": the end of an id, the colon, the beginning of
    // a tail.
    const CommandCatalogue& c = *catalogue_;
    for (qsizetype colon = text.indexOf(u':'); colon >= 0; colon = text.indexOf(u':', colon + 1)) {
        const QStringView before = text.first(colon);
        const QStringView after = text.sliced(colon + 1);
        if (before.isEmpty()) {
            if (after.isEmpty()) {
                for (std::uint32_t r : prefixedRows_)
                    visit(r);
                continue;
            }
            for (std::uint32_t atom : routes_.starting(after))
                routeTailRows_.each(atom, [&](std::uint32_t r) {
                    if (prefixed_[r])
                        visit(r);
                });
            continue;
        }
        for (std::uint32_t o = 0; o < std::uint32_t(c.owners.size()); ++o) {
            if (!c.owners[qsizetype(o)].id.endsWith(before))
                continue;
            ownerRows_.each(o, [&](std::uint32_t r) {
                if (prefixed_[r] && routeTail(r).startsWith(after))
                    visit(r);
            });
        }
    }
}

template <class Visit> void CommandIndex::titleContaining(QStringView text, Visit&& visit) const
{
    for (std::uint32_t atom : titles_.containing(text)) {
        titleTailRows_.each(atom, visit);
        titleNameOwners_.each(atom, [&](std::uint32_t o) {
            ownerRows_.each(o, [&](std::uint32_t r) {
                if (title_[r] != Title::Own)
                    visit(r);
            });
        });
    }
    const auto fromRoute = [&](std::uint32_t r) {
        if (titleFromRoute_[r])
            visit(r);
    };
    for (std::uint32_t atom : routes_.containing(text))
        routeTailRows_.each(atom, fromRoute);
    // Across " · " of "name · command": the text, laid over the dot's three
    // characters at each place where it fits them.
    const qsizetype size = text.size();
    const qsizetype width = dot.size();
    for (qsizetype at = 1 - width; at < size; ++at) {
        bool fits = true;
        for (qsizetype i = 0; i < width && fits; ++i)
            if (at + i >= 0 && at + i < size)
                fits = text[at + i] == dot[i];
        if (!fits)
            continue;
        const QStringView before = text.first(std::max<qsizetype>(at, 0));
        const QStringView after = text.sliced(std::min(at + width, size));
        if (before.isEmpty()) {
            if (after.isEmpty()) {
                for (std::uint32_t r : joinedTitles_)
                    visit(r);
                continue;
            }
            for (std::uint32_t atom : titles_.starting(after))
                titleTailRows_.each(atom, [&](std::uint32_t r) {
                    if (title_[r] == Title::NameAndCommand)
                        visit(r);
                });
            for (std::uint32_t atom : routes_.starting(after))
                routeTailRows_.each(atom, fromRoute);
            continue;
        }
        for (std::uint32_t o = 0; o < std::uint32_t(ownerName_.size()); ++o) {
            if (!titles_.text(ownerName_[o]).endsWith(before))
                continue;
            ownerRows_.each(o, [&](std::uint32_t r) {
                if (title_[r] == Title::NameAndCommand && titleTail(r).startsWith(after))
                    visit(r);
            });
        }
    }
}

template <class Visit> void CommandIndex::combinedContaining(QStringView word, Visit&& visit) const
{
    routeContaining(word, [&](std::uint32_t r) {
        if (foldedRoute_[r])
            visit(r);
    });
    for (std::uint32_t atom : folded_.containing(word))
        foldedWordTexts_.each(atom, [&](std::uint32_t text) { foldedRows_.each(text, visit); });
    for (std::uint32_t atom : plugins_.containing(word)) {
        foldedNameOwners_.each(atom, [&](std::uint32_t o) {
            ownerRows_.each(o, [&](std::uint32_t r) {
                if (title_[r] != Title::Own)
                    visit(r);
            });
        });
        foldedKeywordOwners_.each(atom, [&](std::uint32_t o) { ownerRows_.each(o, visit); });
    }
    if (word == foldedDot_)
        for (std::uint32_t r : joinedTitles_)
            visit(r);
}

std::vector<std::uint32_t> CommandIndex::keywordOwners(const QStringList& words) const
{
    const CommandCatalogue& c = *catalogue_;
    // The case-insensitive comparison, on the keywords as they were case-folded
    // once when a needle allows it.
    const bool foldable = std::all_of(words.cbegin(), words.cend(), [](const QString& w) { return caseFoldable(w); });
    QStringList needles;
    if (foldable)
        for (const QString& word : words)
            needles << caseFolded(word);
    const auto position = [this](std::uint32_t o) -> qsizetype {
        const auto at = std::lower_bound(keywordOwnerList_.cbegin(), keywordOwnerList_.cend(), o);
        return at == keywordOwnerList_.cend() || *at != o ? -1 : at - keywordOwnerList_.cbegin();
    };
    const auto matches = [&](std::uint32_t o) {
        if (foldable) {
            const qsizetype at = position(o);
            return at >= 0 && containsEvery(caseFoldedKeywords_[std::size_t(at)], needles, Qt::CaseSensitive);
        }
        const std::optional<QString>& keywords = c.owners[qsizetype(o)].keywords;
        return keywords && !keywords->isEmpty() && containsEvery(*keywords, words, Qt::CaseInsensitive);
    };
    // What the case-insensitive comparison finds, the folded one finds too: the
    // folded keywords give the candidates, the comparison itself decides.
    QStringList folded;
    bool pieces = true;
    // Where folding only folds case, of the words and of an owner's keywords, the
    // folded comparison is the case-insensitive one and decides alone.
    bool onlyCase = foldable;
    for (qsizetype w = 0; w < words.size(); ++w) {
        const QString piece = foldText(words[w]);
        pieces = pieces && !piece.contains(u' ') && !joinsAcross(piece);
        onlyCase = onlyCase && piece == needles[w];
        if (!piece.isEmpty())
            folded << piece;
    }
    std::vector<std::uint32_t> found;
    if (!pieces) {
        for (std::uint32_t o = 0; o < std::uint32_t(c.owners.size()); ++o)
            if (matches(o))
                found.push_back(o);
        return found;
    }
    // The owners whose keywords hold every piece, each in one of their words.
    std::vector<std::uint32_t> candidates = keywordOwnerList_;
    for (const QString& piece : std::as_const(folded)) {
        if (candidates.empty())
            break;
        std::vector<std::uint32_t> holding;
        for (std::uint32_t atom : plugins_.containing(piece))
            foldedKeywordOwners_.each(atom, [&](std::uint32_t o) { holding.push_back(o); });
        std::sort(holding.begin(), holding.end());
        holding.erase(std::unique(holding.begin(), holding.end()), holding.end());
        std::vector<std::uint32_t> both;
        std::set_intersection(
            candidates.begin(), candidates.end(), holding.begin(), holding.end(), std::back_inserter(both));
        candidates.swap(both);
    }
    for (std::uint32_t o : candidates)
        if (const qsizetype at = onlyCase ? position(o) : -1;
            (at >= 0 && keywordsFoldAsCase_[std::size_t(at)]) || matches(o))
            found.push_back(o);
    for (std::uint32_t o : irregularOwners_)
        if (matches(o))
            found.push_back(o);
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

std::vector<std::uint32_t> CommandIndex::combinedRows(const QStringList& foldedWords) const
{
    const CommandCatalogue& c = *catalogue_;
    QStringList words;
    bool pieces = true;
    for (const QString& word : foldedWords) {
        if (word.isEmpty())
            continue; // in every text
        words << word;
        pieces = pieces && !word.contains(u' ');
    }
    std::vector<std::uint32_t> rows;
    if (!pieces) {
        // A word with a blank may reach across two parts: each row read whole.
        for (std::uint32_t r = 0; r < std::uint32_t(c.rows.size()); ++r) {
            const CommandRow& row = c.rows[qsizetype(r)];
            const std::optional<QString>& keywords = c.owners[qsizetype(c.owner[r])].keywords;
            const QString text = row[0] + u' ' + row[2] + u' ' + row[3] + u' ' + keywords.value_or(QString());
            if (containsEvery(foldText(text), words, Qt::CaseSensitive))
                rows.push_back(r);
        }
        return rows;
    }
    if (words.isEmpty()) {
        rows.resize(c.rows.size());
        for (std::uint32_t r = 0; r < std::uint32_t(rows.size()); ++r)
            rows[r] = r;
        return rows;
    }
    rows = gather([&](auto visit) { combinedContaining(words.first(), visit); });
    for (qsizetype w = 1; w < words.size() && !rows.empty(); ++w) {
        const std::vector<std::uint32_t> more = gather([&](auto visit) { combinedContaining(words[w], visit); });
        std::vector<std::uint32_t> both;
        std::set_intersection(rows.begin(), rows.end(), more.begin(), more.end(), std::back_inserter(both));
        rows.swap(both);
    }
    return rows;
}

std::vector<std::pair<int, std::uint32_t>> CommandIndex::scored(
    const CommandSearch& search, qsizetype limit, const std::vector<bool>& live) const
{
    const CommandCatalogue& c = *catalogue_;
    if (++gradedStamp_ == 0) {
        std::fill(graded_.begin(), graded_.end(), 0);
        gradedStamp_ = 1;
    }
    const std::uint32_t stamp = gradedStamp_;
    std::vector<std::pair<int, std::uint32_t>> result;
    const auto full = [&] { return limit >= 0 && qsizetype(result.size()) >= limit; };
    // The rows come in table order: once the limit is reached the rest would be cut.
    const auto grade = [&](const std::vector<std::uint32_t>& rows, int score) {
        for (std::uint32_t row : rows) {
            if (full())
                break;
            if (graded_[row] != stamp && live[c.owner[row]]) {
                graded_[row] = stamp;
                result.push_back({ score, row });
            }
        }
    };
    const QString& term = search.term;
    grade(gather([&](auto visit) { routeEqual(term, visit); }), 6);
    if (!full())
        grade(gather([&](auto visit) { routeStarting(term, visit); }), 5);
    if (!full()) {
        if (caseFoldable(term)) {
            grade(gather([&](auto visit) { titleContaining(caseFolded(term), visit); }), 4);
        } else {
            // A needle outside the basic plane: the plain comparison, row by row.
            std::vector<std::uint32_t> rows;
            for (std::uint32_t r = 0; r < std::uint32_t(c.rows.size()); ++r)
                if (c.rows[qsizetype(r)][2].contains(term, Qt::CaseInsensitive))
                    rows.push_back(r);
            grade(rows, 4);
        }
    }
    if (!full())
        grade(gather([&](auto visit) { routeContaining(term, visit); }), 3);
    if (!full()) {
        std::vector<std::uint32_t> rows = gather([&](auto visit) {
            for (std::uint32_t o : keywordOwners(search.words))
                ownerRows_.each(o, visit);
        });
        if (search.quickActions) {
            const std::vector<std::uint32_t> more = combinedRows(search.foldedWords);
            std::vector<std::uint32_t> both;
            std::set_union(rows.begin(), rows.end(), more.begin(), more.end(), std::back_inserter(both));
            rows.swap(both);
        }
        grade(rows, 2);
    }
    if (limit >= 0 && qsizetype(result.size()) > limit)
        result.resize(std::size_t(limit));
    return result;
}
