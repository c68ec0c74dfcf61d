#pragma once

#include "base/Clock.h"
#include "dock/WidgetSource.h"
#include "mail/api/Meeting.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class Model;
class QLabel;
class QVBoxLayout;

// The general card of a dock widget, for every slot no other card claims:
// applications, single tools and tool folders. Two summary lines (the next
// meeting, unread Slack chats or mail, a folder's entries, a tool's command, an
// application's windows); the large card adds window titles and actions. For
// the calendar it keeps the panel model's meetings fresh while it is shown.
class InfoCard : public QWidget {
    Q_OBJECT
public:
    struct Lines {
        QString headline;
        QString detail;
        bool operator==(const Lines&) const = default;
    };
    static inline const QString calendarID = QStringLiteral("com.apple.iCal");
    static inline const QString slackID = QStringLiteral("com.tinyspeck.slackmacgap");
    static inline const QString mailID = QStringLiteral("com.apple.mail");

    // The application behind the slot: the strip's current item of that key,
    // else the one the source captured (none for tools and folders).
    static std::optional<ShelfItem> item(const WidgetSource& source);
    // The first meeting that has not ended.
    static std::optional<Meeting> next(const QList<Meeting>& meetings, const QDateTime& now);
    // The two summary lines.
    static Lines lines(
        const WidgetSource& source, const Model* model, const std::optional<ShelfItem>& item, const QDateTime& now);
    // "Meeting beitreten" is offered for a meeting's link only when it is a web link.
    static bool joinable(const std::optional<Meeting>& meeting);

    InfoCard(const WidgetSource& source, bool large, Model* model, QWidget* parent = nullptr);

    const QStringList& windows() const { return windows_; }
    Lines shown() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void render();
    void buildActions();
    void collectWindows();
    void calendarStep();
    // The hand-over to the panel: nothing once the strip is gone.
    void handOver(const std::function<void(Model&)>& change) const;
    void showWindows();
    bool calendar() const { return source_.bundle == calendarID; }

    WidgetSource source_;
    bool large_;
    QPointer<Model> model_;
    QStringList windows_;
    QLabel* headline_ = nullptr;
    QLabel* detail_ = nullptr;
    QVBoxLayout* actions_ = nullptr;
    QWidget* actionsBox_ = nullptr;
    QString actionsFor_;
    TimerHandle calendarLoop_;
};
