#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <mutex>
#include <vector>

// Finds, among many short texts, those that contain a piece of text or begin with
// it, without reading them all: a suffix array over every text, built once. A
// search costs a binary search plus the matches it reports; texts compare by their
// UTF-16 code units, case-sensitively (fold both sides first for anything else).
//
// Memory: ten bytes per character of all texts together. Searches may run on any
// thread, one at a time per index.
class SubstringIndex {
public:
    SubstringIndex() = default;
    explicit SubstringIndex(const QStringList& texts);
    SubstringIndex(SubstringIndex&&) noexcept;
    SubstringIndex& operator=(SubstringIndex&&) noexcept;

    qsizetype count() const { return qsizetype(starts_.size()) - 1; }
    QStringView text(std::uint32_t index) const;

    // The texts that contain every needle, each once, in ascending order. No needles:
    // every text. An empty needle is in every text.
    std::vector<std::uint32_t> containingAll(const QList<QStringView>& needles) const;
    std::vector<std::uint32_t> containing(QStringView needle) const { return containingAll({ needle }); }
    // The texts that begin with the needle, each once, in ascending order.
    std::vector<std::uint32_t> starting(QStringView needle) const;

private:
    struct Range {
        std::size_t from = 0, to = 0; // into suffixes_
        std::size_t size() const { return to - from; }
    };
    Range find(QStringView needle) const;
    // <0, 0 or >0: the suffix at `position`, cut to the needle's length, against the needle.
    int compare(std::uint32_t position, QStringView needle) const;
    std::uint32_t end(std::uint32_t position) const { return starts_[textOf_[position] + 1]; }

    std::vector<char16_t> chars_; // every text, one after the other
    std::vector<std::uint32_t> starts_; // where each text begins, and the end of the last one
    std::vector<std::uint32_t> textOf_; // the text of each character
    std::vector<std::uint32_t> suffixes_; // every position, in the order of the suffixes (each cut at its text's end)
    std::vector<std::uint32_t> sortedTexts_; // the texts in order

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
