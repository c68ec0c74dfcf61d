#pragma once

#include "agents/ConversationBook.h"
#include "agents/internal/InlineMarkdown.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QUuid>

#include <functional>
#include <optional>

class ChatPrompt;
class QAction;
class LineLabel;
class Model;
class QuarnTranscript;
class QVBoxLayout;
class TextView;

// The text of a long answer in pieces of a few thousand characters, one above the
// other. A piece's view is made, and its text laid out, only once the piece comes
// near the feed's view (ConversationFeed::reveal); until then the piece takes the
// height its paragraphs are guessed to need. The views are placed by hand: the
// layouts above see one widget, however many pieces there are.
class AnswerPieces : public QWidget {
    Q_OBJECT
public:
    using MakeView = std::function<TextView*(QWidget* parent)>;
    AnswerPieces(MakeView make, const QFont& font, double spacing, QWidget* parent = nullptr);

    qsizetype count() const { return pieces_.size(); }
    // Shows these pieces; those before `from` are as they were.
    void setPieces(const QList<StyledText>& pieces, qsizetype from);
    // Makes and lays out the pieces that reach into [top, bottom) (in its own
    // coordinates) and hides the views of the others. Answers by how many pixels
    // the pieces that begin above `anchor` grew in doing so: what the feed scrolls
    // by to keep the text in view where it is.
    int reveal(int top, int bottom, int anchor);
    // The view of piece `i`, made (unwritten) when missing.
    TextView* view(qsizetype i);
    // Every piece's view, made (unwritten) where missing; from then on each new
    // piece gets its view at once.
    const QList<TextView*>& views();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // It was given another width: what is near the view is laid out again.
    void widthChanged();

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Piece {
        StyledText text;
        QList<int> paragraphs;
        // The heights guessed at the widths last asked for (-1: none).
        mutable int widths[2] = { -1, -1 };
        mutable int guesses[2] = { 0, 0 };
    };
    int heightOf(qsizetype i, int width) const;
    TextView* made(qsizetype i);
    // Puts the views where their pieces are at the present width.
    void place();

    MakeView make_;
    QFontMetricsF metrics_;
    double spacing_;
    QList<Piece> pieces_;
    QList<TextView*> views_; // per piece; null until made
    // The sum of the pieces' heights per width, until a piece changes.
    mutable QHash<int, int> totals_;
    bool allMade_ = false;
    // What the last reveal asked for: the views of pieces there are shown.
    int nearTop_ = 0;
    int nearBottom_ = 0;
};

// An answer of the agent in the feed: the conversation's title over the answer's
// styled text. A long answer is shown in pieces of a few thousand characters, cut
// at line ends, each laid out only once it comes near the view.
class AnswerEntry : public QWidget {
    Q_OBJECT
public:
    AnswerEntry(const QString& title, Model& model, QWidget* parent = nullptr);
    void apply(const QString& title, const Line& line);
    // The view of the answer's text; of a long answer, its first piece's.
    TextView* body() const;
    // The views of the answer's text, in order (one unless the answer is long).
    // Asking makes the views of a long answer's pieces that have none yet; they
    // stay unwritten until they come near the view.
    const QList<TextView*>& pieces() const;
    // The pieces of a long answer; none while the answer is short.
    AnswerPieces* longText() const { return long_; }
    QString rawText() const { return raw_; }

    // Past this many characters an answer is cut into pieces of about this size.
    static constexpr qsizetype longAnswer = 16384;
    static constexpr qsizetype pieceSize = 8192;

Q_SIGNALS:
    // The pieces of a long answer took another width.
    void piecesResized();

private:
    TextView* makeView(QWidget* parent);
    void showPieces(const StyledText& styled);

    Model& m_;
    LineLabel* title_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    TextView* single_ = nullptr; // the text while the answer is short
    AnswerPieces* long_ = nullptr;
    mutable QList<TextView*> singleList_;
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

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Lays out the pieces of long answers that are near the view, keeping what the
    // reader sees where it is (or the end in view, while pinned).
    void reveal();
    // The same once the events now due are handled (the views took their sizes).
    void revealSoon();
    // The column at the viewport's width and the height its entries take, laid out now.
    void fit();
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
    bool revealing_ = false;
    bool revealDue_ = false;
};
