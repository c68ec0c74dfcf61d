// Quick actions: launcher rows dragged into the dock, the payload they carry, the
// check of an incoming drag, and the tool model taking them in.
#include "dock/DockActionDrag.h"

#include "dock/DockArtwork.h"
#include "dock/DockGroups.h"
#include "dock/ShelfController.h"
#include "dock/SlotKey.h"
#include "panel/Model.h"

#include <QDrag>
#include <QMimeData>
#include <QStringDecoder>
#include <QWidget>

namespace DockQuickAction {

QString pasteType()
{
    return QStringLiteral("local.delvane.dock-action");
}

std::optional<ShortcutTool> tool(const Row& row, const QString& route)
{
    if (!route.isEmpty() && route != QLatin1String("Schnellaktionen"))
        return std::nullopt;
    if (row.path || !row.tag.startsWith(QLatin1Char('/')))
        return std::nullopt;
    const std::optional<QString> id = key(row.tag.mid(1));
    if (!id)
        return std::nullopt;
    return ShelfController::tool(*id);
}

QMimeData* provider(const QString& id)
{
    auto* data = new QMimeData;
    data->setData(pasteType(), id.toUtf8());
    return data;
}

std::optional<QString> read(const QMimeData* data, const QObject* source)
{
    if (!source || !data || !data->hasFormat(pasteType()))
        return std::nullopt;
    const QByteArray bytes = data->data(pasteType());
    if (bytes.size() > payloadLimit)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString id = utf8.decode(bytes);
    if (utf8.hasError() || id.isEmpty())
        return std::nullopt;
    if (SlotKey::isApplication(id))
        return std::nullopt;
    const std::optional<ShortcutTool> found = ShelfController::tool(id);
    if (!found || key(found->command) != id)
        return std::nullopt;
    return id;
}

} // namespace DockQuickAction

bool DockActionDrag::enabled(const ShelfController* shelf) const
{
    return tool.has_value() && shelf && shelf->active;
}

void DockActionDrag::start(QWidget* row, const ShelfController* shelf) const
{
    if (!enabled(shelf) || !row)
        return;
    auto* drag = new QDrag(row);
    drag->setMimeData(DockQuickAction::provider(tool->id));
    drag->setPixmap(DockArtwork::toolImage(*tool).pixmap(QSize(44, 44), row->devicePixelRatioF()));
    drag->exec(Qt::CopyAction);
}

void ShelfController::prepareQuickAction(const QString& id)
{
    if (!tool(id) || SlotKey::isApplication(id))
        return;
    const DockGroups model = DockGroups::load();
    const bool inFolder = std::any_of(model.groups.begin(), model.groups.end(),
        [&id](const QStringList& group) { return group.size() > 1 && group.contains(id); });
    if (!inFolder)
        forgetFolder(SlotKey::tool(id));
    editTools([id](DockGroups& groups) { groups.split({ id }); });
}
