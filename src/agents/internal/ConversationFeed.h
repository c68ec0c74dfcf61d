#pragma once

#include "agents/ConversationBook.h"
#include "agents/internal/InlineMarkdown.h"

#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QUuid>

#include <optional>

class ChatPrompt;
class QAction;
class LineLabel;
class Model;
class QuarnTranscript;
class QVBoxLayout;
class TextView;

// An answer of the agent in the feed: the conversation's title over the answer's
// styled text. A long answer is shown in pieces of a few thousand characters, cut
// at line ends, each laid out only once it comes into view.
class AnswerEntry : public QWidget {
    Q_OBJECT
public:
    AnswerEntry(const QString& title, Model& model, QWidget* parent = nullptr);
    void apply(const QString& title, const Line& line);
    TextView* body() const { return pieces_.first(); }
    // The views of the answer's text, in order (one unless the answer is long).
    const QList<TextView*>& pieces() const { return pieces_; }
    QString rawText() const { return raw_; }

    // Past this many characters an answer is cut into pieces of about this size.
    static constexpr qsizetype longAnswer = 16384;
    static constexpr qsizetype pieceSize = 8192;

private:
    TextView* addPiece(bool deferred);
    void showPieces(const StyledText& styled);

    Model& m_;
    LineLabel* title_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QList<TextView*> pieces_;
    QAction* copy_ = nullptr;
    QString raw_;
    bool rendered_ = false;
    // The runs shown, and where the text was cut into pieces: each cut ends a piece
    // (at a line end, or hard) and was decided by the characters before `decided`.
    StyledText shown_;
    struct Cut {
        qsizetype from = 0;
        qsizetype to = 0;
        qsizetype decided = 0;
        bool hard = false;
    };
    QList<Cut> cuts_;
};

// The scrolling middle of the conversation page: the lines of a CLI conversation
// or the transcript of a terminal conversation's session. It keeps itself at the
// newest content while an answer streams in or the terminal text changes.
class ConversationFeed : public QScrollArea {
    Q_OBJECT
public:
    ConversationFeed(Model& model, QWidget* parent = nullptr);

    // Shows `conversation`; another conversation than before starts a fresh feed at
    // its bottom.
    void apply(const Conversation& conversation, bool rawTerminal);

    // What the feed shows (for the page and its tests).
    QWidget* emptyState() const { return empty_; }
    QuarnTranscript* transcript() const { return transcript_; }
    // The entries of the lines, in order: ChatPrompt or AnswerEntry.
    QList<QWidget*> entries() const;
    QWidget* endAnchor() const { return end_; }
    // Whether the view shows the end anchor at its bottom edge.
    bool atEnd() const;

private:
    void reset(const QUuid& id);
    void showLines(const Conversation& conversation);
    void showTerminal(const Conversation& conversation, bool raw);
    void scrollToEnd();

    Model& m_;
    QWidget* column_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
    QWidget* empty_ = nullptr;
    QuarnTranscript* transcript_ = nullptr;
    QWidget* end_ = nullptr;
    QHash<QUuid, QWidget*> byLine_;
    QList<QUuid> order_;

    std::optional<QUuid> shown_;
    // What moves the feed to its end when it changes.
    std::optional<QString> lastText_;
    QString terminal_;
    bool raw_ = false;
    // Until the user scrolls, the end stays in view while the content grows.
    bool pinned_ = true;
};
