// Drops on a dock strip: the gap, the highlights and what a drop becomes.
#include "dock/DockDropView.h"

#include "dock/DockActionDrag.h"
#include "dock/DockPrefs.h"
#include "dock/DockSections.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "dock/SlotKey.h"

#include <QAbstractButton>
#include <QDir>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

namespace {

// The accent over a utility button that a drop would reach.
class DropHighlight : public QWidget {
public:
    explicit DropHighlight(QWidget* parent)
        : QWidget(parent)
    {
        // The highlight is raised above the button it marks, so mouse events have to pass through
        // it to what lies beneath.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setObjectName(QStringLiteral("DockDropHighlight"));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor accent = palette().color(QPalette::Highlight);
        accent.setAlphaF(0.28);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(path, accent);
    }
};

// An empty list is refused explicitly, since all_of alone would answer true and a drag without
// files would pass for applications. A directory that holds an entry named AppRun counts as an
// application too.
bool everyApplication(const QStringList& paths)
{
    return !paths.isEmpty() && std::all_of(paths.begin(), paths.end(), [](const QString& path) {
        return SlotKey::isApplication(path) || QDir(path).exists(QStringLiteral("AppRun"));
    });
}

} // namespace

DockDropView::DockDropView(ShelfStrip* strip, QWidget* parent)
    : QWidget(parent)
    , strip(strip)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // A view without a strip is registered for nothing.
    setAcceptDrops(strip != nullptr);
}

// URLs that are not local files are left out, so the result can be shorter than data->urls();
// read() relies on that difference. Null data gives an empty list.
QStringList DockDropView::paths(const QMimeData* data)
{
    QStringList all;
    if (!data || !data->hasUrls())
        return all;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            all.append(QDir::cleanPath(url.toLocalFile()));
    return all;
}

// Both fields are reset first, so at most one of them is set afterwards. A drag in the quick
// action format returns early even when its id can't be read; both then stay empty, and
// dragEnterEvent refuses the drag.
void DockDropView::read(const QMimeData* data, const QObject* source)
{
    quickAction.reset();
    bundleDrop.clear();
    if (strip && data && data->hasFormat(DockQuickAction::pasteType())) {
        quickAction = DockQuickAction::read(data, source);
        return;
    }
    const QStringList dragged = paths(data);
    // The sizes must match so that one foreign entry rules out grouping: two applications and a
    // web link give 2 paths against 3 URLs, and bundleDrop stays empty.
    if (everyApplication(dragged) && dragged.size() == data->urls().size())
        bundleDrop = dragged;
}

std::optional<QString> DockDropView::utilityAt(const QPointF& point) const
{
    if (!strip)
        return std::nullopt;
    const QPoint at = point.toPoint();
    const QPointer<QAbstractButton> buttons[] = { strip->downloadsButton, strip->trashButton };
    const QString keys[] = { SlotKey::downloads, SlotKey::trash };
    for (int i = 0; i < 2; ++i) {
        const QAbstractButton* button = buttons[i];
        if (!button || !button->isVisible())
            continue;
        // The point is in this view's coordinates, so the button's frame is mapped into them;
        // mapTo needs the view to be an ancestor of the button.
        const QRect frame(button->mapTo(this, QPoint(0, 0)), button->size());
        if (frame.contains(at))
            return keys[i];
    }
    return std::nullopt;
}

void DockDropView::showHighlight(const QRect& frame)
{
    // One highlight is created on first use and then moved about. The view owns it as its parent,
    // and removeHighlight merely hides it for the next drag.
    if (!highlight)
        highlight = new DropHighlight(this);
    highlight->setGeometry(frame);
    highlight->show();
    highlight->raise();
}

void DockDropView::removeHighlight()
{
    if (highlight)
        highlight->hide();
}

// A quick action just opens a gap. For files a utility button wins over a folder target, and the
// gap is what remains when neither is hit. Whichever is chosen, the marks of the other two are
// taken down, since the previous move may have shown them.
Qt::DropAction DockDropView::indicate(const QPointF& point, bool canLink)
{
    if (!strip)
        return Qt::IgnoreAction;
    strip->leaving.cancel();
    if (strip->controller)
        strip->controller->closePreview();
    const double x = point.x();
    if (quickAction) {
        strip->previewInsertion(strip->insertion(x));
        return Qt::CopyAction;
    }
    const std::optional<QString> button = utilityAt(point);
    if (!bundleDrop.isEmpty() && !button) {
        // groupTarget compares with frames on the screen, hence the global point.
        const std::optional<QString> target = strip->groupTarget(QPointF(mapToGlobal(point)), bundleDrop);
        if (target) {
            strip->previewInsertion(std::nullopt);
            strip->highlightTarget(target);
            removeHighlight();
            return Qt::LinkAction;
        }
        strip->highlightTarget(std::nullopt);
    } else {
        strip->highlightTarget(std::nullopt);
        if (button) {
            strip->previewInsertion(std::nullopt);
            const QAbstractButton* hit
                = *button == SlotKey::downloads ? strip->downloadsButton.data() : strip->trashButton.data();
            showHighlight(QRect(hit->mapTo(this, QPoint(0, 0)), hit->size()));
            return *button == SlotKey::trash ? Qt::MoveAction : Qt::CopyAction;
        }
    }
    strip->previewInsertion(strip->insertion(x));
    removeHighlight();
    return canLink ? Qt::LinkAction : Qt::CopyAction;
}

void DockDropView::clear()
{
    if (strip) {
        strip->highlightTarget(std::nullopt);
        strip->previewInsertion(std::nullopt);
    }
    bundleDrop.clear();
    quickAction.reset();
    removeHighlight();
    if (strip)
        strip->exitSoon();
}

// Relies on read() having filled quickAction or bundleDrop when the drag entered. Button and
// folder are looked up again at the drop point, in the order indicate() uses, so the result
// matches what was shown.
bool DockDropView::drop(const QPointF& point, const QMimeData* data, const QObject* source)
{
    const double x = point.x();
    // The payload is read again and must equal the id kept from the enter event; otherwise the
    // drop is handled as files below.
    if (quickAction && strip && strip->controller && DockQuickAction::read(data, source) == quickAction) {
        const QString id = *quickAction;
        const QString key = SlotKey::tool(id);
        // The tool's old slot is skipped on both sides of the gap, so a tool already on the strip
        // moves instead of appearing twice. With slots A, T, B, C, tool T and a gap at 3, the
        // first loop gives A, B, then T is added, then C.
        const int at = std::min(strip->insertion(x), int(strip->slots.size()));
        QStringList order;
        for (int i = 0; i < at; ++i)
            if (strip->slots.at(i) != key)
                order.append(strip->slots.at(i));
        order.append(key);
        for (qsizetype i = at; i < strip->slots.size(); ++i)
            if (strip->slots.at(i) != key)
                order.append(strip->slots.at(i));
        const std::optional<QString> group = strip->segment(x, key);
        // Order and segment are worked out before clear() takes the gap down. The weak pointer
        // lets applyOrder be skipped if the strip is gone after prepareQuickAction.
        QPointer<ShelfStrip> on = strip;
        clear();
        strip->controller->prepareQuickAction(id);
        if (on)
            on->applyOrder(order, group, key, true);
        return true;
    }
    QList<QUrl> urls;
    for (const QString& path : paths(data))
        urls.append(QUrl::fromLocalFile(path));
    if (urls.isEmpty() || !strip || !strip->controller) {
        clear();
        return false;
    }
    ShelfController& controller = *strip->controller;
    const QStringList bundles = bundleDrop;
    const std::optional<QString> button = utilityAt(point);
    std::optional<QString> target;
    if (!button && !bundles.isEmpty())
        target = strip->groupTarget(QPointF(mapToGlobal(point)), bundles);
    if (button) {
        QStringList files;
        for (const QUrl& url : std::as_const(urls))
            files.append(QDir::cleanPath(url.toLocalFile()));
        strip->dropFiles(files, *button);
    } else if (target) {
        controller.combine(bundles, *target, strip);
    } else {
        // Inside a segment, the dropped files are recorded under its group before they are pinned;
        // directories get no entry.
        if (const std::optional<QString> group = strip->segment(x, std::nullopt)) {
            QMap<QString, QString> segments = DockPrefs::shelfSegments.value();
            for (const QUrl& url : std::as_const(urls)) {
                const QString path = QDir::cleanPath(url.toLocalFile());
                if (!DockSections::isDirectory(path))
                    segments.insert(path, *group);
            }
            DockPrefs::shelfSegments.set(segments);
        }
        // The index counts positions in the slots as they stand now, so both are read together and
        // handed over as a pair.
        const int index = strip->insertion(x);
        const QStringList keys = strip->slots;
        controller.addPins(urls, index, keys);
    }
    clear();
    return true;
}

void DockDropView::dragEnterEvent(QDragEnterEvent* event)
{
    read(event->mimeData(), event->source());
    if (strip && event->mimeData()->hasFormat(DockQuickAction::pasteType()) && !quickAction) {
        event->ignore();
        return;
    }
    const Qt::DropAction action = indicate(event->position(), event->possibleActions().testFlag(Qt::LinkAction));
    if (action == Qt::IgnoreAction || (!quickAction && paths(event->mimeData()).isEmpty())) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void DockDropView::dragMoveEvent(QDragMoveEvent* event)
{
    // The payload is not read again here; the fields set on entering last until clear().
    const Qt::DropAction action = indicate(event->position(), event->possibleActions().testFlag(Qt::LinkAction));
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void DockDropView::dragLeaveEvent(QDragLeaveEvent* event)
{
    clear();
    event->accept();
}

void DockDropView::dropEvent(QDropEvent* event)
{
    const QPointF point = event->position();
    // The action must be determined before drop(), which ends in clear() and so wipes the fields
    // that indicate() decides by.
    const Qt::DropAction action = indicate(point, event->possibleActions().testFlag(Qt::LinkAction));
    const bool taken = drop(point, event->mimeData(), event->source());
    if (taken) {
        event->setDropAction(action == Qt::IgnoreAction ? Qt::CopyAction : action);
        event->accept();
    } else {
        event->ignore();
    }
}
