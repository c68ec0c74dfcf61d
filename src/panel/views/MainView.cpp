#include "panel/views/MainView.h"

#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/Pages.h"
#include "panel/Shortcut.h"
#include "panel/views/ActionSheet.h"
#include "panel/views/BottomBar.h"
#include "panel/views/Breadcrumbs.h"
#include "panel/views/Controls.h"
#include "panel/views/EmbeddedViews.h"
#include "panel/views/InputPage.h"
#include "panel/views/ResultList.h"
#include "panel/views/SearchBox.h"
#include "panel/views/StartPage.h"
#include "panel/views/Theme.h"
#include "panel/views/TopBar.h"
#include "platform/Workspace.h"
#include "plugins/Plugins.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QLocale>
#include <QMimeData>
#include <QPainter>
#include <QRegion>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// The edge light: the plate's outline, 1 point wide, in a light that fades from the
// top left to the bottom right.
void strokeEdgeLight(QPainter& painter, const QSizeF& size)
{
    const QRectF box = QRectF(QPointF(0, 0), size).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient light(box.topLeft(), box.bottomRight());
    light.setColorAt(0, QColor(255, 255, 255, int(0.32 * 255)));
    light.setColorAt(0.5, QColor(255, 255, 255, int(0.05 * 255)));
    light.setColorAt(1, QColor(255, 255, 255, int(0.15 * 255)));
    painter.setPen(QPen(QBrush(light), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(Theme::continuous(box, MainView::cornerRadius));
}

// The edge light over everything, taking no clicks, while the action sheet lies
// over the plate. Otherwise nothing but the plate reaches its rim, and the plate's
// picture holds the light. Its mask is the thin ring the stroke covers, so a change
// inside the plate never makes it draw again; it draws only as the sheet comes and
// goes, so it strokes the outline each time rather than keep a picture of it.
class EdgeLight : public QWidget {
public:
    explicit EdgeLight(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("edgeLight"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void resizeEvent(QResizeEvent*) override
    {
        const QRectF box = QRectF(rect());
        const QRegion inner(Theme::continuous(box.adjusted(ring, ring, -ring, -ring), MainView::cornerRadius - ring)
                                .toFillPolygon()
                                .toPolygon());
        setMask(QRegion(rect()).subtracted(inner));
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        strokeEdgeLight(painter, QSizeF(size()));
    }

private:
    // How far the ring reaches in from the edge: the stroke and its smoothing.
    static constexpr double ring = 4;
};

class Divider : public QWidget {
public:
    explicit Divider(QWidget* parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // It spans the plate up to the edge light, which lies over its ends.
        QPainter painter(this);
        painter.fillRect(rect().adjusted(1, 0, -1, 0), Theme::primary(0.1));
    }
};

// A holder in the section's stack for one feature view.
QWidget* holder(QWidget* parent, const QString& name)
{
    auto* box = new QWidget(parent);
    box->setObjectName(name + QStringLiteral("Holder"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    box->hide();
    return box;
}

RowLook look(const Row& row, const QString& route)
{
    RowLook result;
    result.icon = row.icon;
    result.title = row.title;
    result.sub = row.sub;
    result.tag = row.tag;
    result.path = row.path;
    result.level = row.level;
    result.status = row.status;
    if (auto tool = EmbeddedViews::dockTool(row, route)) {
        result.toolID = tool->id;
        result.toolImage = tool->image;
    }
    return result;
}

} // namespace

MainView::MainView(Model& model, QWidget* parent)
    : QWidget(parent)
    , m_(model)
{
    setObjectName(QStringLiteral("mainView"));
    setFixedSize(panelWidth, panelHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    setAcceptDrops(true);
    setFont(Theme::font(13));

    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    // Top bar.
    crumbs_ = new Breadcrumbs(this);
    search_ = new SearchBox(model, this);
    top_ = new TopBar(crumbs_, search_, this);
    stack->addWidget(top_);
    top_->onBack = [this] { m_.back(); };
    top_->onPin = [this] { Links::open(QStringLiteral("pinButton"), m_); };
    top_->onChat = [this](const QString& seed) { m_.openThread(std::nullopt, seed); };
    top_->onSlack = [this] { Links::open(QStringLiteral("inboxButton"), m_); };
    top_->onJobs = [this] { Links::open(QStringLiteral("jobsButton"), m_); };
    top_->onSettings = [this] { m_.go(QStringLiteral("settings")); };
    crumbs_->onHome = [this] { m_.reset(QString(), true, std::nullopt); };
    crumbs_->onReturn = [this](const QUuid& id) { m_.returnTo(id); };

    // Section.
    section_ = new QWidget(this);
    section_->setObjectName(QStringLiteral("section"));
    sectionLayout_ = new QVBoxLayout(section_);
    sectionLayout_->setContentsMargins(0, 0, 0, 0);
    sectionLayout_->setSpacing(0);
    stack->addWidget(section_, 1);

    // The feature views: one above the list (filters), one in the list's place.
    header_ = holder(section_, QStringLiteral("header"));
    sectionLayout_->addWidget(header_);

    home_ = new StartPage(section_);
    sectionLayout_->addWidget(home_);
    home_->onChip = [this](const QString& chip) {
        if (chip == QStringLiteral("Alles"))
            m_.reset(QString(), true, std::nullopt);
        else if (chip == QStringLiteral("Chat"))
            Links::open(QStringLiteral("chatChip"), m_);
        else if (chip == QStringLiteral("Dateien"))
            m_.go(QStringLiteral("files"));
        else if (chip == QStringLiteral("Apps"))
            m_.go(QStringLiteral("apps"));
        else if (chip == QStringLiteral("Quarn"))
            Links::open(QStringLiteral("sessionsChip"), m_);
        else if (chip == QStringLiteral("Skills"))
            Links::open(QStringLiteral("skillsChip"), m_);
    };
    home_->onAllMeetings = [this] { Links::open(QStringLiteral("allMeetings"), m_); };
    home_->onMeeting = [this](int index) {
        const QList<Meeting> meetings = m_.meetings();
        if (index >= 0 && index < meetings.size())
            m_.openMeeting(meetings[index]);
    };
    home_->onCalendarHint = [this] {
        m_.preferencesTab = QStringLiteral("Kalender");
        m_.go(QStringLiteral("settings"));
    };
    home_->onQuickActions = [this] { m_.go(QStringLiteral("Schnellaktionen")); };

    body_ = holder(section_, QStringLiteral("body"));
    sectionLayout_->addWidget(body_, 1);

    list_ = new ResultList(section_);
    // A click on the list selects and runs rows; the typing stays in the field.
    list_->setFocusPolicy(Qt::NoFocus);
    sectionLayout_->addWidget(list_, 1);
    list_->onActivate = [this](int index) {
        // The click selects the row before its action runs; the action is the one
        // of the row as it was drawn.
        if (index < 0 || index >= shownRows_.size())
            return;
        const std::function<void()> run = shownRows_[index].run;
        m_.selected = index;
        if (run)
            run();
    };
    list_->onReveal = [](const QString& path) { workspace().reveal({ path }); };
    list_->onEmptyButton = [this](const QString& button) {
        const Page* page = Pages::find(m_.route());
        if (page && page->button && page->errorButtons.contains(button))
            page->button(m_, button);
        else if (button == QStringLiteral("Einstellungen öffnen"))
            m_.go(QStringLiteral("settings"));
    };
    list_->canDrag = [this] { return Links::on(QStringLiteral("pinButton"), m_); };

    input_ = new InputPage(section_);
    sectionLayout_->addWidget(input_, 1);
    input_->setDestinations(EmbeddedViews::make(Views::voiceDestinations, m_, QString(), input_));
    input_->onDraft = [this](const QString& text) { m_.draft = text; };
    input_->onPreview = [this] {
        if (!m_.preview().isEmpty())
            m_.preview = QString();
        else if (m_.currentChat)
            m_.readChat(*m_.currentChat);
    };
    input_->onFocusChat = [this] {
        if (m_.currentChat)
            m_.focusChat(*m_.currentChat);
    };
    input_->onSend = [this] {
        if (auto submit = m_.submit)
            submit(m_.draft());
    };

    result_ = new ResultPage(section_);
    sectionLayout_->addWidget(result_, 1);
    result_->onCopy = [this] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(m_.message());
        m_.notice = QStringLiteral("Kopiert");
    };

    // Bottom bar with its divider.
    stack->addWidget(new Divider(this));
    bottom_ = new BottomBar(this);
    stack->addWidget(bottom_);
    bottom_->onActions = [this] {
        m_.actionIndex = 0;
        m_.actionOpen = true;
    };

    // Overlays: the action sheet, then the edge light above everything.
    sheet_ = new ActionSheet(this);
    sheet_->hide();
    sheet_->onDismiss = [this] { m_.actionOpen = false; };
    sheet_->onRun = [this](int index) {
        if (index < 0 || index >= shownActions_.size())
            return;
        const std::function<void()> run = shownActions_[index].run;
        m_.actionOpen = false;
        if (run)
            run();
    };
    edge_ = new EdgeLight(this);
    edge_->hide();

    // A change of the model is drawn in the same paint as the keystroke that made
    // it: the view refreshes once the model's turn is over, and at the latest just
    // before the window paints (refreshBeforePaint).
    connect(&m_, &Model::changed, this, [this] { stale_ = true; });
    connect(&m_, &Model::updated, this, &MainView::scheduleRefresh);
    Theme::follow(this, [this] {
        plate_ = bare_ = PanelPlate();
        update();
    });
    refresh();
    // The application keeps the field (weakly) to put the focus into it, and the
    // field asks for the focus as soon as it exists.
    appShell().setSearchField(search_);
    appShell().focus();
}

MainView::~MainView() = default;

QLineEdit* MainView::searchField() const
{
    return search_;
}

void MainView::scheduleRefresh()
{
    // The model sends updated() once per turn of the event loop, after its changes:
    // refreshing now, before the window's pending paint, draws them in that paint.
    refresh();
}

void MainView::refresh()
{
    stale_ = false;
    refreshTop();
    refreshSection();
    BottomBar::State bottom;
    bottom.status = footerStatus();
    bottom.normal = m_.normal();
    bottom.homeView = m_.homeView();
    if (bottom != shownBottom_) {
        bottom_->apply(bottom);
        shownBottom_ = bottom;
    }
    refreshSheet();
}

bool MainView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_ && event->type() == QEvent::UpdateRequest)
        refreshBeforePaint();
    return QWidget::eventFilter(watched, event);
}

void MainView::refreshBeforePaint()
{
    // A change the model has not announced yet (its updated() is still queued) is
    // drawn now rather than in a second paint. What the refresh left for later turns
    // is done now too: the layouts it invalidated settle, so the paint sees the final
    // geometry, and the widgets it showed mark themselves for drawing (a widget that
    // is shown asks for its paint in a queued event).
    if (stale_)
        refresh();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
}

void MainView::watchWindow()
{
    QWidget* top = window();
    if (top == window_)
        return;
    if (window_)
        window_->removeEventFilter(this);
    window_ = top;
    window_->installEventFilter(this);
}

void MainView::showEvent(QShowEvent* event)
{
    watchWindow();
    QWidget::showEvent(event);
}

void MainView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ParentChange)
        watchWindow();
    QWidget::changeEvent(event);
}

void MainView::refreshTop()
{
    TopBar::State top;
    top.route = m_.route();
    top.query = m_.query();
    top.normal = m_.normal();
    top.dockInput = m_.dockInput();
    top.busy = m_.loading() || m_.scanning();
    top.pinned = m_.pinned();
    top.shelfActive = Links::on(QStringLiteral("pinButton"), m_);
    for (const Job& job : m_.jobs())
        top.jobsRunning = top.jobsRunning || job.running;
    const Page* page = Pages::find(m_.route());
    top.chatButton = !page || page->chatButton;
    top.slackShown = Links::shown(QStringLiteral("inboxButton"), m_);
    top.slackUnread = Links::badge(QStringLiteral("inboxButton"), m_);
    // A bar that shows what it showed is left alone: applying draws it again.
    if (top != shownTop_) {
        top_->apply(top);
        shownTop_ = top;
    }

    if (!m_.route().isEmpty()) {
        Breadcrumbs::State trail;
        for (const NavigationPage& entry : m_.history())
            trail.history.append({ entry.id, entry.label });
        trail.current = m_.navigationTitle();
        trail.wide = !m_.normal() || m_.dockInput();
        if (trail != crumbs_->state()) {
            crumbs_->apply(trail);
            top_->orderFocus();
        }
    }
    search_->updateFromModel();
}

QWidget* MainView::place(QWidget* box, const QString& name, const QString& identity)
{
    QWidget* wanted = nullptr;
    for (QWidget* child : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->property("leaving").toBool())
            continue;
        if (!name.isEmpty() && child->objectName() == name && child->property("identity").toString() == identity) {
            wanted = child;
            continue;
        }
        // Another view, or the same one built for something else: it goes, and its
        // local state starts afresh the next time it comes on screen; a view that
        // asks to be kept only hides.
        child->hide();
        if (!child->property("kept").toBool()) {
            child->setProperty("leaving", true);
            child->deleteLater();
        }
    }
    if (name.isEmpty()) {
        box->hide();
        return nullptr;
    }
    if (!wanted) {
        wanted = EmbeddedViews::make(name, m_, identity, box);
        box->layout()->addWidget(wanted);
    }
    wanted->show();
    box->show();
    return wanted;
}

void MainView::refreshSection()
{
    const QString route = m_.route();
    const bool normal = m_.normal();
    const Page* page = Pages::find(route);
    std::optional<PageSection> section;
    if (normal)
        section = Pages::nativeSection(m_);
    if (!section && page && page->section)
        section = page->section(m_);

    bool home = false, list = false, input = false, result = false;
    QString header, body, identity;
    if (normal) {
        home = m_.homeView();
        if (section && section->list)
            header = section->view;
        else if (section)
            body = section->view;
        list = body.isEmpty();
        identity = section ? section->identity : QString();
    } else if (section && section->view == QStringLiteral("InputPage")) {
        input = true;
    } else if (section) {
        body = section->view;
        identity = section->identity;
    } else {
        result = true;
    }

    place(header_, header, identity);
    home_->setVisible(home);
    if (home) {
        StartPage::State start;
        start.quarn = plugins().enabled(QStringLiteral("quarn"));
        const QList<Shortcut>& choices = Shortcut::choices();
        const int index = m_.shortcut();
        start.shortcut = index >= 0 && index < choices.size() ? choices[index].label : QString();
        const QDateTime now = QDateTime::currentDateTime();
        for (const Meeting& meeting : m_.meetings())
            start.meetings.append({ meeting.identifier, meeting.time(now), meeting.title, meeting.url.has_value() });
        start.calendarText = m_.calendarText();
        if (start != shownStart_) {
            home_->apply(start);
            shownStart_ = start;
        }
    }
    place(body_, body, identity);
    list_->setVisible(list);
    if (list)
        refreshList();
    input_->setVisible(input);
    if (input) {
        InputPage::State state;
        state.detail = m_.detail();
        state.preview = m_.preview();
        state.draft = m_.draft();
        state.chat = m_.currentChat.has_value();
        state.activeTool = m_.activeTool;
        state.pageParam = m_.pageParam;
        state.loading = m_.loading();
        state.ready = m_.ready();
        input_->apply(state);
    }
    result_->setVisible(result);
    if (result)
        result_->apply(m_.message());
}

void MainView::refreshList()
{
    const QString route = m_.route();
    shownRows_ = m_.rows();
    QList<RowLook> looks;
    looks.reserve(shownRows_.size());
    for (const Row& row : std::as_const(shownRows_))
        looks.append(look(row, route));
    EmptyState empty;
    empty.loading = m_.loading();
    empty.message = EmptyState::messageFor(m_.loading(), route, m_.notice(), m_.error, m_.scanning());
    empty.buttons = EmptyState::buttonsFor(route, m_.error);
    const Page* page = Pages::find(route);
    list_->apply(std::move(looks), m_.selected(), m_.homeView(), page && page->quota, route + m_.query(), empty);
}

void MainView::refreshSheet()
{
    if (!m_.actionOpen()) {
        sheet_->hide();
        edge_->hide();
        return;
    }
    QList<ActionSheet::Entry> entries;
    shownActions_ = m_.actionsForSelection();
    for (const Row& row : std::as_const(shownActions_))
        entries.append({ row.icon, row.title });
    sheet_->setGeometry(rect());
    sheet_->apply(entries, m_.actionIndex());
    sheet_->setVisible(true);
    sheet_->raise();
    edge_->show();
    edge_->raise();
}

QWidget* MainView::embedded(const QString& name) const
{
    for (QWidget* box : { header_, body_ }) {
        if (box->isHidden())
            continue;
        for (QWidget* child : box->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (child->objectName() == name && !child->isHidden())
                return child;
    }
    return nullptr;
}

QString MainView::footerStatus() const
{
    if (const Page* page = Pages::find(m_.route()); page && page->status)
        if (std::optional<QString> status = page->status(m_))
            return *status;
    if (!m_.notice().isEmpty())
        return m_.notice();
    if (!m_.normal())
        return QStringLiteral("Delvane");
    QString chats;
    if (plugins().enabled(QStringLiteral("quarn")))
        chats = QString::number(m_.chats().size()) + QStringLiteral(" Chats  ·  ");
    return chats + QLocale().toString(m_.fileCount()) + QStringLiteral(" Einträge");
}

bool MainView::typing() const
{
    return input_->isVisible() && input_->typing();
}

MainView::Drop MainView::dropKind(const QList<QUrl>& urls, const QString& route, bool filesActive)
{
    if (urls.size() != 1 || !urls.first().isLocalFile())
        return Drop::Refused;
    if (const Page* page = Pages::find(route); page && page->drop)
        return Drop::AttachToChat;
    return filesActive ? Drop::FileTools : Drop::OpenFileChat;
}

bool MainView::drop(const QList<QUrl>& urls)
{
    const Drop kind = dropKind(urls, m_.route(), plugins().enabled(QStringLiteral("files")));
    switch (kind) {
    case Drop::Refused:
        return false;
    case Drop::AttachToChat:
        return Pages::find(m_.route())->drop(m_, urls.first());
    case Drop::OpenFileChat:
        m_.openFileChat(urls.first());
        return true;
    case Drop::FileTools:
        m_.fileTools(urls.first());
        return true;
    }
    return false;
}

void MainView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainView::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainView::dropEvent(QDropEvent* event)
{
    if (drop(event->mimeData()->urls()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MainView::resizeEvent(QResizeEvent*)
{
    sheet_->setGeometry(rect());
    edge_->setGeometry(rect());
    edge_->raise();
}

void MainView::paintEvent(QPaintEvent* event)
{
    // The plate does not change with what the panel shows: it is drawn once per
    // size, scale and appearance, and each paint copies the part it needs.
    // The edge light is part of it, but while the action sheet lies over the plate
    // (and the light over the sheet): then the plate without it is copied, drawn
    // when the sheet first opens and kept.
    const qreal scale = devicePixelRatioF();
    const bool lit = edge_->isHidden();
    PanelPlate& plate = lit ? plate_ : bare_;
    if (!plate.fits(size(), scale)) {
        std::function<void(QPainter&)> light;
        if (lit)
            light = [this](QPainter& painter) { strokeEdgeLight(painter, QSizeF(size())); };
        plate = PanelPlate(size(), scale, cornerRadius, light);
    }
    // Under the view the window is clear: the plate's pixels are copied, not blended.
    QPainter painter(this);
    plate.copy(painter, event->region());
}
