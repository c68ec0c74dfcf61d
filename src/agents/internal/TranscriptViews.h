#pragma once

#include "agents/ChatTranscript.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class Model;
class TextView;

// The user's own text as a bubble at the trailing edge: a prompt the user sent,
// in the feed and in a session's transcript.
class ChatPrompt : public QWidget {
    Q_OBJECT
public:
    ChatPrompt(const QString& text, Model& model, QWidget* parent = nullptr);
    QString text() const { return text_; }
    void setText(const QString& text);
    TextView* bubble() const { return label_; }

private:
    QString text_;
    QWidget* box_ = nullptr;
    TextView* label_ = nullptr;
};

// One option of a choice menu as the terminal shows it.
struct TranscriptOption {
    QString text; // as shown: without the selection marker, runs of white space dotted
    bool selected = false; // the menu highlights it
    bool operator==(const TranscriptOption&) const = default;
};

// An option list: which option the agent's menu highlights. The rows are no
// buttons; answering happens in Quarn or on the dock's question card.
class TranscriptChoices : public QWidget {
    Q_OBJECT
public:
    TranscriptChoices(const QString& text, QWidget* parent = nullptr);
    static QList<TranscriptOption> options(const QString& text);
};

// One block of a parsed terminal snapshot, drawn by its kind. Every block's text
// can be selected and copied ("Kopieren").
class TranscriptBlock : public QWidget {
    Q_OBJECT
public:
    TranscriptBlock(const ChatTranscript::Block& block, Model& model, QWidget* parent = nullptr);
    const ChatTranscript::Block& block() const { return block_; }

private:
    ChatTranscript::Block block_;
};

// A Quarn session's terminal on the conversation page: the raw text, or its
// blocks drawn like a chat with the prompts the user sent that the terminal does
// not show (any more, or yet) as bubbles above them.
class QuarnTranscript : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString snapshot; // the session's terminal text
        QStringList sent; // the prompts the user sent, oldest first
        bool raw = false;
        QString title; // the name over the agent's answers
        bool operator==(const Fields&) const = default;
    };

    QuarnTranscript(Model& model, QWidget* parent = nullptr);
    // Draws `fields`; unchanged fields are not parsed or drawn again.
    void apply(const Fields& fields);
    const Fields& fields() const { return fields_; }
    // How often it was drawn (parsing included).
    int draws() const { return draws_; }

    // The sent prompts that no visible prompt block accounts for, in their order:
    // the newest sends are matched first, so the missing ones are the older.
    static QStringList unmatched(const QList<ChatTranscript::Block>& blocks, const QStringList& sent);

private:
    void draw();

    Model& m_;
    Fields fields_;
    bool drawn_ = false;
    int draws_ = 0;
    QWidget* content_ = nullptr;
};
