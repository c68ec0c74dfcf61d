#include "panel/SubstringIndex.h"

#include <QChar>

#include <algorithm>
#include <atomic>
#include <semaphore>
#include <thread>
#include <utility>

namespace {
using Index = std::uint32_t;

// The names of the level below, as the algorithm reads them.
struct Names {
    const std::int32_t* names;
    std::int32_t operator()(std::int32_t i) const { return names[i]; }
};

// SA-IS (Nong, Zhang and Chan): the suffix array of `s`, n symbols over [0, k)
// whose last one is 0 and the only 0, in time linear in n. `Text` reads symbol i;
// the top level reads the texts where they lie, the levels below their own names.
template <class Text> void suffixArray(const Text& s, std::int32_t* sa, std::int32_t n, std::int32_t k)
{
    if (n == 1) {
        sa[0] = 0; // the closing 0 alone
        return;
    }
    // S-type: smaller than the suffix after it (a byte each: quicker to read than bits).
    std::vector<std::uint8_t> small(static_cast<std::size_t>(n));
    small[std::size_t(n - 1)] = 1;
    for (std::int32_t i = n - 2; i >= 0; --i)
        small[std::size_t(i)] = s(i) < s(i + 1) || (s(i) == s(i + 1) && small[std::size_t(i + 1)]);
    const auto leftmost = [&](std::int32_t i) { return i > 0 && small[std::size_t(i)] && !small[std::size_t(i - 1)]; };

    std::vector<std::int32_t> counts(static_cast<std::size_t>(k), 0), bucket(static_cast<std::size_t>(k));
    for (std::int32_t i = 0; i < n; ++i)
        ++counts[std::size_t(s(i))];
    const auto heads = [&] {
        std::int32_t sum = 0;
        for (std::int32_t c = 0; c < k; ++c) {
            bucket[std::size_t(c)] = sum;
            sum += counts[std::size_t(c)];
        }
    };
    const auto tails = [&] {
        std::int32_t sum = 0;
        for (std::int32_t c = 0; c < k; ++c) {
            sum += counts[std::size_t(c)];
            bucket[std::size_t(c)] = sum;
        }
    };
    const auto induce = [&] {
        heads();
        for (std::int32_t i = 0; i < n; ++i) {
            const std::int32_t j = sa[i] - 1;
            if (sa[i] > 0 && !small[std::size_t(j)])
                sa[bucket[std::size_t(s(j))]++] = j;
        }
        tails();
        for (std::int32_t i = n - 1; i >= 0; --i) {
            const std::int32_t j = sa[i] - 1;
            if (sa[i] > 0 && small[std::size_t(j)])
                sa[--bucket[std::size_t(s(j))]] = j;
        }
    };

    // 1. The leftmost S-type positions at the ends of their buckets, then induced:
    // the substrings between them come out sorted.
    std::fill(sa, sa + n, -1);
    tails();
    for (std::int32_t i = 1; i < n; ++i)
        if (leftmost(i))
            sa[--bucket[std::size_t(s(i))]] = i;
    induce();

    // 2. Those substrings, named in their order (equal ones alike).
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < n; ++i)
        if (leftmost(sa[i]))
            sa[count++] = sa[i];
    std::fill(sa + count, sa + n, -1);
    std::int32_t names = 0, previous = -1;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t position = sa[i];
        bool differs = previous < 0;
        for (std::int32_t d = 0; !differs; ++d) {
            if (s(position + d) != s(previous + d)
                || small[std::size_t(position + d)] != small[std::size_t(previous + d)])
                differs = true;
            else if (d > 0 && (leftmost(position + d) || leftmost(previous + d)))
                break;
        }
        if (differs) {
            ++names;
            previous = position;
        }
        sa[count + position / 2] = names - 1;
    }
    for (std::int32_t i = n - 1, j = n - 1; i >= count; --i)
        if (sa[i] >= 0)
            sa[j--] = sa[i];

    // 3. The suffixes that begin at those positions, sorted by their names: at once
    // when every name is different, else by the same method one level down.
    std::int32_t* reduced = sa + n - count;
    if (names < count)
        suffixArray(Names { reduced }, sa, count, names);
    else
        for (std::int32_t i = 0; i < count; ++i)
            sa[reduced[i]] = i;

    // 4. Every suffix, induced from the sorted leftmost ones.
    for (std::int32_t i = 1, j = 0; i < n; ++i)
        if (leftmost(i))
            reduced[j++] = i;
    for (std::int32_t i = 0; i < count; ++i)
        sa[i] = reduced[sa[i]];
    std::fill(sa + count, sa + n, -1);
    tails();
    for (std::int32_t i = count - 1; i >= 0; --i) {
        const std::int32_t j = sa[i];
        sa[i] = -1;
        sa[--bucket[std::size_t(s(j))]] = j;
    }
    induce();
}

struct Range {
    std::size_t from = 0, to = 0; // into the suffixes
    std::size_t size() const { return to - from; }
};
} // namespace

// A run of whole texts with their suffix array. Each text is followed by one place
// that ends it (marked in `ends`; its code unit means nothing).
struct SubstringIndex::Part {
    Index first = 0; // the first text's number in the whole index
    std::vector<char16_t> chars;
    std::vector<std::uint64_t> ends;
    std::vector<Index> starts; // where each text begins (numbered within the part), and where the next would
    std::vector<Index> suffixes; // every character's position, in the order of the suffixes
    std::vector<Index> sortedTexts; // the texts in order

    Index texts() const { return Index(starts.size() - 1); }
    bool isEnd(Index position) const { return (ends[position >> 6] >> (position & 63)) & 1; }
    Index textOf(Index position) const
    {
        return Index(std::upper_bound(starts.begin(), starts.end(), position) - starts.begin()) - 1;
    }
    QStringView text(Index local) const
    {
        return QStringView(chars.data() + starts[local], qsizetype(starts[local + 1] - starts[local] - 1));
    }

    void build(const QStringList& all, qsizetype from, qsizetype to)
    {
        first = Index(from);
        std::size_t total = 0;
        for (qsizetype t = from; t < to; ++t)
            total += std::size_t(all[t].size()) + 1;
        chars.reserve(total);
        ends.assign(total / 64 + 1, 0);
        starts.reserve(std::size_t(to - from) + 1);
        for (qsizetype t = from; t < to; ++t) {
            starts.push_back(Index(chars.size()));
            for (QChar c : all[t])
                chars.push_back(c.unicode());
            ends[chars.size() >> 6] |= std::uint64_t(1) << (chars.size() & 63);
            chars.push_back(0);
        }
        starts.push_back(Index(chars.size()));

        // Every place that ends a text reads as 1, below every character (2 and
        // up), so that a text sorts before the longer ones it begins; a 0 closes
        // the whole.
        const std::int32_t n = std::int32_t(chars.size()) + 1;
        std::vector<std::int32_t> sa(static_cast<std::size_t>(n));
        {
            // Read as one flat array: the algorithm reads each symbol many times.
            std::vector<std::int32_t> symbols(static_cast<std::size_t>(n));
            for (std::int32_t i = 0; i + 1 < n; ++i)
                symbols[std::size_t(i)] = isEnd(Index(i)) ? 1 : std::int32_t(chars[std::size_t(i)]) + 2;
            symbols[std::size_t(n - 1)] = 0;
            suffixArray(Names { symbols.data() }, sa.data(), n, 0x10000 + 2);
        }
        suffixes.reserve(chars.size() - std::size_t(to - from));
        for (std::int32_t position : sa)
            if (position < n - 1 && !isEnd(Index(position)))
                suffixes.push_back(Index(position));
        sa = {};

        // The suffixes that are whole texts, in order, are the texts in order (an
        // empty text has no suffix: it begins with no needle that has characters).
        for (Index position : suffixes)
            if (const Index t = textOf(position); position == starts[t])
                sortedTexts.push_back(t);
    }

    // <0, 0 or >0: the suffix at `position`, cut to the needle's length, against the needle.
    int compare(Index position, QStringView needle) const
    {
        for (qsizetype j = 0; j < needle.size(); ++j) {
            if (isEnd(position + Index(j)))
                return -1; // the suffix is shorter
            const char16_t c = chars[position + Index(j)];
            const char16_t d = needle[j].unicode();
            if (c != d)
                return c < d ? -1 : 1;
        }
        return 0;
    }

    Range find(QStringView needle) const
    {
        const auto below = [&](Index position, QStringView text) { return compare(position, text) < 0; };
        const auto above = [&](QStringView text, Index position) { return compare(position, text) > 0; };
        const auto from = std::lower_bound(suffixes.begin(), suffixes.end(), needle, below);
        const auto to = std::upper_bound(from, suffixes.end(), needle, above);
        return { std::size_t(from - suffixes.begin()), std::size_t(to - suffixes.begin()) };
    }
};

SubstringIndex::SubstringIndex() = default;
SubstringIndex::~SubstringIndex() = default;

SubstringIndex::SubstringIndex(const QStringList& texts, std::size_t partLimit)
    : count_(texts.size())
{
    // Whole texts to a part, about a million characters each.
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    qsizetype from = 0;
    std::size_t size = 0;
    for (qsizetype t = 0; t < texts.size(); ++t) {
        size += std::size_t(texts[t].size()) + 1;
        if (size >= partLimit) {
            ranges.push_back({ from, t + 1 });
            from = t + 1;
            size = 0;
        }
    }
    if (from < texts.size() || ranges.empty())
        ranges.push_back({ from, texts.size() });
    parts_.resize(ranges.size());

    // As many parts at once as the machine has threads, also when several indexes
    // are built at the same time: what a part needs while it is built is held by
    // that many at most.
    static std::counting_semaphore<> slots(std::max<std::ptrdiff_t>(1, std::thread::hardware_concurrency()));
    std::atomic<std::size_t> next { 0 };
    const auto work = [&] {
        for (std::size_t part; (part = next++) < ranges.size();) {
            slots.acquire();
            parts_[part].build(texts, ranges[part].first, ranges[part].second);
            slots.release();
        }
    };
    const std::size_t helpers
        = std::min<std::size_t>(ranges.size(), std::max(1u, std::thread::hardware_concurrency())) - 1;
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    for (std::size_t i = 0; i < helpers; ++i)
        threads.emplace_back(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
    mark_.assign(std::size_t(count_), 0);
}

SubstringIndex::SubstringIndex(SubstringIndex&& other) noexcept
{
    *this = std::move(other);
}

SubstringIndex& SubstringIndex::operator=(SubstringIndex&& other) noexcept
{
    parts_ = std::move(other.parts_);
    count_ = std::exchange(other.count_, 0);
    mark_ = std::move(other.mark_);
    stamp_ = other.stamp_;
    return *this;
}

QStringView SubstringIndex::text(Index index) const
{
    const auto part
        = std::upper_bound(parts_.begin(), parts_.end(), index, [](Index i, const Part& p) { return i < p.first; });
    const Part& holder = *(part - 1);
    return holder.text(index - holder.first);
}

std::vector<Index> SubstringIndex::containingAll(const QList<QStringView>& needles) const
{
    std::vector<Index> found;
    QList<QStringView> pieces;
    for (QStringView needle : needles)
        if (!needle.isEmpty())
            pieces.append(needle);
    if (pieces.isEmpty()) {
        found.resize(std::size_t(count_));
        for (Index t = 0; t < Index(count_); ++t)
            found[t] = t;
        return found;
    }
    std::lock_guard lock(scratchMutex_);
    for (const Part& part : parts_)
        containingAll(part, pieces, found);
    return found;
}

void SubstringIndex::containingAll(const Part& part, const QList<QStringView>& pieces, std::vector<Index>& found) const
{
    const auto fresh = [this] {
        if (++stamp_ == 0) {
            std::fill(mark_.begin(), mark_.end(), 0);
            stamp_ = 1;
        }
    };
    // The rarest needle gives the candidates; each text once.
    std::vector<Range> ranges;
    for (QStringView piece : pieces)
        ranges.push_back(part.find(piece));
    qsizetype rarest = 0;
    for (qsizetype i = 1; i < pieces.size(); ++i)
        if (ranges[std::size_t(i)].size() < ranges[std::size_t(rarest)].size())
            rarest = i;
    std::vector<Index> here;
    const Range& range = ranges[std::size_t(rarest)];
    // A needle found in many places (one for every eight texts or more: a letter,
    // typed first) is looked for along the texts, in order: cheaper than finding
    // the text of each place and sorting them.
    const bool read = range.size() * 8 >= part.texts();
    if (read) {
        // One pass along all the texts: from each place of the needle's first code
        // unit (found many at a time by QString's vectorized search), the needle
        // is checked whole and within its text; a text that holds it is left for
        // the next one.
        const QStringView all(part.chars.data(), qsizetype(part.chars.size()));
        const QStringView needle = pieces[rarest];
        const QChar first = needle[0];
        Index t = 0;
        for (qsizetype at = all.indexOf(first); at >= 0;) {
            while (part.starts[t + 1] <= Index(at))
                ++t;
            const qsizetype end = qsizetype(part.starts[t + 1]) - 1; // the place that ends the text
            if (at + needle.size() <= end && all.sliced(at, needle.size()) == needle) {
                here.push_back(part.first + t);
                at = all.indexOf(first, end + 1);
            } else {
                at = all.indexOf(first, at + 1);
            }
        }
    } else {
        fresh();
        for (std::size_t x = range.from; x < range.to; ++x) {
            const Index t = part.first + part.textOf(part.suffixes[x]);
            if (mark_[t] != stamp_) {
                mark_[t] = stamp_;
                here.push_back(t);
            }
        }
    }
    // The others: a few candidates are read themselves, many are checked off
    // against the other needle's matches.
    for (qsizetype i = 0; i < pieces.size() && !here.empty(); ++i) {
        if (i == rarest)
            continue;
        const Range& other = ranges[std::size_t(i)];
        if (other.size() == 0) {
            here.clear();
            break;
        }
        if (here.size() * 8 < other.size()) {
            std::erase_if(here, [&](Index t) { return !part.text(t - part.first).contains(pieces[i]); });
            continue;
        }
        fresh();
        for (std::size_t x = other.from; x < other.to; ++x)
            mark_[part.first + part.textOf(part.suffixes[x])] = stamp_;
        std::erase_if(here, [&](Index t) { return mark_[t] != stamp_; });
    }
    if (!read)
        std::sort(here.begin(), here.end());
    found.insert(found.end(), here.begin(), here.end());
}

std::vector<Index> SubstringIndex::starting(QStringView needle) const
{
    std::vector<Index> found;
    if (needle.isEmpty()) {
        found.resize(std::size_t(count_));
        for (Index t = 0; t < Index(count_); ++t)
            found[t] = t;
        return found;
    }
    for (const Part& part : parts_) {
        const auto below = [&](Index t, QStringView piece) { return part.compare(part.starts[t], piece) < 0; };
        const auto above = [&](QStringView piece, Index t) { return part.compare(part.starts[t], piece) > 0; };
        const auto from = std::lower_bound(part.sortedTexts.begin(), part.sortedTexts.end(), needle, below);
        const auto to = std::upper_bound(from, part.sortedTexts.end(), needle, above);
        const std::size_t at = found.size();
        for (auto it = from; it != to; ++it)
            found.push_back(part.first + *it);
        std::sort(found.begin() + std::ptrdiff_t(at), found.end());
    }
    return found;
}

namespace {
// One code unit as QString's case-insensitive comparison sees it on its own.
char16_t foldUnit(char16_t c)
{
    const char32_t folded = QChar::toCaseFolded(char32_t(c));
    return QChar::requiresSurrogates(folded) ? QChar::lowSurrogate(folded) : char16_t(folded);
}
} // namespace

QString caseFolded(QStringView text)
{
    QString folded(text.size(), Qt::Uninitialized);
    QChar* out = folded.data();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        // A surrogate is left as it is: it never meets a needle that has none.
        out[i] = QChar(QChar::isSurrogate(c) ? c : foldUnit(c));
    }
    return folded;
}

bool caseFoldable(QStringView needle)
{
    // Outside the basic plane QString compares a character by its halves, each in
    // the company of the one before; such needles are left to the plain test.
    for (QChar c : needle)
        if (c.isSurrogate() || QChar::requiresSurrogates(QChar::toCaseFolded(char32_t(c.unicode()))))
            return false;
    return true;
}
