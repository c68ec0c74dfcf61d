// Quick actions: launcher rows dragged into the dock, the payload they carry, the
// check of an incoming drag, and the tool model taking them in.
#include "dock/DockActionDrag.h"

#include "base/Steps.h"
#include "dock/DockArtwork.h"
#include "dock/DockGroups.h"
#include "dock/ShelfController.h"
#include "dock/SlotKey.h"
#include "panel/Model.h"
#include "panel/views/EmbeddedViews.h"

#include <QDrag>
#include <QGuiApplication>
#include <QHash>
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
    // A tag "/track" is cut to "track", which key turns into the slot id "cmd:track"; a route
    // without a slot, such as "agents", ends here.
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
    // Stateless makes a sequence cut off at the end count as an error instead of being held back
    // for a next chunk.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works lazily: the conversion to QString does the decoding, so hasError must be
    // asked after this line.
    const QString id = utf8.decode(bytes);
    if (utf8.hasError() || id.isEmpty())
        return std::nullopt;
    if (SlotKey::isApplication(id))
        return std::nullopt;
    const std::optional<ShortcutTool> found = ShelfController::tool(id);
    // The id must survive the way back through the tool's command. If "cmd:chat" found the chat
    // command, its key would be "chat" and the drag would be refused, so a tool cannot come in
    // under a second id.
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
    // enabled also establishes that a tool is set, which the dereferences below rely on.
    if (!enabled(shelf) || !row)
        return;
    // The row becomes the drag's source, which read requires to be present; the drag takes
    // ownership of the payload made by provider.
    auto* drag = new QDrag(row);
    drag->setMimeData(DockQuickAction::provider(tool->id));
    drag->setPixmap(DockArtwork::toolImage(*tool).pixmap(QSize(44, 44), row->devicePixelRatioF()));
    drag->exec(Qt::CopyAction);
}

void ShelfController::prepareQuickAction(const QString& id)
{
    if (!tool(id) || SlotKey::isApplication(id))
        return;
    // Loaded before editTools runs, so the folder test sees the groups as they were before the
    // split.
    const DockGroups model = DockGroups::load();
    // A group holding nothing but this id does not count as a folder, hence the size test.
    const bool inFolder = std::any_of(model.groups.begin(), model.groups.end(),
        [&id](const QStringList& group) { return group.size() > 1 && group.contains(id); });
    if (!inFolder)
        forgetFolder(SlotKey::tool(id));
    editTools([id](DockGroups& groups) { groups.split({ id }); });
}

namespace {

// The launcher's rows of quick actions become draggable into the dock with the
// tool's picture; pictures are made once per tool artwork, so rows that show the
// same tool stay unchanged.
const Registration rowTools([] {
    EmbeddedViews::provideDockTools([](const Row& row, const QString& route) -> std::optional<EmbeddedViews::DockTool> {
        const std::optional<ShortcutTool> tool = DockQuickAction::tool(row, route);
        if (!tool)
            return std::nullopt;
        // Never destroyed, so that no pixmap outlives the application.
        static auto* pictures = new QHash<qint64, QPixmap>;
        // Copies of an icon share its cache key, and DockArtwork::image returns copies of one
        // cached icon, so rows of the same tool find the same pixmap while that icon stays cached.
        const QIcon image = DockArtwork::toolImage(*tool);
        auto made = pictures->constFind(image.cacheKey());
        if (made == pictures->constEnd()) {
            const qreal scale = qApp ? qApp->devicePixelRatio() : 1.0;
            made = pictures->insert(image.cacheKey(), image.pixmap(QSize(44, 44), scale));
        }
        return EmbeddedViews::DockTool { tool->id, *made };
    });
});

} // namespace
