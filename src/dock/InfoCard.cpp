#include "dock/InfoCard.h"

#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/internal/CardParts.h"
#include "mail/MailInbox.h"
#include "mail/MailPrefs.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/views/Controls.h"
#include "platform/Workspace.h"
#include "plugins/Plugins.h"
#include "slack/SlackConnection.h"
#include "slack/SlackInbox.h"
#include "windows/WindowInfo.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

using namespace cardParts;

const QColor accent(0x0A, 0x84, 0xFF);

PlainButton* accentButton(const QString& title, QWidget* parent)
{
    auto* button = new PlainButton(parent);
    button->setLabel(title);
    button->setColours(accent);
    button->setAccessibleName(title);
    return button;
}

const PluginInfo* pluginOf(const QString& key)
{
    for (const PluginInfo& plugin : plugins().installed())
        if (QStringLiteral("tool:") + plugin.id == key)
            return &plugin;
    return nullptr;
}

} // namespace

std::optional<ShelfItem> InfoCard::item(const WidgetSource& source)
{
    if (source.strip && source.strip->controller)
        for (const ShelfItem& item : std::as_const(source.strip->controller->items))
            if (item.path() == source.key)
                return item;
    return source.item;
}

std::optional<Meeting> InfoCard::next(const QList<Meeting>& meetings, const QDateTime& now)
{
    for (const Meeting& meeting : meetings)
        if (meeting.end > now)
            return meeting;
    return std::nullopt;
}

bool InfoCard::joinable(const std::optional<Meeting>& meeting)
{
    return meeting && meeting->url && isWebLink(*meeting->url);
}

InfoCard::Lines InfoCard::lines(
    const WidgetSource& source, const Model* m, const std::optional<ShelfItem>& item, const QDateTime& now)
{
    const QString& bundle = source.bundle;
    if (bundle == calendarID) {
        const std::optional<Meeting> meeting = m ? next(m->meetings(), now) : std::nullopt;
        if (meeting)
            return { meeting->title, meeting->time(now) };
        return { QStringLiteral("Kalender"), m ? m->calendarText() : QStringLiteral("Kalender verbinden") };
    }
    if (bundle == slackID || bundle == QLatin1String("tool:slack")) {
        const SlackInbox* inbox = m && m->slack ? m->slack->inbox.get() : nullptr;
        if (inbox && !inbox->rooms.isEmpty())
            return { QStringLiteral("Slack"), QString::number(inbox->unread()) + QStringLiteral(" ungelesene Chats") };
        return { QStringLiteral("Slack"), QStringLiteral("Posteingang öffnen") };
    }
    if (bundle == mailID || bundle == QLatin1String("tool:email")) {
        const QStringList chosen = MailPrefs::mailAccounts.value();
        bool any = false;
        qint64 unread = 0;
        if (m && m->mail)
            for (const MailIdentity& account : m->mail->snapshot().accounts)
                if (chosen.contains(account.id)) {
                    any = true;
                    unread += account.unread;
                }
        if (any)
            return { QStringLiteral("E-Mail"), QString::number(unread) + QStringLiteral(" ungelesen") };
        return { QStringLiteral("E-Mail"), QStringLiteral("Posteingang öffnen") };
    }
    if (bundle == WidgetIdentity::folder) {
        QStringList titles;
        for (const ShortcutTool& tool : source.tools)
            titles.append(tool.title);
        return { QString::number(source.tools.size()) + QStringLiteral(" Einträge"),
            titles.join(QStringLiteral(" · ")) };
    }
    if (!item)
        return { source.title,
            QStringLiteral("/") + (source.tools.isEmpty() ? QString() : source.tools.first().command) };
    const std::optional<RunningApp> running = item->running();
    if (!running)
        return { source.title, QStringLiteral("Öffnen") };
    QString detail = QString::number(item->count) + QStringLiteral(" Fenster");
    if (running->active)
        detail += QStringLiteral(" · Aktiv");
    return { source.title, detail };
}

InfoCard::InfoCard(const WidgetSource& source, bool large, Model* model, QWidget* parent)
    : QWidget(parent)
    , source_(source)
    , large_(large)
    , model_(model)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(large ? 0 : 6, 0, 0, 0);
    column->setSpacing(large ? 10 : 1);
    auto* header = new PressArea(this);
    header->setCursor(Qt::PointingHandCursor);
    header->setAccessibleName(source_.title);
    auto* texts = new QVBoxLayout(header);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(1);
    headline_ = label(QString(), sized(large ? 16 : 11, QFont::DemiBold), primary(large), header);
    detail_ = label(QString(), sized(large ? 13 : 10), secondary(large), header);
    texts->addWidget(headline_);
    texts->addWidget(detail_);
    const WidgetSource from = source_;
    header->pressed = [from, large] {
        if (large)
            from.launch();
        else
            from.details();
    };
    if (!large)
        column->addStretch(1);
    column->addWidget(header);
    if (large) {
        actionsBox_ = new QWidget(this);
        actions_ = new QVBoxLayout(actionsBox_);
        actions_->setContentsMargins(0, 0, 0, 0);
        actions_->setSpacing(6);
        column->addWidget(actionsBox_);
    }
    column->addStretch(1);
    if (model_)
        connect(model_, &Model::updated, this, &InfoCard::render);
    render();
}

InfoCard::Lines InfoCard::shown() const
{
    return { headline_->text(), detail_->text() };
}

void InfoCard::render()
{
    const std::optional<ShelfItem> now = item(source_);
    const Lines l = lines(source_, model_, now, QDateTime::currentDateTime());
    headline_->setText(l.headline);
    detail_->setText(l.detail);
    if (large_)
        buildActions();
}

void InfoCard::buildActions()
{
    // The sections depend on the slot's state; they are made anew only when it changed.
    const std::optional<ShelfItem> application = item(source_);
    const std::optional<Meeting> meeting
        = model_ && calendar() ? next(model_->meetings(), QDateTime::currentDateTime()) : std::nullopt;
    const bool strip = source_.strip;
    const bool running = application && application->running();
    const QString state = QStringList { calendar() ? QStringLiteral("c") : QString(),
        joinable(meeting) ? meeting->url->toString() : QString(), application ? QStringLiteral("a") : QString(),
        strip ? QStringLiteral("s") : QString(), running ? QStringLiteral("r") : QString(), windows_.join(u'\n') }
                              .join(u'|');
    if (state == actionsFor_)
        return;
    actionsFor_ = state;
    while (QLayoutItem* old = actions_->takeAt(0)) {
        if (old->widget())
            delete old->widget();
        else if (old->layout())
            delete old->layout();
        delete old;
    }
    const WidgetSource from = source_;
    if (calendar()) {
        if (joinable(meeting)) {
            const QUrl link = *meeting->url;
            auto* join = accentButton(QStringLiteral("Meeting beitreten"), actionsBox_);
            connect(join, &QAbstractButton::clicked, join, [link] {
                // Only web links leave the program; the card never offers another.
                if (isWebLink(link))
                    workspace().openUrl(link);
            });
            actions_->addWidget(join, 0, Qt::AlignLeft);
        }
        auto* all = accentButton(QStringLiteral("Alle Termine"), actionsBox_);
        connect(all, &QAbstractButton::clicked, this,
            [this] { handOver([](Model& m) { m.go(QStringLiteral("calendar")); }); });
        actions_->addWidget(all, 0, Qt::AlignLeft);
    }
    if (application && strip) {
        const bool listsTitles = source_.bundle != calendarID && source_.bundle != mailID && source_.bundle != slackID;
        if (listsTitles)
            for (const QString& title : windows_.mid(0, 2)) {
                auto* label = cardParts::label(QString(), sized(11), secondary(true), actionsBox_);
                label->setText(title);
                actions_->addWidget(label);
            }
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        auto* open = accentButton(running ? QStringLiteral("Aktivieren") : QStringLiteral("Öffnen"), actionsBox_);
        connect(open, &QAbstractButton::clicked, open, [from] { from.launch(); });
        row->addWidget(open);
        if (running) {
            auto* windows = accentButton(QStringLiteral("Fenster"), actionsBox_);
            connect(windows, &QAbstractButton::clicked, this, &InfoCard::showWindows);
            row->addWidget(windows);
            auto* again = accentButton(QStringLiteral("Neues Fenster"), actionsBox_);
            const ShelfItem target = *application;
            connect(again, &QAbstractButton::clicked, again, [from, target] {
                if (!from.strip || !from.strip->controller)
                    return;
                from.strip->controller->closeStack();
                from.strip->controller->openAgain(target, false);
            });
            row->addWidget(again);
        }
        row->addStretch(1);
        actions_->addLayout(row);
        auto* reveal = accentButton(QStringLiteral("Im Finder zeigen"), actionsBox_);
        const QString path = application->path();
        connect(reveal, &QAbstractButton::clicked, reveal, [path] { workspace().reveal({ path }); });
        actions_->addWidget(reveal, 0, Qt::AlignLeft);
        return;
    }
    auto* open = accentButton(QStringLiteral("Öffnen"), actionsBox_);
    connect(open, &QAbstractButton::clicked, open, [from] { from.launch(); });
    actions_->addWidget(open, 0, Qt::AlignLeft);
    const PluginInfo* plugin = pluginOf(source_.key);
    if (plugin && plugin->configurable()) {
        const QString id = plugin->id;
        const QString name = plugin->name;
        auto* settings = accentButton(QStringLiteral("Einstellungen"), actionsBox_);
        connect(settings, &QAbstractButton::clicked, this, [this, id, name] {
            handOver([id, name](Model& m) {
                m.reset(QStringLiteral("pluginSettings"), true, std::nullopt);
                m.pageParam = id;
                m.pageTitle = name;
                m.announce();
            });
        });
        actions_->addWidget(settings, 0, Qt::AlignLeft);
    }
}

void InfoCard::handOver(const std::function<void(Model&)>& change) const
{
    source_.openPanel([&](ShelfController&) {
        if (model_)
            change(*model_);
    });
}

void InfoCard::showWindows()
{
    ShelfStrip* strip = source_.strip;
    if (!strip || !strip->controller)
        return;
    ShelfController& c = *strip->controller;
    c.closeStack();
    const QRectF anchor = strip->anchorRect(source_.key);
    c.closePreview();
    const std::optional<ShelfItem> application = item(source_);
    if (!c.active || c.stack || !application)
        return;
    strip->leaving.cancel();
    strip->leaving = {};
    c.openPreview(*application, anchor, strip, false);
}

void InfoCard::collectWindows()
{
    if (!large_ || source_.demo)
        return;
    const std::optional<ShelfItem> application = item(source_);
    if (!application || !application->running())
        return;
    QStringList titles;
    for (qint32 pid : application->pids())
        for (const auto& window : WindowInfo::list(pid))
            if (!window.second.title.isEmpty())
                titles.append(window.second.title);
    windows_ = titles;
}

void InfoCard::calendarStep()
{
    if (model_)
        model_->refreshIfNeeded();
}

void InfoCard::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each showing starts anew: the titles once, the calendar every minute.
    windows_.clear();
    collectWindows();
    if (calendar() && !source_.demo && model_) {
        calendarStep();
        QPointer<InfoCard> self(this);
        calendarLoop_ = appClock().every(60, this, [self] {
            if (self)
                self->calendarStep();
        });
    }
    render();
}

void InfoCard::hideEvent(QHideEvent* event)
{
    calendarLoop_.cancel();
    QWidget::hideEvent(event);
}
