#include "shell/App.h"

#include "base/Clock.h"
#include "base/Defaults.h"
#include "base/Queues.h"
#include "dock/DockPointer.h"
#include "dock/DockSurface.h"
#include "dock/PinController.h"
#include "dock/ShelfController.h"
#include "panel/AppShell.h"
#include "panel/Lifecycle.h"
#include "panel/Model.h"
#include "panel/Pages.h"
#include "panel/PanelPrefs.h"
#include "panel/Shortcut.h"
#include "panel/views/Card.h"
#include "panel/views/CardView.h"
#include "panel/views/MainView.h"
#include "panel/views/Panel.h"
#include "platform/StatusItem.h"
#include "plugins/Plugins.h"
#include "selfcheck/SelfCheck.h"
#include "shell/ExitBound.h"
#include "shell/KeyMonitor.h"
#include "shell/MenuLoupe.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QTranslator>

#include <algorithm>

App* app = nullptr;

namespace {
const QString productTooltip = QStringLiteral("Delvane   ");

// The toolkit's own texts (the open dialog's columns and buttons, the menus of
// the text fields) in German, where the system has the translations.
void installToolkitTexts()
{
    static QPointer<QTranslator> installed;
    if (installed)
        return;
    auto* translator = new QTranslator(qApp);
    if (translator->load(QLocale(QLocale::German, QLocale::Germany), QStringLiteral("qtbase"), QStringLiteral("_"),
            QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
        installed = translator;
    } else {
        delete translator;
    }
}

// What the model and the features reach of the application.
class Shell final : public AppShell {
public:
    explicit Shell(App& owner)
        : app_(owner)
    {
    }
    void show() override { app_.show(); }
    void hide() override { app_.hide(); }
    void focus() override { app_.focus(); }
    void orderOut() override { app_.orderOut(); }
    bool panelVisible() const override { return app_.panelVisible(); }
    bool active() const override { return app_.active(); }
    bool panelKey() const override { return app_.panelKey(); }
    void toast(const QString& title, const QString& info, std::optional<QUuid> job, std::optional<QString> slackRoom,
        std::optional<QString> sender, const QImage& photo) override
    {
        app_.toast(title, info, job, std::move(slackRoom), std::move(sender), photo);
    }
    void stack() override { app_.stack(); }
    void dismiss(Card* card) override { app_.dismiss(card); }
    void openCard(Card* card) override { app_.openCard(card); }
    int cardCount() const override { return int(app_.cards.size()); }
    QList<Card*> toastCards() const override { return app_.cards; }
    void updateToolBadges() override { app_.shelf->updateToolBadges(); }
    bool configureHotKey(int index) override { return app_.configureHotKey(index); }
    void setSearchField(QLineEdit* field) override { app_.search = field; }
    QLineEdit* searchField() const override { return app_.search; }
    QWidget* panelWindow() const override { return app_.panel.get(); }
    void updateClock() override { app_.updateClock(); }
    void restoreStatusImage() override { app_.restoreStatusImage(); }
    void terminate(int status) override { App::terminate(status); }
    std::optional<RunningApp> previous() const override { return app_.previous; }
    ShelfController* shelf() override { return app_.shelf.get(); }
    PinController* pin() override { return app_.pin.get(); }

private:
    App& app_;
};

// Sends the first-responder action of an edit menu item to the focused widget, when
// it has that action (a text field; a list has no cut action).
void sendToFocus(const char* action)
{
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->metaObject()->indexOfMethod(QByteArray(action) + "()") >= 0)
        QMetaObject::invokeMethod(focus, action);
}
} // namespace

bool App::isTestMode(const QStringList& arguments)
{
    return LaunchOptions::parse(arguments).testMode();
}

App::App(const QStringList& arguments)
    : App(LaunchOptions::parse(arguments))
{
}

App::App(LaunchOptions options)
    : options_(std::move(options))
{
    installToolkitTexts();
    m = std::make_unique<Model>();
    pin = std::make_unique<PinController>(m.get());
    shelf = std::make_unique<ShelfController>(m.get());
    shell_ = std::make_unique<Shell>(*this);
    setAppShell(shell_.get());
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            awaitingKeys_ = false;
    });
}

App::~App()
{
    setAppShell(nullptr);
    if (app == this)
        app = nullptr;
    if (monitor)
        qApp->removeEventFilter(monitor.get());
    if (hotkey)
        hotKeys().unregisterHotKey(hotkey);
    for (Card* card : std::as_const(cards))
        delete card;
    cards.clear();
    tray_.reset();
    qDeleteAll(menus_);
}

// ---------------------------------------------------------------------------
// Start-up and shutdown

void App::applicationDidFinishLaunching()
{
    // The plug-in folder is read off the main thread. Nothing up to the preview
    // reads the registry; the preview and the tail wait for its tables.
    QPointer<App> self(this);
    plugins().reloadInBackground([self] {
        if (self)
            self->finishLaunching();
    });
    installEditMenu();

    // The status item comes first: the tray shows it as soon as it is asked to,
    // while the panel's views take a while to build. Nothing can click it before
    // this function returns, and by then the panel is there.
    item = &statusItem();
    item->show(30);
    item->setImage(menuLoupe(), QStringLiteral("Delvane"));
    item->setImagePosition(StatusItem::ImagePosition::ImageOnly);
    item->setClickHandler([this](double x) { statusClick(x); });
    item->setMenu(trayMenu());

    panel = std::make_unique<Panel>(QRect(0, 0, 670, 565), false);
    panel->setObjectName(QStringLiteral("mainPanel"));
    panel->setLevel(Panel::floatingLevel);
    connect(panel.get(), &Panel::orderingOut, this, &App::mainPanelOrderingOut);
    panel->setMainContent(new MainView(*m));
    // No menu bar shows the menus here, and a menu's key equivalents only work
    // where a window carries its items: the panel does.
    for (QMenu* menu : std::as_const(menus_))
        panel->addActions(menu->actions());

    item->setToolTip(productTooltip + Shortcut::choices().first().label);

    hotKeys().installHandler(&App::handleHotKey);
    registerShortcutWithFallback();

    monitor = std::make_unique<KeyMonitor>(this);
    qApp->installEventFilter(monitor.get());
}

void App::finishLaunching()
{
    // The status item may have opened the panel while the folder was read.
    m->announce();
    if (options_.preview) {
        show();
        const bool registered = shortcutRegistered_;
        appClock().after(0.55, this, [this, registered] { runPreviewCheck(*shell_, *m, options_, registered); });
        return;
    }

    // A settings file that was put aside, or a write that did not reach the disk.
    Defaults::setProblemReporter([](const QString& text) {
        onMain([text] {
            if (app)
                app->toast(QStringLiteral("Einstellungen"), text, std::nullopt);
        });
    });

    // A file that "Im Finder zeigen" could show nowhere.
    connect(&workspace(), &Workspace::revealFailed, this,
        [this](const QString& problem) { toast(QStringLiteral("Im Finder zeigen"), problem, std::nullopt); });

    Lifecycle::launch().run(*m);
    if (options_.openSlack) {
        show();
        Links::open(QStringLiteral("launchSlack"), *m);
    } else if (!m->pinned() && !shelf->active) {
        show();
    }
}

void App::applicationWillTerminate()
{
    if (terminated_)
        return;
    terminated_ = true;
    Lifecycle::shutdown().run(*m);
}

void App::terminate(int status)
{
    ExitBound::begin();
    if (app)
        app->applicationWillTerminate();
    QCoreApplication::exit(status);
}

void App::applicationDidResignActive()
{
    // A deactivation reported just after the panel was given the keys may be that
    // of the moment before: the hidden panel's focus went, and on a busy machine
    // the window system reports that only after the panel shows again, before the
    // shown panel's activation arrives. While the panel waits for its activation,
    // the deactivation counts only once it still holds.
    constexpr qint64 activationWait = 1000;
    if (panel && panel->isVisible() && awaitingKeys_ && madeKey_.elapsed() < activationWait) {
        QTimer::singleShot(activationWait - madeKey_.elapsed(), this, [this] {
            if (QGuiApplication::applicationState() != Qt::ApplicationActive)
                resignActive();
        });
        return;
    }
    resignActive();
}

void App::resignActive()
{
    if (Lifecycle::keepsOnResign(*m))
        return;
    if (QApplication::activeModalWidget())
        return;
    if (panel)
        panel->orderOut();
    shelf->endSearch();
    if (m->pinned() && m->normal()) {
        m->reset(QString(), true, std::nullopt);
        m->history = {};
    }
}

bool App::applicationShouldHandleReopen(bool)
{
    show();
    return true;
}

void App::installEditMenu()
{
    qDeleteAll(menus_);
    menus_.clear();

    auto* program = new QMenu(QStringLiteral("Delvane"));
    QAction* quit = program->addAction(QStringLiteral("Delvane beenden"));
    // ⌘ is the Control key here.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::ApplicationShortcut);
    connect(quit, &QAction::triggered, this, [] { App::terminate(0); });

    auto* edit = new QMenu(QStringLiteral("Bearbeiten"));
    struct EditItem {
        const char* title;
        const char* action;
        Qt::Key key;
    };
    static const EditItem items[] = {
        { "Ausschneiden", "cut", Qt::Key_X },
        { "Kopieren", "copy", Qt::Key_C },
        { "Einfügen", "paste", Qt::Key_V },
        { "Alles auswählen", "selectAll", Qt::Key_A },
        { "Widerrufen", "undo", Qt::Key_Z },
    };
    for (const EditItem& entry : items) {
        QAction* action = edit->addAction(QString::fromUtf8(entry.title));
        // A focused text field takes these keys itself (it claims them before any
        // shortcut); the item serves the other widgets of the window.
        action->setShortcut(QKeySequence(Qt::CTRL | entry.key));
        action->setShortcutContext(Qt::WindowShortcut);
        const char* slot = entry.action;
        connect(action, &QAction::triggered, this, [slot] { sendToFocus(slot); });
    }
    menus_ = { program, edit };
}

// ---------------------------------------------------------------------------
// Status item

QMenu* App::trayMenu()
{
    tray_ = std::make_unique<QMenu>(QStringLiteral("Delvane"));
    // A tray tells no position inside its icon, so the clock cannot be clicked
    // there: its entry opens what a click on the clock opens.
    clockEntry_ = tray_->addAction(QStringLiteral("Zeiterfassung"));
    clockEntry_->setVisible(false);
    connect(clockEntry_, &QAction::triggered, this, [this] {
        if (const Lifecycle::StatusClock& clock = Lifecycle::clock(); clock.open)
            clock.open(*m);
    });
    tray_->addSeparator()->setVisible(false);
    if (!menus_.isEmpty())
        tray_->addActions(menus_.first()->actions());
    return tray_.get();
}

void App::statusClick(double x)
{
    if (const Lifecycle::StatusClock& clock = Lifecycle::clock(); clock.click && clock.click(*m, x))
        return;
    toggle();
}

void App::restoreStatusImage()
{
    if (item)
        item->setImage(menuLoupe(), QStringLiteral("Delvane"));
}

void App::updateClock()
{
    if (!item)
        return;
    const Lifecycle::StatusClock& clock = Lifecycle::clock();
    const std::optional<Lifecycle::StatusFace> face = clock.face ? clock.face(*m) : std::nullopt;
    item->setTitle(face ? face->title : QString());
    item->setLength(face ? face->length : 30);
    item->setImagePosition(
        face && face->imageLeading ? StatusItem::ImagePosition::ImageLeading : StatusItem::ImagePosition::ImageOnly);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(12);
    font.setWeight(QFont::Medium);
    item->setFont(font);
    item->setToolTip(face ? face->toolTip : productTooltip + shortcutLabel(m->shortcut()));
    if (clockEntry_ && tray_) {
        clockEntry_->setText(face && !face->entry.isEmpty() ? face->entry : QStringLiteral("Zeiterfassung"));
        clockEntry_->setVisible(face.has_value());
        // The separator under the entry shows with it.
        const QList<QAction*> entries = tray_->actions();
        if (entries.size() > 1)
            entries[1]->setVisible(face.has_value());
    }
}

QString App::shortcutLabel(int index) const
{
    const QList<Shortcut>& choices = Shortcut::choices();
    if (index < 0 || index >= choices.size())
        return choices.first().label;
    return choices[index].label;
}

// ---------------------------------------------------------------------------
// Hot keys

bool App::configureHotKey(int index)
{
    return registerShortcut(index, true);
}

bool App::registerShortcut(int index, bool save)
{
    const QList<Shortcut>& choices = Shortcut::choices();
    if (index < 0 || index >= choices.size())
        return false;
    const Shortcut& choice = choices[index];
    HotKeyRef fresh = 0;
    const int status = hotKeys().registerHotKey(
        choice.keyCode, choice.modifiers, HotKeyID { hotkey::signature("DVNE"), quint32(index + 1) }, &fresh);
    if (status != hotkey::noErr) {
        m->settingsError = QStringLiteral("Tastenkürzel schon belegt. Bitte ein anderes auswählen.");
        return false;
    }
    if (hotkey)
        hotKeys().unregisterHotKey(hotkey);
    hotkey = fresh;
    if (save && !options_.testMode())
        PanelPrefs::shortcutIndex.set(index);
    if (item)
        item->setToolTip(productTooltip + choice.label);
    m->shortcut = index;
    m->settingsError = QString();
    return true;
}

void App::registerShortcutWithFallback()
{
    qint64 first = 1;
    if (!options_.testMode())
        first = PanelPrefs::shortcutIndex.value();
    const int saved = first >= 0 && first <= 4 ? int(first) : -1;
    shortcutRegistered_ = configureHotKey(saved);
    // A choice that stands in for a taken one serves this run only: the next launch
    // tries the user's own choice again.
    for (int index = 0; index < 5 && !shortcutRegistered_; ++index)
        shortcutRegistered_ = registerShortcut(index, false);
    if (!shortcutRegistered_)
        m->notice = QStringLiteral("Tastenkürzel belegt · Menüleiste verwenden");
}

int App::handleHotKey(const HotKeyEvent* event)
{
    if (!event)
        return hotkey::eventNotHandledErr;
    if (!event->hotKey)
        return hotkey::eventNotHandledErr;
    const bool pressed = event->kind == hotkey::pressed;
    const HotKeyID id = *event->hotKey;
    if (id.signature == hotkey::signature("DVNE")) {
        if (pressed)
            onMain([] {
                if (app)
                    app->toggle();
            });
    } else if (const Lifecycle::HotKeyHandler* handler = Lifecycle::hotKeyHandler(id.signature)) {
        const quint32 number = id.id;
        const Lifecycle::HotKeyHandler run = *handler;
        onMain([run, number, pressed] {
            if (app)
                run(*app->m, number, pressed);
        });
    }
    return hotkey::noErr;
}

bool App::keyDown(QKeyEvent* event, QWidget* window)
{
    if (!window)
        return false;
    const bool fromPanel = panel && window == panel.get();
    const bool fromDock = !fromPanel && shelf->usesField() && shelf->inputStrip && shelf->inputStrip->panel
        && window == shelf->inputStrip->panel.data();
    const bool fromBar = !fromPanel && !fromDock && pin->active() && pin->bar && window == pin->bar.data();
    if (!fromPanel && !fromDock && !fromBar)
        return false;
    if (fromBar && !(panel && panel->isVisible()))
        pin->open();

    if (Lifecycle::filterKey(*m, *event, window))
        return true;
    return modelKey(*m, *event);
}

// ---------------------------------------------------------------------------
// The panel

bool App::panelVisible() const
{
    return panel && panel->isVisible();
}

bool App::active() const
{
    return workspace().selfActive();
}

bool App::panelKey() const
{
    return (panel && panel->isKey()) || (pin && pin->bar && pin->bar->isActiveWindow());
}

std::optional<ScreenInfo> App::screen() const
{
    return screens().underPointer();
}

void App::mainPanelOrderingOut()
{
    if (panel)
        DockPointer::clear(panel.get());
    if (shelf->widgetStrip)
        shelf->widgetStrip->exitSoon();
    shelf->widgetStrip = nullptr;
    shelf->widgetKey = std::nullopt;
}

void App::placePanel()
{
    ShelfStrip* strip = shelf->inputStrip ? shelf->inputStrip.data() : shelf->widgetStrip.data();
    if (!strip) {
        if (QWidget* anchor = shelf->anchor()) {
            for (ShelfStrip* candidate : std::as_const(shelf->strips))
                if (candidate && candidate->panel == anchor) {
                    strip = candidate;
                    break;
                }
        }
    }
    if (strip) {
        if (!shelf->widgetStrip) {
            shelf->widgetStrip = strip;
            shelf->widgetKey = std::nullopt;
        }
        shelf->position(panel.get(), strip);
        return;
    }
    const QSizeF size = panel->size();
    if (pin->geometry) {
        // The measured Apple Dock is given with the bottom-left origin.
        const QRectF s = pin->geometry->screen;
        const QRectF bar = pin->geometry->frame();
        const double x = std::max(
            s.left() + 6, std::min(bar.center().x() - size.width() / 2, s.left() + s.width() - size.width() - 6));
        const double y = s.top() + pin->geometry->height + 6;
        const QRectF placed = screens().flipped(QRectF(QPointF(x, y), size));
        panel->setFrameOrigin(placed.topLeft());
        return;
    }
    // Without any screen there is nothing to centre on: the panel stays where it was.
    if (auto target = screen()) {
        const QRectF v = target->visibleFrame;
        panel->setFrameOrigin(QPointF(v.center().x() - size.width() / 2, v.center().y() - size.height() / 2));
    }
}

void App::show()
{
    if (!panel)
        return;
    if (!workspace().selfActive())
        previous = workspace().frontmost();
    if (!options_.testMode())
        m->refreshIfNeeded();
    if (const Page* page = Pages::find(m->route()); page && page->shown)
        page->shown(*m);
    DockPointer::clear(panel.get());
    placePanel();
    // Typing goes into the dock's field: its strip takes the keyboard itself
    // (focusField), which activating the program would hand to another window.
    if (!shelf->usesField())
        workspace().activate(workspace().ownPid(), Workspace::IgnoringOtherApps);
    if ((m->pinned() && m->normal()) || shelf->usesField())
        panel->orderFront();
    else {
        panel->makeKeyAndOrderFront();
        madeKey_.start();
        awaitingKeys_ = true;
    }
    focusField(true);
}

void App::hide()
{
    if (panel)
        panel->orderOut();
    shelf->endSearch();
    if (m->pinned() && m->normal()) {
        m->reset(QString(), true, std::nullopt);
        m->history = {};
    }
    if (workspace().selfActive() && previous)
        workspace().activate(previous->pid, Workspace::NoOptions);
}

void App::orderOut()
{
    if (panel)
        panel->orderOut();
    // The bar gives up the keys when the application that had them gets them back.
    if (pin && pin->bar && pin->bar->isActiveWindow() && previous)
        workspace().activate(previous->pid, Workspace::NoOptions);
}

void App::toggle()
{
    if (!panel)
        return;
    if (!panel->isVisible()) {
        show();
        return;
    }
    const bool barKey = pin->bar && pin->bar->isActiveWindow();
    if (!panel->isKey() && !barKey && !shelf->usesField()) {
        show();
        return;
    }
    hide();
}

void App::focus()
{
    focusField(false);
}

void App::focusField(bool selectText)
{
    QPointer<App> self(this);
    onMain([self, selectText] {
        if (!self || !self->panel || !self->panel->isVisible())
            return;
        App& a = *self;
        if (a.shelf->usesField() && a.shelf->inputStrip && a.shelf->inputStrip->field) {
            ShelfStrip* strip = a.shelf->inputStrip;
            if (DockSurface* surface = strip->dockPanel())
                surface->takeKeyboard();
            if (!strip->field->hasFocus())
                strip->field->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (a.m->pinned() && a.m->normal() && a.pin->bar && a.pin->field) {
            if (!a.pin->bar->isActiveWindow()) {
                a.pin->bar->show();
                a.pin->bar->raise();
                a.pin->bar->activateWindow();
            }
            if (!a.pin->field->hasFocus())
                a.pin->field->setFocus(Qt::OtherFocusReason);
            return;
        }
        if ((a.m->pinned() || a.shelf->active) && !a.panel->isKey())
            a.panel->makeKeyAndOrderFront();
        if (a.m->normal() && a.search && a.search->window() == a.panel.get()) {
            // The field that takes the focus anew has its text selected; one the
            // user is typing in keeps the caret, unless the panel showed again.
            if (selectText || !a.search->hasFocus())
                a.search->selectAll();
            a.search->setFocus(Qt::OtherFocusReason);
        }
    });
}

// ---------------------------------------------------------------------------
// Toasts

void App::toast(const QString& title, const QString& info, std::optional<QUuid> job)
{
    toast(title, info, job, std::nullopt);
}

void App::toast(const QString& title, const QString& info, std::optional<QUuid> job, std::optional<QString> slackRoom,
    std::optional<QString> dockSender, const QImage& dockPhoto)
{
    if (cards.size() > 3)
        dismiss(cards.first());
    if (cards.size() > 3)
        return;
    auto* card = new Card(title, info, job);
    card->setSlackRoom(std::move(slackRoom));
    cards.append(card);
    shelf->showNotice(card, dockSender, dockPhoto);
    stack();
    card->panel->orderFrontRegardless();

    qint64 seconds = PanelPrefs::toastSeconds.value();
    // Below one second counts as the default; a day at most keeps every timer in range.
    if (seconds < 1)
        seconds = PanelPrefs::toastSeconds.defaultValue();
    seconds = std::min<qint64>(seconds, 86400);
    QPointer<Card> weak(card);
    appClock().after(double(seconds), card, [this, weak] {
        if (weak)
            dismiss(weak);
    });
}

void App::stack()
{
    std::optional<ScreenInfo> target;
    if (PanelPrefs::toastPrimary.value()) {
        const QList<ScreenInfo> list = screens().screens();
        target = list.isEmpty() ? screen() : std::optional<ScreenInfo>(list.first());
    } else {
        target = screen();
    }
    // No display at all: nothing to stack on.
    if (!target)
        return;
    const QRectF v = target->visibleFrame;
    const QString corner = PanelPrefs::toastCorner.value();
    const bool top = corner.startsWith(QLatin1Char('t'));
    const bool left = corner.endsWith(QLatin1Char('l'));
    // Distance of the next card's near edge from the corner's horizontal edge.
    double offset = 18;
    for (auto it = cards.crbegin(); it != cards.crend(); ++it) {
        Panel& cardPanel = *(*it)->panel;
        const double w = cardPanel.width();
        const double h = cardPanel.height();
        const double x = left ? v.left() + 18 : v.left() + v.width() - w - 18;
        const double y = top ? v.top() + offset : v.top() + v.height() - offset - h;
        cardPanel.setFrameOrigin(QPointF(x, y));
        offset += h + 10;
    }
}

void App::openCard(Card* card)
{
    if (!card)
        return;
    dismiss(card);
    Lifecycle::openCard(*m, *card);
}

void App::dismiss(Card* card)
{
    if (!card)
        return;
    if (shelf->noticeCard == card)
        shelf->endNotice(std::nullopt, false);
    const bool listed = cards.removeAll(card) > 0;
    card->panel->orderOut();
    card->panel->setContentView(nullptr);
    if (listed)
        card->deleteLater();
    stack();
}
