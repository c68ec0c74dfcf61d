#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class LineLabel;
class PlainButton;
class ProminentButton;
class QHBoxLayout;
class QPlainTextEdit;
class QTextEdit;
class QAbstractButton;

// The page of the route "Eingabe": a hint line, an optional terminal preview of a
// Quarn session, the editor of the draft and the send button.
class InputPage : public QWidget {
    Q_OBJECT
public:
    struct State {
        QString detail;
        QString preview;
        QString draft;
        bool chat = false; // the page belongs to a Quarn session
        std::optional<QString> activeTool;
        QString pageParam;
        bool loading = false;
        bool ready = true;
    };

    static QString sendTitle(const std::optional<QString>& activeTool, const QString& pageParam, bool ready);
    static bool sendEnabled(bool loading, bool ready, const QString& draft);
    // The voice feature's destination buttons stand left of the send button.
    static bool showsDestinations(const std::optional<QString>& activeTool, const QString& pageParam);

    explicit InputPage(QWidget* parent = nullptr);
    void apply(const State& state);
    // The voice feature's destination buttons (owned by the page from then on).
    void setDestinations(QWidget* destinations);

    // Puts the keyboard focus into the editor at the next turn of the main queue.
    void focusSoon();
    bool typing() const;

    std::function<void(const QString&)> onDraft;
    std::function<void()> onPreview; // "Chatvorschau" / "Vorschau ausblenden"
    std::function<void()> onFocusChat; // "In Quarn öffnen"
    std::function<void()> onSend;

    QPlainTextEdit* editor() const { return editor_; }
    QPlainTextEdit* previewBox() const { return preview_; }
    ProminentButton* send() const { return send_; }
    PlainButton* previewButton() const { return previewButton_; }
    PlainButton* quarnButton() const { return quarnButton_; }
    LineLabel* detail() const { return detail_; }
    QWidget* destinations() const { return destinations_; }

protected:
    void showEvent(QShowEvent*) override;

private:
    LineLabel* detail_ = nullptr;
    PlainButton* previewButton_ = nullptr;
    QPlainTextEdit* preview_ = nullptr;
    QPlainTextEdit* editor_ = nullptr;
    PlainButton* quarnButton_ = nullptr;
    QHBoxLayout* actionRow_ = nullptr;
    QWidget* destinations_ = nullptr;
    ProminentButton* send_ = nullptr;
    bool writing_ = false;
};

// The page of the route "Ergebnis": the message, selectable, and "Kopieren".
class ResultPage : public QWidget {
    Q_OBJECT
public:
    explicit ResultPage(QWidget* parent = nullptr);
    void apply(const QString& message);
    std::function<void()> onCopy;
    // The message, selectable (a rich text view only for its line spacing; the
    // message goes in as plain text).
    QTextEdit* text() const { return text_; }
    QAbstractButton* copy() const;

private:
    QTextEdit* text_ = nullptr;
    ProminentButton* copy_ = nullptr;
};
