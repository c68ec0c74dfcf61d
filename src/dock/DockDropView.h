#pragma once

#include <QList>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QMimeData;
class ShelfController;
class ShelfStrip;

// The body of a strip, behind its tiles and buttons, and what other programs and
// the launcher drop on the strip: files and folders become pinned slots at the
// gap, applications can join a folder, files on the downloads or trash button go
// to that button, and quick actions become tool slots. Its coordinates are the
// strip panel's. A view without a strip takes no drops. Main thread only.
class DockDropView : public QWidget {
    Q_OBJECT
public:
    explicit DockDropView(ShelfStrip* strip, QWidget* parent = nullptr);

    QPointer<ShelfStrip> strip;
    // The dragged applications, when every dragged file is one.
    QStringList bundleDrop;
    // The tool id of a dragged quick action.
    std::optional<QString> quickAction;
    // The accent over a utility button while it is the target.
    QPointer<QWidget> highlight;

    // What a drag over a point would do: none (refused), copy, link or move.
    // `canLink`: the drag's source allows linking.
    Qt::DropAction indicate(const QPointF& point, bool canLink);
    // Reads what a drag carries, when it enters; `source` is its source in this
    // process, none for another program's drag.
    void read(const QMimeData* data, const QObject* source);
    // Carries out a drop at a point; false when nothing took it.
    bool drop(const QPointF& point, const QMimeData* data, const QObject* source);
    // Ends whatever the drag showed.
    void clear();

    // The paths a drag of files names, standardized; none when it names no file.
    static QStringList paths(const QMimeData* data);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The utility button under a point of the view: "dock:downloads" before
    // "dock:trash".
    std::optional<QString> utilityAt(const QPointF& point) const;
    void showHighlight(const QRect& frame);
    void removeHighlight();
};
