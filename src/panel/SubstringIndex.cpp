#include "panel/SubstringIndex.h"

#include <QChar>

#include <algorithm>

namespace {
using Index = std::uint32_t;

// Counting sort of `from` into `to` by rank (0 … maxRank), stable.
void sortByRank(const std::vector<Index>& from, std::vector<Index>& to, const std::vector<Index>& rank, Index maxRank,
    std::vector<Index>& buckets)
{
    buckets.assign(std::size_t(maxRank) + 2, 0);
    for (Index position : from)
        ++buckets[rank[position] + 1];
    for (std::size_t r = 1; r < buckets.size(); ++r)
        buckets[r] += buckets[r - 1];
    for (Index position : from)
        to[buckets[rank[position]]++] = position;
}
} // namespace

SubstringIndex::SubstringIndex(const QStringList& texts)
{
    starts_.reserve(std::size_t(texts.size()) + 1);
    std::size_t total = 0;
    for (const QString& text : texts)
        total += std::size_t(text.size());
    chars_.reserve(total);
    textOf_.reserve(total);
    Index longest = 0;
    for (qsizetype t = 0; t < texts.size(); ++t) {
        starts_.push_back(Index(chars_.size()));
        const QString& text = texts[t];
        for (QChar c : text) {
            chars_.push_back(c.unicode());
            textOf_.push_back(Index(t));
        }
        longest = std::max(longest, Index(text.size()));
    }
    starts_.push_back(Index(chars_.size()));

    // Prefix doubling: suffixes sorted by their first k characters, k = 1, 2, 4 …,
    // each round two counting sorts. A suffix ends with its text; beyond the end it
    // ranks lowest, so a shorter text sorts before one it begins.
    const std::size_t n = chars_.size();
    std::vector<Index> rank(n), next(n), order(n), buckets;
    suffixes_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        order[i] = Index(i);
        rank[i] = Index(chars_[i]) + 1;
    }
    sortByRank(order, suffixes_, rank, 0x10000, buckets);
    Index maxRank = 0;
    {
        // Dense ranks by the first character.
        for (std::size_t x = 0; x < n; ++x) {
            if (x == 0 || chars_[suffixes_[x]] != chars_[suffixes_[x - 1]])
                ++maxRank;
            next[suffixes_[x]] = maxRank;
        }
        rank.swap(next);
    }
    for (Index k = 1; k < longest && maxRank < n; k *= 2) {
        const auto second = [&](Index position) { return position + k < end(position) ? rank[position + k] : 0; };
        // Ordered by the second half: those that have none first, then by the order of
        // the suffixes k places further on.
        std::size_t filled = 0;
        for (std::size_t i = 0; i < n; ++i)
            if (Index(i) + k >= end(Index(i)))
                order[filled++] = Index(i);
        for (std::size_t x = 0; x < n; ++x) {
            const Index position = suffixes_[x];
            if (position >= k && position - k >= starts_[textOf_[position]])
                order[filled++] = position - k;
        }
        sortByRank(order, suffixes_, rank, maxRank, buckets);
        Index ranks = 0;
        for (std::size_t x = 0; x < n; ++x) {
            const Index position = suffixes_[x];
            if (x == 0 || rank[position] != rank[suffixes_[x - 1]] || second(position) != second(suffixes_[x - 1]))
                ++ranks;
            next[position] = ranks;
        }
        rank.swap(next);
        maxRank = ranks;
    }

    // The suffixes that are whole texts, in order, are the texts in order.
    sortedTexts_.reserve(starts_.size() - 1);
    for (Index position : suffixes_)
        if (position == starts_[textOf_[position]])
            sortedTexts_.push_back(textOf_[position]);
    mark_.assign(starts_.size() - 1, 0);
}

SubstringIndex::SubstringIndex(SubstringIndex&& other) noexcept
{
    *this = std::move(other);
}

SubstringIndex& SubstringIndex::operator=(SubstringIndex&& other) noexcept
{
    chars_ = std::move(other.chars_);
    starts_ = std::move(other.starts_);
    textOf_ = std::move(other.textOf_);
    suffixes_ = std::move(other.suffixes_);
    sortedTexts_ = std::move(other.sortedTexts_);
    mark_ = std::move(other.mark_);
    stamp_ = other.stamp_;
    return *this;
}

QStringView SubstringIndex::text(Index index) const
{
    return QStringView(chars_.data() + starts_[index], qsizetype(starts_[index + 1] - starts_[index]));
}

int SubstringIndex::compare(Index position, QStringView needle) const
{
    const Index stop = end(position);
    for (qsizetype j = 0; j < needle.size(); ++j) {
        if (position + Index(j) >= stop)
            return -1; // the suffix is shorter
        const char16_t c = chars_[position + Index(j)];
        const char16_t d = needle[j].unicode();
        if (c != d)
            return c < d ? -1 : 1;
    }
    return 0;
}

SubstringIndex::Range SubstringIndex::find(QStringView needle) const
{
    const auto below = [&](Index position, QStringView text) { return compare(position, text) < 0; };
    const auto above = [&](QStringView text, Index position) { return compare(position, text) > 0; };
    const auto from = std::lower_bound(suffixes_.begin(), suffixes_.end(), needle, below);
    const auto to = std::upper_bound(from, suffixes_.end(), needle, above);
    return { std::size_t(from - suffixes_.begin()), std::size_t(to - suffixes_.begin()) };
}

std::vector<Index> SubstringIndex::containingAll(const QList<QStringView>& needles) const
{
    std::vector<Index> found;
    const Index texts = Index(count());
    QList<QStringView> pieces;
    for (QStringView needle : needles)
        if (!needle.isEmpty())
            pieces.append(needle);
    if (pieces.isEmpty()) {
        found.resize(texts);
        for (Index t = 0; t < texts; ++t)
            found[t] = t;
        return found;
    }

    // The rarest needle gives the candidates; each text once.
    std::vector<Range> ranges;
    for (QStringView piece : std::as_const(pieces))
        ranges.push_back(find(piece));
    qsizetype rarest = 0;
    for (qsizetype i = 1; i < pieces.size(); ++i)
        if (ranges[std::size_t(i)].size() < ranges[std::size_t(rarest)].size())
            rarest = i;
    {
        std::lock_guard lock(scratchMutex_);
        if (++stamp_ == 0) {
            std::fill(mark_.begin(), mark_.end(), 0);
            stamp_ = 1;
        }
        const Range& range = ranges[std::size_t(rarest)];
        for (std::size_t x = range.from; x < range.to; ++x) {
            const Index t = textOf_[suffixes_[x]];
            if (mark_[t] != stamp_) {
                mark_[t] = stamp_;
                found.push_back(t);
            }
        }
    }
    // The others: a few candidates are read themselves, many are checked off
    // against the other needle's matches.
    for (qsizetype i = 0; i < pieces.size() && !found.empty(); ++i) {
        if (i == rarest)
            continue;
        const Range& range = ranges[std::size_t(i)];
        if (range.size() == 0) {
            found.clear();
            break;
        }
        if (found.size() * 8 < range.size()) {
            std::erase_if(found, [&](Index t) { return !text(t).contains(pieces[i]); });
            continue;
        }
        std::lock_guard lock(scratchMutex_);
        if (++stamp_ == 0) {
            std::fill(mark_.begin(), mark_.end(), 0);
            stamp_ = 1;
        }
        for (std::size_t x = range.from; x < range.to; ++x)
            mark_[textOf_[suffixes_[x]]] = stamp_;
        std::erase_if(found, [&](Index t) { return mark_[t] != stamp_; });
    }
    std::sort(found.begin(), found.end());
    return found;
}

std::vector<Index> SubstringIndex::starting(QStringView needle) const
{
    std::vector<Index> found;
    if (needle.isEmpty()) {
        found.resize(std::size_t(count()));
        for (Index t = 0; t < Index(count()); ++t)
            found[t] = t;
        return found;
    }
    // Only texts that have characters are among the sorted ones; an empty text
    // begins with no needle that has any.
    const auto below = [&](Index t, QStringView piece) { return compare(starts_[t], piece) < 0; };
    const auto above = [&](QStringView piece, Index t) { return compare(starts_[t], piece) > 0; };
    const auto from = std::lower_bound(sortedTexts_.begin(), sortedTexts_.end(), needle, below);
    const auto to = std::upper_bound(from, sortedTexts_.end(), needle, above);
    found.assign(from, to);
    std::sort(found.begin(), found.end());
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
