/*
 * Shows sessions, or running jobs and conversations, as rows that open their subject in the panel.
 * entries() makes each line together with its click action; render() cuts the list to the card's
 * size, compares it with what is shown and rebuilds the column only on a difference. The
 * constructor renders once and then leaves it to the signals of the model and its conversation
 * book. Clicks reach the panel through handOver(), which runs their step inside the source's
 * openPanel() callback.
 */
#include "dock/AgentWidget.h"

#include "agents/ConversationBook.h"
#include "agents/api/Chat.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/internal/CardParts.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/views/Controls.h"
#include "plugins/Plugins.h"

#include <QBoxLayout>
#include <QFileInfo>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

using namespace cardParts;

const QColor accent(0x0A, 0x84, 0xFF);
const QColor dotBlue = QColor::fromRgbF(0.02, 0.46, 1.0);

// A filled circle in the line's colour with a white ring; orange and red carry
// an exclamation mark; the whole dot casts a small shadow.
class StatusDot : public QWidget {
public:
    // The colour passed in decides the exclamation mark by exact comparison with orange and red;
    // blue is exchanged for dotBlue in the painting.
    StatusDot(QColor colour, double side, QWidget* parent)
        : QWidget(parent)
        , colour_(colour == AgentWidget::blue ? dotBlue : colour)
        , warns_(colour == AgentWidget::orange || colour == AgentWidget::red)
        , side_(side)
    {
        // Room for the offset circle and its shadow: a side of 12 gives 14 by 14, where the circle
        // ends at 13 across and 12.5 down and the shadow at 13.4 both ways.
        setFixedSize(int(std::ceil(side)) + 2, int(std::ceil(side)) + 2);
        // Clicks on the dot must reach the row's button beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF circle(1, 0.5, side_, side_);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.65 * 0.5));
        painter.drawEllipse(circle.translated(0, 0.5).adjusted(-0.4, -0.4, 0.4, 0.4));
        painter.setBrush(colour_);
        painter.drawEllipse(circle);
        // A pen is centred on its path, so the ellipse is drawn in by half the ring's width,
        // 0.575, to keep the ring within the circle.
        const double ring = 1.15;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.94), ring));
        painter.drawEllipse(circle.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
        if (warns_) {
            QFont font;
            font.setPixelSize(7);
            font.setWeight(QFont::Black);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(circle, Qt::AlignCenter, QStringLiteral("!"));
        }
    }

private:
    QColor colour_;
    bool warns_;
    double side_;
};

// An unknown status is shown as it came. render() looks for the text of "blocked" to shorten it,
// so the two strings must stay the same.
QString statusText(const QString& status)
{
    if (status == QLatin1String("idle"))
        return QStringLiteral("Bereit");
    if (status == QLatin1String("done"))
        return QStringLiteral("Fertig");
    if (status == QLatin1String("blocked"))
        return QStringLiteral("Freigabe nötig");
    if (status == QLatin1String("working"))
        return QStringLiteral("Arbeitet");
    if (status == QLatin1String("error"))
        return QStringLiteral("Fehler");
    return status;
}

// Green covers idle, done and any status not named here.
QColor statusColour(const QString& status)
{
    if (status == QLatin1String("blocked"))
        return AgentWidget::orange;
    if (status == QLatin1String("working"))
        return AgentWidget::blue;
    if (status == QLatin1String("error"))
        return AgentWidget::red;
    return AgentWidget::green;
}

// The first filled field wins; of the working directory only the last part is shown, so
// /projects/site reads "site".
QString sessionLabel(const Chat& chat)
{
    if (!chat.name.isEmpty())
        return chat.name;
    if (!chat.location.isEmpty())
        return chat.location;
    if (!chat.cwd.isEmpty())
        return QFileInfo(chat.cwd).fileName();
    return chat.agent;
}

} // namespace

// Idle, done and unknown statuses share 3, so the stable sort in entries() leaves them in the
// model's order.
int AgentWidget::rank(const QString& status)
{
    if (status == QLatin1String("blocked"))
        return 0;
    if (status == QLatin1String("error"))
        return 1;
    if (status == QLatin1String("working"))
        return 2;
    return 3;
}

bool AgentWidget::quarn(const WidgetSource& source)
{
    // The first entry of agents() is the one meant, so the order of that list matters here.
    const QStringList agents = WidgetIdentity::agents();
    return source.bundle == agents.value(0) || source.bundle == QLatin1String("tool:quarn");
}

void AgentWidget::handOver(const WidgetSource& source, const std::function<void()>& step)
{
    // The callback refers to step without copying it, so step is valid only while this call lasts.
    source.openPanel([&](ShelfController&) { step(); });
}

QList<AgentWidget::Line> AgentWidget::entries(const WidgetSource& source, Model* model, const ConversationBook* book)
{
    QList<Line> lines;
    if (!model)
        return lines;
    // The actions live on in the buttons after this call, so they hold the model weakly and check
    // it at the click.
    QPointer<Model> m(model);
    if (quarn(source)) {
        QList<Chat> sessions = model->chats();
        // Sorted before the cut to 30, so the sessions dropped are those of the lowest urgency:
        // working, idle, blocked becomes blocked, working, idle.
        std::stable_sort(sessions.begin(), sessions.end(),
            [](const Chat& a, const Chat& b) { return rank(a.status) < rank(b.status); });
        for (const Chat& chat : sessions.mid(0, 30)) {
            // The id joins address, agent and directory, so a change in one of them makes another
            // line for render(). The action keeps its own copy of the chat, as it was when the
            // line was built.
            lines.append({ chat.address + u'|' + chat.agent + u'|' + chat.cwd, sessionLabel(chat),
                statusText(chat.status), statusColour(chat.status), [source, m, chat] {
                    handOver(source, [m, chat] {
                        if (m)
                            m->openAgent(chat);
                    });
                } });
        }
        return lines;
    }
    for (const Job& job : model->jobs())
        if (job.running)
            lines.append(
                { job.id.toString(QUuid::WithoutBraces), job.title, QStringLiteral("Läuft"), blue, [source, m] {
                     handOver(source, [m] {
                         if (m)
                             m->go(QStringLiteral("jobs"));
                     });
                 } });
    if (!book)
        return lines;
    // Pointers into the book's list serve only within this call. The action below takes the id
    // instead, since the entry may have moved or gone by the time of the click.
    QList<const Conversation*> conversations;
    // Walks from the book's end, so later entries come first; conversations that belong to an
    // agent are left out.
    for (auto it = book->list.crbegin(); it != book->list.crend(); ++it)
        if (!it->agentID)
            conversations.append(&*it);
    // Running conversations move to the front and the rest keep their order: C, B, A with B
    // running becomes B, C, A.
    std::stable_sort(conversations.begin(), conversations.end(),
        [](const Conversation* a, const Conversation* b) { return a->run.has_value() && !b->run.has_value(); });
    for (const Conversation* conversation : conversations.mid(0, 15)) {
        const bool running = conversation->run.has_value();
        const QUuid id = conversation->id;
        // A conversation that is not running is ready while it has no lines and finished once it
        // has some.
        const QString detail = running      ? QStringLiteral("Arbeitet")
            : conversation->lines.isEmpty() ? QStringLiteral("Bereit")
                                            : QStringLiteral("Fertig");
        lines.append(
            { id.toString(QUuid::WithoutBraces), conversation->title, detail, running ? blue : green, [source, m, id] {
                 handOver(source, [m, id] {
                     if (!m)
                         return;
                     // Selected before the chat is entered, so the book already points at this
                     // conversation when the chat opens.
                     if (m->conversations)
                         m->conversations->setSelected(id);
                     m->enterChat(std::nullopt);
                 });
             } });
    }
    return lines;
}

AgentWidget::AgentWidget(const WidgetSource& source, bool large, Model* model, QWidget* parent)
    : QWidget(parent)
    , source_(source)
    , large_(large)
    , model_(model)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(large ? 0 : 6, 0, 0, 0);
    outer->setSpacing(0);
    auto* body = new QWidget(this);
    column_ = new QVBoxLayout(body);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(large ? 8 : 1);
    // With a stretch on both sides the small card's lines sit in the middle; the large card has
    // only the lower one and starts at the top.
    if (!large)
        outer->addStretch(1);
    outer->addWidget(body);
    outer->addStretch(1);
    if (model_) {
        connect(model_, &Model::updated, this, &AgentWidget::render);
        // Queued: a line's own click changes the book, and its button must outlive that.
        if (model_->conversations)
            connect(model_->conversations.get(), &ConversationBook::changed, this, &AgentWidget::render,
                Qt::QueuedConnection);
    }
    // Also needed without a model: entries() is empty then, and the card shows its button for the
    // empty state.
    render();
}

// Each entry holds id, label, detail and colour name in this order; the detail is the shortened
// one on a small card.
QList<QStringList> AgentWidget::shownLines() const
{
    return shown_;
}

void AgentWidget::emptyState() const
{
    // The step works on copies and needs nothing of the card while the panel opens.
    const WidgetSource source = source_;
    QPointer<Model> m = model_;
    if (quarn(source)) {
        // Without the "quarn" plug-in the tile's own target opens instead.
        if (!plugins().enabled(QStringLiteral("quarn"))) {
            source.launch();
            return;
        }
        handOver(source, [m] {
            if (m)
                m->go(QStringLiteral("agents"));
        });
        return;
    }
    handOver(source, [m] {
        if (m)
            m->openThread(std::nullopt, QString());
    });
}

// Leads to the same pages as emptyState(), but without asking for the plug-in.
void AgentWidget::allAgents() const
{
    const WidgetSource source = source_;
    QPointer<Model> m = model_;
    const bool sessions = quarn(source);
    handOver(source, [m, sessions] {
        if (!m)
            return;
        if (sessions)
            m->go(QStringLiteral("agents"));
        else
            m->openThread(std::nullopt, QString());
    });
}

void AgentWidget::render()
{
    const QList<Line> lines = entries(source_, model_, model_ ? model_->conversations.get() : nullptr);
    QList<QStringList> now;
    const int limit = large_ ? 5 : 2;
    for (const Line& line : lines.mid(0, limit)) {
        QString detail = line.detail;
        // The small card has no room for the long text. Shortening before the comparison keeps
        // shown_ equal to what the row really reads.
        if (!large_ && detail == QStringLiteral("Freigabe nötig"))
            detail = QStringLiteral("Freigabe");
        now.append({ line.id, line.label, detail, line.color.name() });
    }
    // The count matters on the first call: without lines both lists are empty and equal, yet the
    // empty state has still to be built.
    if (now == shown_ && column_->count() > 0)
        return;
    shown_ = now;
    // A layout item does not own its widget, so both are deleted. This happens at once, which
    // would destroy a button still inside its own click if the book's signal were not queued.
    while (QLayoutItem* old = column_->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    QWidget* body = column_->parentWidget();
    const double points = large_ ? 13 : 12;
    const bool sessions = quarn(source_);
    if (lines.isEmpty()) {
        auto* button = new PressArea(body);
        button->setCursor(Qt::PointingHandCursor);
        const QString title = sessions ? QStringLiteral("Quarn") : QStringLiteral("Delvane CLI");
        button->setAccessibleName(title);
        auto* stack = new QVBoxLayout(button);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(1);
        stack->addWidget(label(title, sized(points, QFont::DemiBold), primary(large_), button));
        stack->addWidget(label(sessions ? QStringLiteral("Agenten öffnen") : QStringLiteral("Chat öffnen"),
            sized(points), secondary(large_), button));
        button->pressed = [this] { emptyState(); };
        column_->addWidget(button);
    }
    // now is the front part of lines, so one index serves both: label, colour and action come from
    // the line, the detail from its shortened copy.
    for (qsizetype i = 0; i < now.size(); ++i) {
        const Line& line = lines.at(i);
        auto* button = new PressArea(body);
        button->setCursor(Qt::PointingHandCursor);
        button->setAccessibleName(line.label);
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        row->addWidget(new StatusDot(line.color, large_ ? 12 : 10, button), 0, Qt::AlignVCenter);
        // The variable hides the function of the same name, so the call has to name its namespace.
        QLabel* label = cardParts::label(line.label, sized(points, QFont::DemiBold), primary(large_), button);
        // The label gives way first when the row is short.
        label->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        row->addWidget(label);
        QLabel* detail = cardParts::label(now.at(i).at(2), sized(points), secondary(large_), button);
        detail->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        // Together with the fixed policy this keeps the status readable in full when a long title
        // fills the row.
        detail->setMinimumWidth(detail->sizeHint().width());
        row->addWidget(detail);
        row->addStretch(1);
        // A copy, because line refers into a list that ends with this call while the button stays.
        const std::function<void()> run = line.run;
        button->pressed = run;
        column_->addWidget(button);
    }
    // Added last and also under the empty state, so the large card offers the whole page in either
    // case.
    if (large_) {
        auto* all = new PlainButton(body);
        const QString title = sessions ? QStringLiteral("Alle Agenten") : QStringLiteral("KI-Chat öffnen");
        all->setLabel(title);
        all->setColours(accent);
        all->setAccessibleName(title);
        connect(all, &QAbstractButton::clicked, this, [this] { allAgents(); });
        column_->addWidget(all, 0, Qt::AlignLeft);
    }
}
