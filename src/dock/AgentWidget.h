#pragma once

#include "dock/WidgetSource.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class ConversationBook;
class Model;
class QVBoxLayout;

// The card of the agent tiles: for Quarn's application and its tool the live
// Quarn sessions with their status, for the chat tool and the agent and terminal
// applications the running background jobs and the AI conversations. Each line
// has a status dot and opens its session, the job list or its conversation in
// the panel. Small: two lines; large: five and a button to the whole page. It
// keeps nothing of its own: the lines are made anew whenever the model or the
// conversation book change.
class AgentWidget : public QWidget {
    Q_OBJECT
public:
    struct Line {
        QString id;
        QString label;
        QString detail;
        QColor color;
        std::function<void()> run;
    };
    static inline const QColor orange = QColor(0xFF, 0x95, 0x00);
    static inline const QColor blue = QColor(0x00, 0x7A, 0xFF);
    static inline const QColor red = QColor(0xFF, 0x3B, 0x30);
    static inline const QColor green = QColor(0x34, 0xC7, 0x59);

    // The sort rank of a Quarn session's status: blocked, error, working, the rest.
    static int rank(const QString& status);
    // Whether the source lists Quarn's sessions (else jobs and conversations).
    static bool quarn(const WidgetSource& source);
    // The lines of the card, in order.
    static QList<Line> entries(const WidgetSource& source, Model* model, const ConversationBook* book);

    AgentWidget(const WidgetSource& source, bool large, Model* model, QWidget* parent = nullptr);

    // The texts each shown line reads (label, then detail).
    QList<QStringList> shownLines() const;

private:
    void render();
    void emptyState() const;
    void allAgents() const;
    // The hand-over to the panel: nothing once the strip is gone.
    static void handOver(const WidgetSource& source, const std::function<void()>& step);

    WidgetSource source_;
    bool large_;
    QPointer<Model> model_;
    QVBoxLayout* column_ = nullptr;
    QList<QStringList> shown_;
};
