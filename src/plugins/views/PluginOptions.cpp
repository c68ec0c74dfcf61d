/*
 * Shows the plug-in page of the settings as one of two lists, the installed plug-ins or the store,
 * chosen by the model's storeOpen. Typing and model changes go through scheduleRedraw, which
 * gathers them into one later redraw; redraw reads the model, the registry and the cached
 * catalogue afresh and builds new rows. Clicks in a row go to the registry or the model, and where
 * the work may finish later a callback refreshes the page. The cached catalogue is renewed by
 * refresh, so refresh has to come before redraw wherever the catalogue may have changed. The order
 * of the store's rows is remembered while that list stays on screen, so that a row does not jump
 * when its plug-in is installed.
 */
#include "plugins/views/PluginOptions.h"

#include "base/Failure.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/views/Controls.h"
#include "panel/views/SettingsForm.h"
#include "panel/views/Theme.h"
#include "platform/Workspace.h"
#include "plugins/Plugins.h"
#include "plugins/views/PluginPreferences.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

const QColor orange(255, 149, 0);

ProminentButton* bordered(const QString& text, QWidget* parent)
{
    auto* button = new ProminentButton(text, parent);
    button->setBordered(true);
    return button;
}

// Plain text format is set because QLabel otherwise guesses, and a text that looks like markup
// would be rendered instead of shown as written.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(Theme::css(Theme::primary()));
    return label;
}

// Built on plainLabel for its plain text format; the second style sheet replaces the primary
// colour set there.
QLabel* orangeLine(const QString& text, QWidget* parent)
{
    QLabel* label = plainLabel(text, parent);
    label->setWordWrap(true);
    label->setStyleSheet(Theme::css(orange));
    return label;
}

// Asks whether the plug-in is in the installed list, not whether it is on: one that is switched
// off still counts, which is why row asks enabled() separately.
bool installedID(const QString& id)
{
    for (const PluginInfo& plugin : plugins().installed())
        if (plugin.id == id)
            return true;
    return false;
}

// Writes the check mark as well as the fill, because the tabs are checkable and a click changes
// the button's own check state; redraw brings both back in line with the model.
void setSegment(PlainButton* button, bool selected)
{
    button->setChecked(selected);
    button->setFill(selected ? Fill::rounded(6, Theme::primary(0.14)) : Fill::none());
}

} // namespace

QString PluginOptions::webCatalogue()
{
    return QStringLiteral("https://delvane.app/plugins/");
}

// Installed plug-ins with these ids stay listed in the store, as the native ones do (see entries).
// Other installed plug-ins appear there just while storePlaces_ remembers them or the cached
// catalogue still has them.
const QStringList& PluginOptions::storeIds()
{
    static const QStringList ids { QStringLiteral("dock"), QStringLiteral("quarn"), QStringLiteral("slack"),
        QStringLiteral("word-count"), QStringLiteral("handbuch") };
    return ids;
}

// Builds the fixed parts once; texts, visibility and rows are left to redraw, which the
// constructor calls last because it uses every widget made here. The object names of the two tabs
// double as their labels.
PluginOptions::PluginOptions(Model& m, QWidget* parent)
    : QWidget(parent)
    , m_(m)
{
    setObjectName(QStringLiteral("PluginOptions"));
    // Two sections of the settings form, inset like the other tabs; the settings
    // page scrolls them.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 12);
    outer->setSpacing(0);

    // First section: view picker, search with its buttons, problem and issues.
    auto* first = new FormSection(QString(), this);
    first->setObjectName(QStringLiteral("pluginSearch"));
    QVBoxLayout* top = first->body();
    auto* segments = new QWidget(first);
    segments->setAccessibleName(QStringLiteral("Plugins"));
    auto* segmentLine = new QHBoxLayout(segments);
    segmentLine->setContentsMargins(0, 0, 0, 0);
    segmentLine->setSpacing(2);
    installedTab_ = new PlainButton(segments);
    installedTab_->setObjectName(QStringLiteral("Installiert"));
    storeTab_ = new PlainButton(segments);
    storeTab_->setObjectName(QStringLiteral("Plugin Store"));
    for (PlainButton* tab : { installedTab_, storeTab_ }) {
        tab->setLabel(tab->objectName());
        tab->setCheckable(true);
        tab->setPadding(QMargins(12, 4, 12, 4));
        segmentLine->addWidget(tab);
    }
    segmentLine->addStretch(1);
    // The tab handlers hold a guarded pointer and do nothing once the model is gone. They write
    // storeOpen and do not redraw; the page follows through Model::changed, connected below.
    QPointer<Model> model(&m_);
    connect(installedTab_, &QAbstractButton::clicked, this, [model] {
        if (model)
            model->storeOpen = false;
    });
    connect(storeTab_, &QAbstractButton::clicked, this, [model] {
        if (model)
            model->storeOpen = true;
    });
    top->addWidget(segments);

    auto* searchRow = new QWidget(first);
    auto* searchLine = new QHBoxLayout(searchRow);
    searchLine->setContentsMargins(0, 0, 0, 0);
    searchLine->setSpacing(8);
    search_ = new QLineEdit(searchRow);
    search_->setObjectName(QStringLiteral("needle"));
    searchLine->addWidget(search_, 1);
    web_ = bordered(QStringLiteral("Web ↗"), searchRow);
    folder_ = bordered(QStringLiteral("Ordner"), searchRow);
    reload_ = bordered(QStringLiteral("Neu laden"), searchRow);
    for (ProminentButton* button : { web_, folder_, reload_ })
        searchLine->addWidget(button);
    // textChanged also fires when the text is set from code, so redraw blocks the field's signals
    // when it writes the needle back.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) {
        needle_ = text;
        scheduleRedraw();
    });
    connect(web_, &QAbstractButton::clicked, this, &PluginOptions::openWeb);
    connect(folder_, &QAbstractButton::clicked, this, &PluginOptions::openFolder);
    connect(reload_, &QAbstractButton::clicked, this, &PluginOptions::reloadFolder);
    top->addWidget(searchRow);

    problemLine_ = orangeLine(QString(), first);
    problemLine_->setObjectName(QStringLiteral("problem"));
    top->addWidget(problemLine_);
    issues_ = new QWidget(first);
    issues_->setObjectName(QStringLiteral("issues"));
    auto* issueLines = new QVBoxLayout(issues_);
    issueLines->setContentsMargins(0, 0, 0, 0);
    issueLines->setSpacing(2);
    top->addWidget(issues_);
    outer->addWidget(first);

    // Second section: the header with the count, then the rows.
    listSection_ = new FormSection(QString(), this);
    listSection_->setObjectName(QStringLiteral("pluginList"));
    list_ = listSection_->body();
    header_ = listSection_->heading();
    header_->setObjectName(QStringLiteral("header"));
    outer->addWidget(listSection_);
    outer->addStretch(1);

    connect(&m_, &Model::changed, this, &PluginOptions::scheduleRedraw);
    // The catalogue has to be loaded first: redraw takes the store's entries from catalog_, which
    // is still empty at this point.
    refresh();
    redraw();
}

void PluginOptions::setNeedle(const QString& text)
{
    // The field's change handler takes the text over and redraws.
    search_->setText(text);
    // Set here too because QLineEdit sends no textChanged when the new text equals the old one.
    // The direct redraw makes the rows match on return; one that the field's handler queued still
    // runs later and builds the same rows again.
    needle_ = text;
    redraw();
}

// Keeps the available entries as a copy, so that typing and model changes can redraw without
// asking for the catalogue each time. The installed list is not cached here; entries reads it from
// the registry.
void PluginOptions::refresh()
{
    catalog_ = plugins().available();
}

// Each showing starts with a fresh store order and a fresh catalogue. Redraws at once rather than
// queued, so the page does not first appear with old rows.
void PluginOptions::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    storePlaces_.clear();
    refresh();
    redraw();
}

// Commands are added with their slash, so that a needle typed as "/name" matches as well as
// "name". The parts are joined by spaces, which lets a needle containing a space match across two
// neighbouring parts.
QString PluginOptions::searchText(const PluginInfo& plugin)
{
    QStringList parts { plugin.id, plugin.name, plugin.detail(), plugin.keywords.value_or(QString()) };
    for (const QString& command : plugin.commands)
        parts << QLatin1Char('/') + command;
    return parts.join(QLatin1Char(' '));
}

// Shows each command under the key the registry answers to. For a plug-in "x" with the command
// "note" this is "/x:note" when "x:note" is registered, otherwise "/note". open chooses the key in
// the same way, so the two should change together.
QString PluginOptions::commandLine(const PluginInfo& plugin)
{
    QStringList shown;
    for (const QString& command : plugin.commands) {
        const QString prefixed = plugin.id + QLatin1Char(':') + command;
        shown << QLatin1Char('/') + (plugins().commandFor(prefixed) ? prefixed : command);
    }
    return shown.join(QStringLiteral("  "));
}

// The needle is applied after inPlace, so that searching does not disturb the remembered order: a
// row hidden by the filter gets its old place back when the needle is cleared.
QList<PluginInfo> PluginOptions::entries() const
{
    QList<PluginInfo> base;
    if (m_.storeOpen()) {
        base = catalog_;
        for (const PluginInfo& plugin : plugins().installed())
            if (Plugins::native().contains(plugin.id) || storeIds().contains(plugin.id))
                base.append(plugin);
        base = inPlace(base);
    } else {
        base = plugins().installed();
    }
    if (needle_.isEmpty())
        return base;
    // Needle and search text are lowered by the same locale; mixing two ways of lowering could
    // make equal words differ in languages with case rules of their own.
    const QLocale locale;
    const QString wanted = locale.toLower(needle_);
    QList<PluginInfo> matching;
    for (const PluginInfo& plugin : base)
        if (locale.toLower(searchText(plugin)).contains(wanted))
            matching.append(plugin);
    return matching;
}

// Orders the store's entries by the remembered places and remembers new ones at the end. With
// storePlaces_ a, b, c, a base of c, a, d and b now installed, the loop places a, then b from the
// installed list, then c; d is left over and joins at the end, giving a, b, c, d. With no places
// remembered, the base order is kept and becomes the remembered one.
QList<PluginInfo> PluginOptions::inPlace(const QList<PluginInfo>& base) const
{
    auto indexOf = [](const QList<PluginInfo>& list, const QString& id) -> qsizetype {
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list[i].id == id)
                return i;
        return -1;
    };
    QList<PluginInfo> placed;
    QList<PluginInfo> rest = base;
    const QList<PluginInfo> installed = plugins().installed();
    // takeAt removes what has been placed, so rest ends up with just the entries that have no
    // place yet. An id found in neither list is skipped but keeps its place, and returns there if
    // it turns up again.
    for (const QString& id : std::as_const(storePlaces_)) {
        if (const qsizetype i = indexOf(rest, id); i >= 0)
            placed.append(rest.takeAt(i));
        else if (const qsizetype kept = indexOf(installed, id); kept >= 0)
            placed.append(installed[kept]); // installed from here: it stays where it was
    }
    // The places are extended in this second loop, over rest, and not in the one above, which must
    // not change the list it walks through.
    for (const PluginInfo& plugin : std::as_const(rest)) {
        placed.append(plugin);
        storePlaces_.append(plugin.id);
    }
    return placed;
}

// Several changes in a row cost one rebuild: the first queues it and the others find pending_ set.
// Queueing also lets a signal handler finish before its row is replaced. With this object as the
// context, Qt drops the call if the page is destroyed first.
void PluginOptions::scheduleRedraw()
{
    if (pending_)
        return;
    pending_ = true;
    QMetaObject::invokeMethod(
        this, [this] { redraw(); }, Qt::QueuedConnection);
}

void PluginOptions::redraw()
{
    // Cleared before any work, so that a change reported while the page is being rebuilt queues
    // another redraw instead of being lost.
    pending_ = false;
    const bool store = m_.storeOpen();
    // Switching lists forgets the store order, so coming back to the store starts from the base
    // order. This has to happen before entries is called, which reads the places.
    if (store != shownStore_)
        storePlaces_.clear();
    shownStore_ = store;
    setSegment(installedTab_, !store);
    setSegment(storeTab_, store);
    search_->setPlaceholderText(
        store ? QStringLiteral("Im Store suchen") : QStringLiteral("Plugins und Befehle suchen"));
    // The field is written just when it differs, since setText would move the cursor to the end
    // while the user types. Without the blocker, textChanged would queue a further redraw.
    if (search_->text() != needle_) {
        const QSignalBlocker quiet(search_);
        search_->setText(needle_);
    }
    web_->setVisible(store);
    folder_->setVisible(!store);
    reload_->setVisible(!store);

    problemLine_->setText(problem_);
    problemLine_->setVisible(!problem_.isEmpty());
    // deleteLater runs only after this function, so each old line is also taken out of the parent
    // now; otherwise it would stand beside the new lines and be found again by the next redraw.
    for (QLabel* line : issues_->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
        line->hide();
        line->setParent(nullptr);
        line->deleteLater();
    }
    for (const QString& issue : plugins().issues())
        issues_->layout()->addWidget(orangeLine(issue, issues_));
    issues_->setVisible(!plugins().issues().isEmpty());

    // Fetched once, so that the count in the title and the rows agree. The count covers all
    // matches, including those beyond rowLimit that get no row.
    const QList<PluginInfo> shown = entries();
    listSection_->setTitle(
        (store ? QStringLiteral("Mit dieser Version kompatibel · ") : QStringLiteral("Meine Plugins · "))
        + QString::number(shown.size()));

    // The old rows may be in the middle of handling the click that caused this.
    if (rows_) {
        // Out of the tree at once; deleted once the events in flight are done.
        rows_->hide();
        rows_->setParent(nullptr);
        rows_->deleteLater();
    }
    rows_ = new QWidget(list_->parentWidget());
    rows_->setObjectName(QStringLiteral("rows"));
    auto* lines = new QVBoxLayout(rows_);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(0);
    if (shown.isEmpty()) {
        QLabel* none = plainLabel(QStringLiteral("Keine passenden Plugins"), rows_);
        none->setObjectName(QStringLiteral("empty"));
        none->setStyleSheet(Theme::css(Theme::secondary()));
        lines->addWidget(none);
    }
    for (int index = 0; index < shown.size() && index < rowLimit; ++index)
        lines->addWidget(row(shown[index], store, rows_));
    if (shown.size() > rowLimit) {
        QLabel* more = plainLabel(QStringLiteral("Mehr Treffer über die Suche eingrenzen."), rows_);
        more->setObjectName(QStringLiteral("more"));
        more->setStyleSheet(Theme::css(Theme::secondary()));
        lines->addWidget(more);
    }
    list_->insertWidget(0, rows_);
}

// Builds one row. A plug-in that is not installed gets the install button and nothing else; an
// installed one gets a gear if it is configurable, then a button in the store or a switch in the
// installed list. The handlers capture the plug-in by value, because the list it comes from ends
// with redraw while the row lives on.
QWidget* PluginOptions::row(const PluginInfo& plugin, bool store, QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("pluginRow"));
    line->setProperty("pluginId", plugin.id);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 3, 0, 3);
    layout->setSpacing(12);

    const QColor accent = Theme::dvAccent();
    auto* icon = new SymbolView(plugin.storeIcon(), 18, accent, line);
    icon->setObjectName(QStringLiteral("icon"));
    icon->setFrame(QSize(36, 36));
    icon->setFill(Fill::rounded(10, Theme::faded(accent, 0.10)));
    layout->addWidget(icon, 0, Qt::AlignVCenter);

    // The texts take the width the controls leave (a manifest's long name or
    // description never pushes the switch out of the row): the name on one line,
    // the description on two, each cut with an ellipsis at its end.
    auto* column = new QWidget(line);
    column->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* texts = new QVBoxLayout(column);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(3);
    auto* name = new LinesLabel(plugin.name, 1, Qt::ElideRight, column);
    name->setObjectName(QStringLiteral("name"));
    name->setFont(Theme::font(13, QFont::DemiBold));
    name->setStyleSheet(Theme::css(Theme::primary()));
    texts->addWidget(name);
    auto* detail = new LinesLabel(plugin.detail(), 2, Qt::ElideRight, column);
    detail->setObjectName(QStringLiteral("detail"));
    detail->setFont(Theme::caption());
    detail->setStyleSheet(Theme::css(Theme::secondary()));
    texts->addWidget(detail);
    auto* commands = new LineLabel(commandLine(plugin), Theme::monospace(10), accent, column);
    commands->setObjectName(QStringLiteral("commands"));
    commands->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    texts->addWidget(commands);
    layout->addWidget(column, 1);

    // Asked of the registry rather than derived from the tab, since the store shows both installed
    // plug-ins and ones that can still be installed.
    const bool installed = installedID(plugin.id);
    if (!installed) {
        auto* install = new ProminentButton(QStringLiteral("Installieren"), line);
        // The local button named install hides the method of that name, hence the explicit this.
        connect(install, &QAbstractButton::clicked, this, [this, plugin] { this->install(plugin); });
        layout->addWidget(install, 0, Qt::AlignVCenter);
        return line;
    }
    if (plugin.configurable()) {
        auto* gear = new PlainButton(line);
        gear->setObjectName(QStringLiteral("gear"));
        gear->setLabel(QString(), QStringLiteral("gearshape"));
        gear->setSymbolSize(15);
        gear->setColours(Theme::secondary(), Theme::secondary());
        // A manifest's name is shown as it is written, markup and all.
        gear->setToolTip(plainToolTip(plugin.name + QStringLiteral(" konfigurieren")));
        gear->setAccessibleName(QStringLiteral("Einstellungen für ") + plugin.name);
        connect(gear, &QAbstractButton::clicked, this, [this, plugin] { configure(plugin); });
        layout->addWidget(gear, 0, Qt::AlignVCenter);
    }
    const bool active = plugins().enabled(plugin.id);
    if (store) {
        auto* button = bordered(active ? QStringLiteral("Öffnen") : QStringLiteral("Aktivieren"), line);
        if (active)
            connect(button, &QAbstractButton::clicked, this, [this, plugin] { open(plugin); });
        else
            connect(button, &QAbstractButton::clicked, this, [this, plugin] { activate(plugin); });
        layout->addWidget(button, 0, Qt::AlignVCenter);
    } else {
        auto* toggle = new QCheckBox(line);
        toggle->setObjectName(QStringLiteral("switch"));
        toggle->setAccessibleName(plugin.name);
        // The state is set before the signal is connected. The other way round, building a row for
        // an active plug-in would call switchPlugin on every redraw.
        toggle->setChecked(active);
        connect(toggle, &QCheckBox::toggled, this, [this, plugin](bool on) { switchPlugin(plugin, on); });
        layout->addWidget(toggle, 0, Qt::AlignVCenter);
    }
    return line;
}

// Copies the entry into the plug-in folder, then has the registry adopt the copy and the model
// switch it on. If the copying throws, the error text is shown and the tables are left alone.
void PluginOptions::install(const PluginInfo& entry)
{
    PluginInfo copy;
    try {
        copy = plugins().install(entry);
    } catch (const std::exception& error) {
        problem_ = errorText(error);
        redraw();
        return;
    }
    // The copy joins the tables without the folder being read again; with
    // thousands of plug-ins that happens off the main thread.
    QPointer<PluginOptions> self(this);
    // The callback may run before adopt returns or much later, when the page or the clicked row is
    // gone. It therefore holds a guarded pointer and its own copy of the id, not the reference to
    // entry.
    plugins().adopt(std::move(copy), [self, id = entry.id] {
        if (!self)
            return;
        self->m_.reloadPlugins(id, true);
        self->refresh();
        // Success clears an earlier problem. If the plug-in is still not active after being
        // switched on, the registry's issues are shown as the reason.
        self->problem_ = plugins().enabled(id) ? QString() : plugins().issues().join(QString());
        self->redraw();
    });
}

void PluginOptions::activate(const PluginInfo& plugin)
{
    m_.reloadPlugins(plugin.id, true);
}

// Goes to the plug-in's first command, by its prefixed key when that is registered; a plug-in
// without commands has nothing to open and the click does nothing.
void PluginOptions::open(const PluginInfo& plugin)
{
    if (plugin.commands.isEmpty())
        return;
    const QString command = plugin.commands.first();
    const QString prefixed = plugin.id + QLatin1Char(':') + command;
    m_.go(plugins().commandFor(prefixed) ? prefixed : command);
}

void PluginOptions::configure(const PluginInfo& plugin)
{
    openPluginSettings(m_, plugin);
}

void PluginOptions::switchPlugin(const PluginInfo& plugin, bool on)
{
    m_.reloadPlugins(plugin.id, on);
}

// Names no plug-in to switch, so the folder is just read again. The page is updated in the
// callback, once the new tables can be read, and only if it still exists.
void PluginOptions::reloadFolder()
{
    QPointer<PluginOptions> self(this);
    m_.reloadPlugins(std::nullopt, false, [self] {
        if (!self)
            return;
        self->refresh();
        self->redraw();
    });
}

void PluginOptions::openFolder()
{
    appShell().hide();
    openOrSay(plugins().folder);
}

// The shell is hidden in either case; the address is opened just when isWebLink accepts it.
void PluginOptions::openWeb()
{
    appShell().hide();
    const QUrl page(webCatalogue());
    if (isWebLink(page))
        workspace().openUrl(page);
}
