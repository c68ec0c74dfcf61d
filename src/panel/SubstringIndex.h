#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <mutex>
#include <vector>

// Finds, among many short texts, those that contain a piece of text or begin with
// it, without reading them all: suffix arrays over the texts, built once in time
// linear in their length (SA-IS), a part of about a quarter of a million characters
// at a time and the parts side by side on several threads. A search costs a binary search
// per part plus the matches it reports; texts compare by their UTF-16 code units,
// case-sensitively (fold both sides first for anything else).
//
// Memory: about six bytes per character of all texts together, and while a part is
// built about nine more for it. Built on any thread; searches may run on any
// thread, one at a time per index.
class SubstringIndex {
public:
    SubstringIndex();
    // `partLimit`: characters in one part at most (a longer text is a part of its own).
    explicit SubstringIndex(const QStringList& texts, std::size_t partLimit = 1 << 18);
    ~SubstringIndex();
    SubstringIndex(SubstringIndex&&) noexcept;
    SubstringIndex& operator=(SubstringIndex&&) noexcept;

    qsizetype count() const { return count_; }
    QStringView text(std::uint32_t index) const;

    // The texts that contain every needle, each once, in ascending order. No needles:
    // every text. An empty needle is in every text.
    std::vector<std::uint32_t> containingAll(const QList<QStringView>& needles) const;
    std::vector<std::uint32_t> containing(QStringView needle) const { return containingAll({ needle }); }
    // The texts that begin with the needle, each once, in ascending order.
    std::vector<std::uint32_t> starting(QStringView needle) const;

private:
    struct Part;
    // The texts of one part that contain every needle, ascending.
    void containingAll(const Part& part, const QList<QStringView>& needles, std::vector<std::uint32_t>& found) const;

    std::vector<Part> parts_;
    qsizetype count_ = 0;

    // For reporting each text once.
    mutable std::mutex scratchMutex_;
    mutable std::vector<std::uint32_t> mark_;
    mutable std::uint32_t stamp_ = 0;
};

// Folds text the way QString's case-insensitive comparison compares it: every code
// unit to its simple case fold. Searching the folded needle in the folded text finds
// exactly what contains(needle, Qt::CaseInsensitive) finds, for a needle without
// surrogates (see caseFoldable).
QString caseFolded(QStringView text);
bool caseFoldable(QStringView needle);
