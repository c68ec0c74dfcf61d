#pragma once

#include "panel/SubstringIndex.h"
#include "plugins/Plugins.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// What one query asks of the command table.
struct CommandSearch {
    QString word; // lower-cased, blanks trimmed
    QString term; // the word, or what it stands for
    QStringList words; // the term's blank-separated words
    QStringList foldedWords; // folded, for the page of all commands
    bool quickActions = false;
};

// The plug-in commands of one catalogue, indexed for typing. Each text is indexed
// once where it lives: a plug-in's id, name and keywords once for the plug-in, not
// once for each of its commands; a route "id:command" as the plug-in's id and the
// command, a title "name · command" as the plug-in's name and the command, with the
// matches across their joins found from the pieces. A query then costs a few
// binary searches and the rows that match, whatever the number of commands.
//
// Built on any thread (the building is the costly part); searched on one thread at
// a time. Which rows are shown is the caller's: the index holds every command of
// the catalogue, on or off, so a plug-in switch changes nothing in it.
class CommandIndex {
public:
    explicit CommandIndex(std::shared_ptr<const CommandCatalogue> catalogue);
    ~CommandIndex();

    const CommandCatalogue& catalogue() const { return *catalogue_; }
    // A guess at what building an index of the catalogue costs: the characters it
    // would index.
    static qint64 weight(const CommandCatalogue& catalogue);

    // The live rows with a score, by score from 6 down to 2 and each score's rows
    // in table order; at most `limit` rows in all (no limit when negative). A row
    // takes the best score it reaches; once `limit` rows have a better score the
    // worse ones are not looked for. `live` is per owner of the catalogue.
    std::vector<std::pair<int, std::uint32_t>> scored(
        const CommandSearch& search, qsizetype limit, const std::vector<bool>& live) const;

private:
    enum class Title : std::uint8_t { Name, NameAndCommand, Own };
    struct Csr {
        std::vector<std::uint32_t> starts, items;
        template <class F> void each(std::uint32_t key, F&& visit) const
        {
            if (key + 1 >= starts.size())
                return;
            for (std::uint32_t i = starts[key]; i < starts[key + 1]; ++i)
                visit(items[i]);
        }
        static Csr of(const std::vector<std::uint32_t>& keys, std::size_t keyCount);
    };

    // Rows whose route contains, begins with or is `text` (case-sensitive).
    template <class Visit> void routeContaining(QStringView text, Visit&& visit) const;
    template <class Visit> void routeStarting(QStringView text, Visit&& visit) const;
    template <class Visit> void routeEqual(QStringView text, Visit&& visit) const;
    // Rows whose title contains `folded` (case-folded).
    template <class Visit> void titleContaining(QStringView folded, Visit&& visit) const;
    // Rows whose route, title, subtitle or keywords, folded, hold `word` (folded,
    // without blanks).
    template <class Visit> void combinedContaining(QStringView word, Visit&& visit) const;
    // Owners whose keywords hold every word (the case-insensitive comparison).
    std::vector<std::uint32_t> keywordOwners(const QStringList& words) const;
    // Rows whose combined text holds every folded word.
    std::vector<std::uint32_t> combinedRows(const QStringList& foldedWords) const;
    // The rows `produce` visits, each once, ascending.
    template <class Produce> std::vector<std::uint32_t> gather(Produce&& produce) const;
    QStringView routeTail(std::uint32_t row) const { return routes_.text(routeTail_[row]); }
    // What follows "name · " (case-folded) of a row of Title::NameAndCommand.
    QStringView titleTail(std::uint32_t row) const
    {
        return titleFromRoute_[row] ? routes_.text(titleTail_[row]) : titles_.text(titleTail_[row]);
    }

    std::shared_ptr<const CommandCatalogue> catalogue_;
    // Per row.
    std::vector<std::uint32_t> routeTail_; // atom in routes_: the route, or what follows "id:"
    std::vector<std::uint8_t> prefixed_; // the route is the owner's id, ":" and the tail
    std::vector<std::uint8_t> foldedRoute_; // the route folds to itself (so routes_ answers for it)
    std::vector<Title> title_;
    std::vector<std::uint32_t> titleTail_; // atom in titles_ (or routes_): what follows "name · ", or the whole title
    std::vector<std::uint8_t> titleFromRoute_; // titleTail_ is the route's tail, in routes_
    std::vector<std::uint32_t> foldedParts_[2]; // folded row texts: the route when it does not fold to itself,
                                                // and the title's own text or command (or none)
    std::vector<std::uint32_t> subtitle_; // a folded row text
    // Per owner.
    std::vector<std::uint32_t> ownerId_; // atom in routes_
    std::vector<std::uint32_t> ownerName_; // atom in titles_
    std::vector<std::uint32_t> keywordOwnerList_; // the owners with keywords, ascending
    std::vector<QString> caseFoldedKeywords_; // per owner of keywordOwnerList_: its keywords, case-folded
    std::vector<std::uint8_t> keywordsFoldAsCase_; // per owner of keywordOwnerList_: folding them only folds case
    Csr ownerRows_;

    SubstringIndex routes_; // ids and route tails, as they are
    SubstringIndex titles_; // names and title tails, case-folded
    // Folded texts are indexed by their blank-separated pieces (a folded word of a
    // query has no blank, so it lies within one piece).
    SubstringIndex folded_; // pieces of the subtitles and the odd route or title
    SubstringIndex plugins_; // pieces of the plug-ins' names and keywords
    Csr routeTailRows_, routeIdOwners_, titleTailRows_, titleNameOwners_;
    Csr foldedWordTexts_; // piece in folded_ -> folded row texts holding it
    Csr foldedRows_; // folded row text -> rows
    Csr foldedNameOwners_, foldedKeywordOwners_; // piece in plugins_ -> owners
    QHash<QString, std::uint32_t> routeAtoms_; // text -> atom in routes_
    QHash<QString, std::uint32_t> ownerById_;
    // Owners whose folded keywords hold what folding may join with a neighbour
    // (combining marks, Hangul): their keywords are read in full.
    std::vector<std::uint32_t> irregularOwners_;
    std::vector<std::uint32_t> joinedTitles_; // the rows of Title::NameAndCommand
    std::vector<std::uint32_t> prefixedRows_;
    QString foldedDot_; // the dot of " · ", folded

    // Scratch of one query (searches run one at a time): per row, stamps.
    mutable std::vector<std::uint32_t> seen_, graded_;
    mutable std::uint32_t seenStamp_ = 0, gradedStamp_ = 0;
};
