#pragma once

#include "agents/ConversationBook.h"
#include "agents/api/Chat.h"
#include "agents/internal/InlineMarkdown.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <optional>

class ConversationFeed;
class LineLabel;
class LinesLabel;
class Model;
class PlainButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class SymbolView;
struct Record;

// The panel page of the route "Chat": the selected conversation of the book with
// the controls for working with it. It keeps no data of its own beyond three
// view-local values; everything else is read from the book and the model on each
// redraw and written back to them.
class ConversationView : public QWidget {
    Q_OBJECT
public:
    explicit ConversationView(Model& model, QWidget* parent = nullptr);

    // The text an answer shows: inline Markdown up to 24,000 bytes of UTF-8; the
    // user's own lines, longer answers and answers the parser refuses unstyled; an
    // answer that has not begun "…".
    static StyledText render(const Line& line);
    static constexpr qsizetype markdownLimit = 24000;

    // Menu titles.
    static QString conversationTitle(const Conversation& conversation);
    static QString sessionTitle(const Chat& session);

    // --- view-local state ---
    bool typing() const { return typing_; }
    bool removing() const { return removing_; }
    bool rawTerminal() const { return rawTerminal_; }

    // --- the regions, for the panel's tests ---
    PlainButton* profileButton() const { return profileButton_; }
    QMenu* profileMenu() const { return profileMenu_; }
    PlainButton* rawSwitch() const { return rawSwitch_; }
    PlainButton* historyButton() const { return historyButton_; }
    QMenu* historyMenu() const { return historyMenu_; }
    PlainButton* newButton() const { return newButton_; }
    PlainButton* removeButton() const { return removeButton_; }
    QWidget* confirmation() const { return confirmation_; }
    QWidget* hint() const { return hint_; }
    QWidget* agentBar() const { return agentBar_; }
    QWidget* cliBar() const { return cliBar_; }
    QLineEdit* modelField() const { return modelField_; }
    ConversationFeed* feed() const { return feed_; }
    LinesLabel* detailLine() const { return detail_; }
    QWidget* attachmentRow() const { return attachmentRow_; }
    QWidget* blockedBox() const { return blocked_; }
    QWidget* inputBox() const { return input_; }
    PlainButton* attachButton() const { return attachButton_; }
    QPlainTextEdit* editor() const { return editor_; }
    QLabel* placeholder() const { return placeholder_; }
    PlainButton* sendButton() const { return sendButton_; }
    PlainButton* stopButton() const { return stopButton_; }
    QWidget* voiceControls() const { return voice_; }
    QWidget* footer() const { return footer_; }
    LineLabel* destination() const { return destination_; }
    QProgressBar* progress() const { return progress_; }

    // Redraws from the book and the model (the model's updates call it).
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    // Keeps `typing` in step with the editor's focus.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class RunState { none, running, idle };

    void buildHeader(QWidget* column);
    void buildSelected(QWidget* column);
    void buildInput(QWidget* column);
    void refreshHeader(const Conversation* selected);
    void refreshSelected(const Conversation& conversation, const std::optional<Chat>& session);
    void refreshMenus(const Conversation* selected);
    void startNew();
    void chooseFile();
    void focusEditor();
    std::optional<Chat> sessionOf(const Conversation& conversation) const;

    Model& m_;
    ConversationBook& book_;
    bool typing_ = false;
    bool removing_ = false;
    bool rawTerminal_ = false;
    std::optional<QUuid> lastSelected_;
    RunState lastRun_ = RunState::none;
    bool writingDraft_ = false;

    PlainButton* profileButton_ = nullptr;
    QMenu* profileMenu_ = nullptr;
    PlainButton* rawSwitch_ = nullptr;
    PlainButton* historyButton_ = nullptr;
    QMenu* historyMenu_ = nullptr;
    PlainButton* newButton_ = nullptr;
    PlainButton* removeButton_ = nullptr;
    QWidget* confirmation_ = nullptr;
    QWidget* hint_ = nullptr;
    QWidget* selectedPart_ = nullptr;
    QWidget* agentBar_ = nullptr;
    LineLabel* agentState_ = nullptr;
    LineLabel* agentSubtitle_ = nullptr;
    QWidget* agentLive_ = nullptr;
    QWidget* agentGone_ = nullptr;
    QWidget* cliBar_ = nullptr;
    SymbolView* cliSymbol_ = nullptr;
    QLineEdit* modelField_ = nullptr;
    LineLabel* mode_ = nullptr;
    ConversationFeed* feed_ = nullptr;
    LinesLabel* detail_ = nullptr;
    QWidget* attachmentRow_ = nullptr;
    LineLabel* attachmentName_ = nullptr;
    QWidget* blocked_ = nullptr;
    QWidget* input_ = nullptr;
    PlainButton* attachButton_ = nullptr;
    QPlainTextEdit* editor_ = nullptr;
    QLabel* placeholder_ = nullptr;
    QWidget* voice_ = nullptr;
    QWidget* voiceHolder_ = nullptr;
    PlainButton* sendButton_ = nullptr;
    PlainButton* stopButton_ = nullptr;
    QWidget* footer_ = nullptr;
    LineLabel* destination_ = nullptr;
    QProgressBar* progress_ = nullptr;

    // The menus' entries as last built, so an unchanged menu is not rebuilt.
    QStringList profileItems_;
    QStringList historyItems_;
};
