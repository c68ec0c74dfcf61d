#pragma once

#include "slack/SlackModels.h"

#include <QImage>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class LinesLabel;
class Model;
class PlainButton;
class ProminentButton;
class QPlainTextEdit;
class QScrollArea;
class QVBoxLayout;
class SlackAPI;
class SlackInbox;
class SlackTimeline;

// A portrait (with initials) or a file thumbnail (without), loaded through the
// client's picture loader. A portrait shows its initials on the accent square
// until, or instead of, the picture; a thumbnail shows a small progress line while
// it loads and "Keine Vorschau verfügbar" when no picture comes.
class SlackPicture : public QWidget {
    Q_OBJECT
public:
    SlackPicture(const std::shared_ptr<SlackAPI>& api, std::optional<QString> raw, std::optional<QString> initials,
        QWidget* parent = nullptr);

    const std::optional<QString> raw;
    const std::optional<QString> initials;
    QImage bitmap;
    // The last load has ended, with or without a picture.
    bool finished = false;

    bool portrait() const { return initials.has_value(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void load();
    std::weak_ptr<SlackAPI> api_;
};

// One message: portrait, sender, time, the replies button (only when `reply` is
// given), the text as plain text and the attached files.
class SlackBubble : public QWidget {
    Q_OBJECT
public:
    SlackBubble(SlackInbox& box, const SlackMessage& msg, std::function<void()> reply, QWidget* parent = nullptr);

    const SlackMessage msg;
    QPointer<SlackPicture> portrait;
    QPointer<QLabel> sender;
    QPointer<QLabel> time;
    QPointer<PlainButton> replies;
    QPointer<QLabel> text;
    // Per file: its picture (none when it shows none) and its label.
    struct FileEntry {
        QPointer<SlackPicture> picture;
        QPointer<PlainButton> label;
    };
    QList<FileEntry> files;

    // The replies button's text for a reply count.
    static QString replyLabel(std::optional<qint64> count);
    // The link a file's picture loads, when it shows one with this client's scopes.
    static std::optional<QString> thumbnail(const SlackFile& file, const SlackAPI* api);
    // A time stamp in the user's date and time format (abbreviated date, short time).
    static QString timeText(const QString& ts);
};

// The hint in place of the messages while the token may not read the conversation.
class SlackHistoryAccess : public QWidget {
    Q_OBJECT
public:
    SlackHistoryAccess(Model& model, SlackInbox& box, std::shared_ptr<SlackTimeline> line, QWidget* parent = nullptr);

    bool checking = false;
    QString status;
    QPointer<ProminentButton> checkButton;
    QPointer<QLabel> statusLabel;

    // "Erneut prüfen".
    void recheck();

private:
    void render();
    QPointer<Model> model_;
    QPointer<SlackInbox> box_;
    std::shared_ptr<SlackTimeline> line_;
};

// The page of one conversation or thread: header, messages, status line and composer.
class SlackConversation : public QWidget {
    Q_OBJECT
public:
    SlackConversation(Model& model, SlackInbox& box, std::shared_ptr<SlackTimeline> line, QWidget* parent = nullptr);
    ~SlackConversation() override;

    const std::shared_ptr<SlackTimeline> line;

    QPointer<QLabel> kind;
    QPointer<PlainButton> closeThread;
    QPointer<PlainButton> older;
    QPointer<QLabel> progress;
    QPointer<PlainButton> reload;
    QPointer<QScrollArea> scroll;
    QPointer<QLabel> empty;
    QPointer<SlackHistoryAccess> history;
    QPointer<QWidget> statusRow;
    QPointer<QLabel> statusText;
    QPointer<QPlainTextEdit> composer;
    QPointer<PlainButton> sendButton;

    // The bubbles on screen, by time stamp, in the order of the timeline.
    QList<QPointer<SlackBubble>> bubbles() const;
    // The kind of a conversation as the header names it.
    static QString kindText(const SlackRoom& room);

private:
    void leaveThread();
    void render();
    void renderMessages();
    void sizeComposer();
    void scrollTo(const QString& ts, bool centre);

    QPointer<Model> model_;
    QPointer<SlackInbox> box_;
    QWidget* column_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    std::map<QString, QPointer<SlackBubble>> shown_;
    QString first_;
    QString last_;
    // The scroll waiting for the list's new size: a time stamp and whether it is centred.
    std::optional<std::pair<QString, bool>> pendingScroll_;
};

// The root of the conversation page: the conversation's timeline, or its open
// thread's; built anew when a thread opens or closes.
class SlackRoomView : public QWidget {
    Q_OBJECT
public:
    SlackRoomView(Model& model, SlackInbox& box, const QString& room, QWidget* parent = nullptr);

    QPointer<SlackConversation> conversation;

private:
    void render();
    QPointer<Model> model_;
    QPointer<SlackInbox> box_;
    const QString room_;
    std::optional<std::optional<QString>> shownThread_;
};

// The bar above the inbox rows: the four chips, the rights shortcut, mute and
// reload, the history warning and the inbox warning.
class SlackFilters : public QWidget {
    Q_OBJECT
public:
    SlackFilters(Model& model, SlackInbox& box, QWidget* parent = nullptr);

    QList<QPointer<PlainButton>> chips;
    QPointer<PlainButton> rights;
    QPointer<PlainButton> mute;
    QPointer<PlainButton> reload;
    QPointer<PlainButton> historyWarning;
    QPointer<LinesLabel> warning;

    // The chip labels, in order.
    static const QStringList& chipLabels();

private:
    void render();
    QPointer<Model> model_;
    QPointer<SlackInbox> box_;
};

// The Slack notice switches and the rights the token lacks.
class SlackOptions : public QWidget {
    Q_OBJECT
public:
    explicit SlackOptions(SlackInbox& box, QWidget* parent = nullptr);

    QPointer<QWidget> notices;
    QPointer<QWidget> previews;
    QPointer<QWidget> rightsBlock;
    QPointer<QLabel> rightsTitle;
    QPointer<QLabel> rightsList;

private:
    void render();
    QPointer<SlackInbox> box_;
};

// The check of the saved token, the way to Slack's app page and the status line.
class CheckSlack : public QWidget {
    Q_OBJECT
public:
    explicit CheckSlack(Model& model, QWidget* parent = nullptr);

    bool busy = false;
    QPointer<ProminentButton> checkButton;
    QPointer<ProminentButton> appsButton;
    QPointer<QLabel> statusLabel;

private:
    void render();
    QPointer<Model> model_;
};

// Hides the panel and opens Slack's app page in the browser.
void openSlackApps();

// The round-arrow button that loads a page again, with its tip.
PlainButton* slackReloadButton(const QString& tip, QWidget* parent);
// A label that shows `text` as it stands (no markup, no links), in `font` and `colour`.
QLabel* slackLabel(const QString& text, const QFont& font, const QColor& colour, QWidget* parent);
// The route of the Slack setup page.
extern const QString slackSetupRoute;
