// What the Slack client adds to the panel: its connection in the model, the inbox,
// set-up and conversation pages with their views, the top bar's inbox button, and
// the keys, toast cards and focus rules of its pages.
#include "base/LaunchOptions.h"
#include "panel/AppShell.h"
#include "panel/Lifecycle.h"
#include "panel/Model.h"
#include "panel/Pages.h"
#include "panel/PanelKey.h"
#include "panel/ViewNames.h"
#include "panel/views/Card.h"
#include "panel/views/Controls.h"
#include "panel/views/EmbeddedViews.h"
#include "panel/views/Theme.h"
#include "platform/Workspace.h"
#include "plugins/Plugins.h"
#include "plugins/views/PluginSections.h"
#include "slack/SlackConnection.h"
#include "slack/SlackControls.h"
#include "slack/SlackViews.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTextStream>
#include <QVBoxLayout>

namespace {

// The routes of the three pages. Objects at namespace scope in one source file are initialised in
// order of declaration, so these names and the view names below exist before slackParts at the end
// is constructed.
const QString inbox = QStringLiteral("slack");
const QString setup = QStringLiteral("slackSetup");
const QString room = QStringLiteral("slackRoom");

// The views of the Slack pages.
const QString filtersView = declareView("SlackFilters");
// Each view name links two places in the registration below: the code that asks for a view by
// name, and the EmbeddedViews::provide call that ties the name to the function building it.
const QString setupPageView = declareView("SlackSetupPage");
const QString roomView = declareView("SlackRoomView");
const QString reconnectView = declareView("SlackReconnect");
const QString setupView = declareView("SlackSetup");
const QString optionsView = declareView("SlackOptions");
const QString checkView = declareView("CheckSlack");

// The one line the "--open-slack" start prints once the Slack page has loaded.
void reportSlack(Model& m)
{
    // The set-up route is tested first, so a load that was sent there reports "setup" even if an
    // error is present.
    const QString state = m.route() == setup ? QStringLiteral("setup")
        : !m.error.isEmpty()                 ? QStringLiteral("error")
                                             : QStringLiteral("ok");
    QTextStream out(stdout);
    // Qt::endl also flushes, so the line goes out at once.
    out << "Slack " << state << " channels " << m.slack->inbox->rooms.size() << " panel "
        << (appShell().panelVisible() ? "true" : "false") << Qt::endl;
}

// Starts the load and leaves the rest to two callbacks, which update the model as it proceeds.
// page marks the visit this load belongs to; it is compared with the model's generation, so a
// result for a page that has been left does not overwrite the current one.
void loadSlack(Model& m, const QUuid& page)
{
    m.loading = true;
    m.notice = QStringLiteral("Warte auf den macOS-Schlüsselbund …");
    // QPointer turns null when the model is deleted, so a late callback can tell before it touches
    // the model.
    QPointer<Model> self(&m);
    m.slack->channels(
        [self, page] {
            // Only the notice changes here; loading stays on until the outcome arrives.
            if (self && self->generation == page)
                self->notice = QStringLiteral("Lade deinen Slack-Posteingang …");
        },
        [self, page](SlackChannels outcome) {
            // This check has to precede every write, since even notice and loading may belong to a
            // newer page by now.
            if (!self || self->generation != page)
                return;
            self->notice = QString();
            self->loading = false;
            // The tests run in order: missing leads to set-up and wins over a failure, a failure
            // becomes the page's error, and otherwise the records become its data.
            if (outcome.missing) {
                self->go(setup);
            } else if (outcome.failure) {
                self->error = outcome.failure->description();
                // The inbox keeps the message too, beside the page's own error.
                self->slack->inbox->warning = self->error;
            } else {
                // Absent records count as an empty list, and an empty list is explained by an
                // error text instead of leaving the page blank.
                self->data = outcome.records.value_or(QList<Record>());
                if (self->data.isEmpty())
                    self->error = QStringLiteral(
                        "Für dieses Slack-Konto sind keine aktiven Channels mit Mitgliedschaft sichtbar.");
            }
            // Announced once the fields above are set, so that listeners read the finished state.
            self->announce();
            // A load that ends while the app is inactive leaves the focus alone.
            if (appShell().active())
                appShell().focus();
            // Comes last because reportSlack reads the route, the error and the rooms as the load
            // has left them.
            if (launchOptions().openSlack)
                reportSlack(*self);
        });
}

// Looks for pageParam, the open conversation's id, among the inbox's rooms and returns a copy.
// Without a match, the conversation page shows the reconnect view.
std::optional<SlackRoom> openRoom(const Model& m)
{
    for (const SlackRoom& candidate : m.slack->inbox->rooms)
        if (candidate.id == m.pageParam)
            return candidate;
    return std::nullopt;
}

// Command-R reloads the open conversation's newest page, Command-Return sends its
// draft (a held key sends once).
std::optional<bool> roomKey(Model& m, const PanelKey& key)
{
    SlackInbox& box = *m.slack->inbox;
    // Without an active timeline or without Command the result is an empty optional, as for other
    // Command keys at the end. That means no answer, which is not the same as false.
    if (!box.active || !key.command)
        return std::nullopt;
    if (key.code == PanelKey::R) {
        // The key is answered first; the newest page arrives later.
        QPointer<Model> self(&m);
        // The shared pointer keeps this timeline alive until the queued call runs. The fetch also
        // stays with it if another conversation has become active by then.
        std::shared_ptr<SlackTimeline> timeline = box.active;
        onMain([self, timeline] {
            if (self)
                timeline->fetch(*self->slack->inbox, false, false);
        });
        return true;
    }
    if (key.code == PanelKey::Return) {
        // A repeat is answered with true as well, so a held key counts as handled without sending
        // again.
        if (!key.repeat)
            box.active->send(box);
        return true;
    }
    return std::nullopt;
}

// The page of the token set-up: a title, where to find the token, then the
// token entry, the options and the check.
QWidget* setupPage(Model& m, const QString&, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    // Created without a parent: setWidget below hands it to the scroll area, which then owns it.
    auto* page = new QWidget;
    page->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    // A button used as a heading with a symbol. It is made transparent to the mouse, so clicks do
    // not reach it.
    auto* title = new PlainButton(page);
    title->setLabel(QStringLiteral("Slack verbinden"), QStringLiteral("number"));
    title->setFont(Theme::font(17, QFont::Bold));
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(title, 0, Qt::AlignLeft);
    auto* text = new QLabel(QStringLiteral("Öffne „Delvane“ unter „Your Apps“ → „OAuth & Permissions“. Kopiere "
                                           "nach der Installation den „User OAuth Token“."),
        page);
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(Theme::font(13));
    Theme::follow(text, [text] { text->setStyleSheet(Theme::css(Theme::secondary())); });
    column->addWidget(text);
    // The views are made by name from the builders registered in slackParts, with page as their
    // parent. Only the token entry gets a fixed height.
    for (const QString& name : { setupView, optionsView, checkView }) {
        QWidget* view = EmbeddedViews::make(name, m, QString(), page);
        if (name == setupView)
            view->setFixedHeight(70);
        column->addWidget(view);
    }
    // Takes up the spare height, so the content stays at the top of a tall panel.
    column->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

// In place of a conversation that is no longer in the directory.
QWidget* reconnect(Model& m, const QString&, QWidget* parent)
{
    auto* box = new QWidget(parent);
    box->setProperty("kept", true); // it has no state of its own; it comes back often
    auto* column = new QVBoxLayout(box);
    auto* button = new PlainButton(box);
    button->setObjectName(QStringLiteral("reconnectButton"));
    button->setLabel(QStringLiteral("Slack erneut verbinden"));
    button->setFont(Theme::font(13));
    button->setColours(Ink::accent());
    // The guarded pointer covers a click after the model is gone. With box as the context object,
    // the connection ends when the box is deleted.
    QPointer<Model> model(&m);
    QObject::connect(button, &QAbstractButton::clicked, box, [model] {
        if (model)
            model->go(inbox);
    });
    // Equal stretches above and below keep the button in the vertical middle.
    column->addStretch(1);
    column->addWidget(button, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

// The Slack section of the plug-in's settings page.
QWidget* settingsSection(Model& m, const QString&, QWidget* parent)
{
    QWidget* section = PluginSections::group(QStringLiteral("Slack"), parent);
    // The same views as on the set-up page, but with the token entry last.
    for (const QString& name : { optionsView, checkView, setupView }) {
        QWidget* view = EmbeddedViews::make(name, m, QString(), section);
        if (name == setupView) {
            view->setFixedHeight(70);
            view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        }
        // Relies on group() returning a widget that already has a layout.
        section->layout()->addWidget(view);
    }
    return section;
}

// Command-V on the token pages pastes through the token view, whose field may not
// have the focus.
bool pasteToken(Model& m, const QKeyEvent& event, QWidget* window)
{
    // The mask drops other bits, such as the keypad's, so the comparison below asks for Command
    // alone: Command-Shift-V is not taken. Qt reports Command as ControlModifier on macOS.
    const Qt::KeyboardModifiers held
        = event.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    SlackControls* controls = SlackControls::current();
    // The event's window must be the panel's, and the current token view must sit in that same
    // window. The null checks come before controls is used.
    if (held != Qt::ControlModifier || event.key() != Qt::Key_V || !controls || !window
        || window != appShell().panelWindow() || controls->window() != window)
        return false;
    const QString current = m.route();
    // On the set-up page and Slack's own settings the paste goes ahead without focus. On the
    // general settings page the token field must have it, so Command-V in another field there is
    // not taken over.
    const bool tokenPage = current == setup
        || (current == QLatin1String("pluginSettings") && m.pageParam == QLatin1String("slack"))
        || (current == QLatin1String("settings") && controls->field && controls->field->hasFocus());
    if (!tokenPage)
        return false;
    controls->pasteToken();
    return true;
}

// Gathers the plug-in's registrations in one function. The callbacks capture nothing and are
// handed the model they work on, so they can serve whichever model calls them.
const Registration slackParts([] {
    // Gives a model its connection and must run before the other callbacks, which use m.slack
    // without a check. The inbox gets its pointer back to the model before its changed signal is
    // followed.
    Model::creation().provide(QStringLiteral("slack"), [](Model& m) {
        m.slack = makeOwned<SlackConnection>();
        m.slack->inbox->model = &m;
        m.follow(m.slack->inbox.get(), &SlackInbox::changed);
    });

    Page list;
    list.route = inbox;
    list.owner = QStringLiteral("slack");
    list.open = loadSlack;
    list.rows = [](Model& m) { return m.slackRows(); };
    // Command-R loads the conversation directory again, too.
    list.beforeRefresh = [](Model& m) { m.slack->inbox->lastDirectory = SlackInbox::distantPast; };
    list.section = [](const Model&) { return PageSection { filtersView, QString(), true }; };
    list.status = [](const Model& m) -> std::optional<QString> {
        if (m.loading())
            return std::nullopt;
        return QStringLiteral("Slack  ·  ") + QString::number(m.slack->inbox->unread()) + QStringLiteral(" ungelesen");
    };
    // Goes with loadSlack, which sets its notices while loading is true, and with status, which
    // returns nothing during that time.
    list.noticeWhileLoading = true;
    // These texts also serve as identifiers: the button callback below compares them literally. A
    // label changed in one place only would leave its button without effect.
    list.errorButtons
        = { QStringLiteral("Erneut versuchen"), QStringLiteral("Slack-Apps öffnen ↗"), QStringLiteral("Token ändern") };
    list.button = [](Model& m, const QString& button) {
        if (button == QStringLiteral("Erneut versuchen")) {
            // Going to the inbox route again is the retry, since loadSlack is that page's open
            // function.
            m.go(inbox);
        } else if (button == QStringLiteral("Slack-Apps öffnen ↗")) {
            openSlackApps();
        } else if (button == QStringLiteral("Token ändern")) {
            m.go(setup);
        }
    };
    Pages::add(std::move(list));

    Page token;
    token.route = setup;
    token.owner = QStringLiteral("slack");
    token.normal = false;
    token.remembered = false;
    // The title callback below returns this prompt, so it has to be set when the page opens.
    token.open = [](Model& m, const QUuid&) { m.prompt = QStringLiteral("Slack"); };
    token.title = [](const Model& m) { return m.prompt(); };
    token.section = [](const Model&) { return PageSection { setupPageView, QString(), false }; };
    Pages::add(std::move(token));

    Page conversation;
    conversation.route = room;
    conversation.owner = QStringLiteral("slack");
    conversation.normal = false;
    // The thread's id is kept in the inbox, not in the page, so without this it would still be set
    // when the next conversation opens.
    conversation.leave = [](Model& m) { m.slack->inbox->threadID = std::nullopt; };
    // Goes back in two steps: an open thread is closed first and the answer is true. Without a
    // thread the answer is false, which leaves the step back to the caller.
    conversation.back = [](Model& m) {
        if (!m.slack->inbox->threadID())
            return false;
        m.slack->inbox->threadID = std::nullopt;
        return true;
    };
    conversation.key = roomKey;
    // The room is looked up anew on each call, so the choice between the two views follows the
    // inbox's current rooms. The id passed along tells the room view which conversation to show.
    conversation.section = [](const Model& m) {
        if (std::optional<SlackRoom> found = openRoom(m))
            return PageSection { roomView, found->id, false };
        return PageSection { reconnectView, QString(), false };
    };
    conversation.status = [](const Model&) -> std::optional<QString> {
        return QStringLiteral("⌘ ↵  Senden    ·    ⌘ R  Aktualisieren");
    };
    Pages::add(std::move(conversation));

    Commands::add({ 70, { "slack", "number", "Slack", "Direktnachrichten, Channels und ungelesene Chats" }, {}, {} });

    // The top bar's inbox button: the unread conversations, on every other page.
    Link button;
    // The filter is set after go, when the request for the inbox has already been made.
    button.open = [](Model& m) {
        m.go(inbox);
        m.filter = QStringLiteral("Ungelesen");
    };
    // Hidden at zero unread, so the badge, which reads the same count, has a number to show
    // whenever the button appears.
    button.shown = [](const Model& m) {
        return plugins().enabled(QStringLiteral("slack")) && m.slack->inbox->unread() != 0 && m.route() != inbox;
    };
    button.badge = [](const Model& m) { return m.slack->inbox->unread(); };
    Links::provide(QStringLiteral("inboxButton"), std::move(button));
    Links::provide(QStringLiteral("launchSlack"), Link::opening([](Model& m) { m.go(inbox); }));
    EmbeddedViews::provide(setupPageView, setupPage);
    EmbeddedViews::provide(reconnectView, reconnect);
    // Like the builders below, returns a new widget that belongs to the given parent under Qt's
    // ownership rules.
    EmbeddedViews::provide(filtersView, [](Model& m, const QString&, QWidget* parent) -> QWidget* {
        return new SlackFilters(m, *m.slack->inbox, parent);
    });
    EmbeddedViews::provide(roomView, [](Model& m, const QString& identity, QWidget* parent) -> QWidget* {
        return new SlackRoomView(m, *m.slack->inbox, identity, parent);
    });
    EmbeddedViews::provide(
        setupView, [](Model& m, const QString&, QWidget* parent) -> QWidget* { return new SlackControls(m, parent); });
    EmbeddedViews::provide(optionsView, [](Model& m, const QString&, QWidget* parent) -> QWidget* {
        return new SlackOptions(*m.slack->inbox, parent);
    });
    EmbeddedViews::provide(
        checkView, [](Model& m, const QString&, QWidget* parent) -> QWidget* { return new CheckSlack(m, parent); });
    EmbeddedViews::provideSettings(QStringLiteral("slack"), settingsSection);

    // Acts only when Slack is disabled. The session is cleared first, then the current page is
    // reset if Slack provides it, and last the status text is emptied. On a page of another
    // provider the route stays as it is.
    Model::switching().provide(QStringLiteral("slack"), [](Model& m, const std::optional<QString>&) {
        if (plugins().enabled(QStringLiteral("slack")))
            return;
        m.slack->clearSession();
        if (Plugins::provider(m.route()) == QStringLiteral("slack"))
            m.reset(QString(), true, std::nullopt);
        m.slackStatus = QString();
    });

    // A token being written or a check under way keeps the panel open on the pages
    // that started it.
    Lifecycle::keepOnResign([](const Model& m) {
        // The conversation page is not in this list, so a write or check still pending there does
        // not keep the panel open.
        static const QStringList pages = { inbox, setup, QStringLiteral("pluginSettings"), QStringLiteral("settings") };
        const bool busy = m.slack->writing || !m.slack->pending.isEmpty();
        return busy && pages.contains(m.route());
    });
    Lifecycle::keyFilter(pasteToken);
    Lifecycle::cardOpener(QStringLiteral("slack"), [](Model& m, const Card& card) {
        // False means that the card names no Slack room. After this the answer is true even when
        // nothing opens, because the plug-in is off or the room is not in the inbox, so the card
        // counts as dealt with.
        if (!card.slackRoom())
            return false;
        if (!plugins().enabled(QStringLiteral("slack")))
            return true;
        for (const SlackRoom& candidate : m.slack->inbox->rooms) {
            if (candidate.id == *card.slackRoom()) {
                // A copy, because candidate refers into the inbox's list; the room passed on does
                // not depend on what openSlack does to that list.
                const SlackRoom found = candidate;
                m.openSlack(found);
                appShell().show();
                return true;
            }
        }
        return true;
    });
});

} // namespace
