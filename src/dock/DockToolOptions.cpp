#include "dock/DockToolOptions.h"

#include "base/Defaults.h"
#include "dock/DockGroups.h"
#include "dock/ShelfController.h"
#include "plugins/Plugins.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSet>
#include <QVBoxLayout>

DockToolOptions::DockToolOptions(ShelfController* shelf, QWidget* parent)
    : FormSection(QStringLiteral("Schnellzugriff im Delvane-Dock"), parent)
    , shelf_(shelf)
{
    setObjectName(QStringLiteral("DockToolOptions"));
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("DockToolSearch"));
    search_->setPlaceholderText(QStringLiteral("Dock-Befehl suchen"));
    search_->setClearButtonEnabled(true);
    add(search_);
    list_ = new QWidget(this);
    rows_ = new QVBoxLayout(list_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(4);
    add(list_);
    add(captionText(
        QStringLiteral("Ziehe Schnellaktionen aus der Suche direkt ins Dock. ⌥-Klick klappt ein Widget auf. Ziehe "
                       "Apps oder Plugins mittig aufeinander, um einen Ordner zu erstellen. Ziehe einzelne Symbole "
                       "aus dem offenen Ordner zurück ins Dock. Die Symbole rücken zur Seite. In Segmented ziehst du "
                       "ein Symbol mit der rechten Maustaste oder ein ganzes Segment mit ⌘ an den linken oder rechten "
                       "Bildschirmrand. Rechtsklick bringt sie zurück ins Dock. Blau zeigt Aktivität, Orange offene "
                       "Freigaben und Rot ungelesene Chats."),
        this));
    connect(search_, &QLineEdit::textChanged, this, [this] { redraw(); });
    if (shelf_)
        connect(shelf_, &ShelfController::changed, this, [this] { redraw(); });
    connect(&Defaults::standard(), &Defaults::changed, this, [this](const QString& key) {
        if (key == QLatin1String("dockTools") || key == QLatin1String("dockGroups"))
            redraw();
    });
    redraw();
}

QList<DockToolOptions::Candidate> DockToolOptions::candidates()
{
    QList<Candidate> all { { QStringLiteral("chat"), QStringLiteral("Chat") } };
    for (const PluginInfo& plugin : plugins().installed())
        if (ShelfController::tool(plugin.id))
            all.append({ plugin.id, plugin.name });
    return all;
}

QList<DockToolOptions::Candidate> DockToolOptions::shown(const QList<Candidate>& all, const QString& search)
{
    QList<Candidate> found;
    for (const Candidate& candidate : all) {
        if (found.size() == shownLimit)
            break;
        if (search.isEmpty() || candidate.name.contains(search, Qt::CaseInsensitive))
            found.append(candidate);
    }
    return found;
}

void DockToolOptions::setTool(ShelfController* shelf, const QString& id, bool on)
{
    const auto change = [id, on](DockGroups& groups) {
        groups.remove({ id });
        if (on)
            groups.groups.append({ id });
    };
    if (shelf) {
        shelf->editTools(change);
        return;
    }
    DockGroups groups = DockGroups::load();
    change(groups);
    groups.save();
}

void DockToolOptions::redraw()
{
    const QList<Candidate> all = candidates();
    search_->setVisible(all.size() >= searchFrom);
    const QString filter = search_->isHidden() ? QString() : search_->text();
    const QStringList ids = DockGroups::load().ids();
    const QSet<QString> inDock(ids.begin(), ids.end());
    // A switch may be the one whose click runs this; it goes once that is done.
    for (QCheckBox* old : std::as_const(switches_)) {
        old->hide();
        rows_->removeWidget(old);
        old->deleteLater();
    }
    switches_.clear();
    for (const Candidate& candidate : shown(all, filter)) {
        auto* toggle = new QCheckBox(candidate.name, list_);
        toggle->setObjectName(QStringLiteral("DockTool:") + candidate.id);
        toggle->setChecked(inDock.contains(candidate.id));
        const QString id = candidate.id;
        connect(toggle, &QCheckBox::toggled, this, [this, id](bool on) {
            QPointer<DockToolOptions> self(this);
            setTool(shelf_, id, on);
            if (self)
                self->redraw();
        });
        rows_->addWidget(toggle);
        switches_.append(toggle);
    }
}
