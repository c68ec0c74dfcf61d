#pragma once

#include "dock/DockQuickAction.h"
#include "dock/DockSurface.h"
#include "dock/PointerViews.h"

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class PointerTap;
class QImage;
class QLabel;
class ShelfController;
class ShelfStrip;
class SideFolder;
class WidgetSource;
class WidgetVisibility;

// What fills a stack beyond a folder's members: the downloads list and its
// pictures. Made by the stack's opener and owned by the stack, which cancels it
// when it goes; late results must then be dropped.
class StackContent : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void cancel() = 0;
};

// The one pop-up above a dock slot: a tool folder's members, the newest
// downloads, or a widget's details. The controller holds it in `stack` and takes
// it down with closeStack(). It is its own floating panel of the stack level; it
// closes on Escape (which goes no further), on a press anywhere but on itself and
// on its slot, and stays while a member's menu is open. Main thread only.
class DockStack : public DockSurface {
    Q_OBJECT
public:
    // For the strip's slot `key` ("downloads", a folder's first tool id, or
    // "widget:" and a slot key) above `anchor`, the slot's rectangle on the screen.
    DockStack(ShelfStrip* strip, const QString& key, const QRectF& anchor);
    ~DockStack() override;

    QPointer<ShelfStrip> strip;
    const QString key;
    const QRectF anchor;
    bool draggingMember = false;
    bool memberMenu = false;
    // The downloads list, when the stack shows one.
    std::unique_ptr<StackContent> content;
    // The visibility a side folder's widget details follow (a strip's otherwise).
    std::unique_ptr<WidgetVisibility> visibility;

    // The slot whose side folder the stack belongs to: "dock:downloads", the
    // widget's slot key, or "tool:" and the folder's first id.
    QString slotKey() const;

    // The size of a folder's stack of `count` members: up to 4 columns of 94
    // points and rows of 80, with room for the title.
    static QSizeF folderSize(int count);
    // Where a stack of `size` goes above the dock panel's frame on a screen:
    // centred on the anchor, kept 8 points inside the screen, 15 above the dock.
    static QRectF place(const QSizeF& size, const QRectF& anchor, const QRectF& screen, const QRectF& dock);

    // Sizes and places the panel and gives it fresh content on glass; returns the
    // view to fill. Without the strip: a loose empty view, nothing placed.
    QWidget* layout(double width, double height);
    // The side folder of the stack's slot on any strip, when the slot stands at a
    // screen side; the stack then opens beside it.
    SideFolder* sideFolder() const;
    // Shows the filled content; with extra motion its views fan out of the anchor.
    void showContent(QWidget* content);
    // Brings the panel and its arrow to the front, fully opaque, without motion.
    void present();
    // Fills the stack with a folder's tools and shows it.
    void folder(const QList<ShortcutTool>& tools);
    // Fills the stack with the newest downloads (none: the folder could not be
    // read) of `directory`.
    void downloads(const std::optional<QStringList>& files, const QString& directory);
    // Fills the stack with a widget's large form.
    void widget(const WidgetSource& source);
    // Asks the controller to close this stack, while it is the open one.
    void close();
    // Takes the stack down; only closeStack() calls it.
    void dismiss();

    // A folder member dragged out of the stack, its ghost at a screen point.
    void dragMember(const QPixmap& image, const QPointF& point);
    void endMemberDrag();
    // The member was let go at a screen point (none: taken out by its menu).
    void returnMember(const QString& id, const std::optional<QPointF>& point);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A press the pointer monitor saw anywhere on the screen.
    void pressedAnywhere(const QPointF& at);
    // The panel goes: arrows off, ordered out, content dropped, deleted.
    void takeDown();

    std::unique_ptr<PointerTap> global_;
    bool monitoring_ = false;
    // Where this program's last press went, as its own windows saw it.
    std::optional<QPointF> ownPress_;
};

// One cell of a folder's or the downloads' stack: icon and title; a click runs
// its action, a drag takes the member out (or drags the file), the menu offers
// "Aus Ordner nehmen" or "Im Finder zeigen".
class StackCell : public PointerView {
    Q_OBJECT
public:
    // The downloads' layouts of a cell.
    enum class Mode { list, named, icons };

    explicit StackCell(QWidget* parent = nullptr);

    std::optional<QUrl> url;
    QString title;
    std::function<void()> action;
    QPointer<DockStack> folder;
    std::optional<QString> member;
    QPointer<QLabel> icon;
    QPointer<QLabel> label;
    std::optional<QPointF> down;
    bool dragging = false;

    void configure(const QString& title, const QIcon& image, bool grid, std::optional<Mode> download);
    // The cell's icon shows this picture, fitted into the icon's square with its
    // proportions kept and its corners rounded.
    void display(const QImage& picture);
    // The menu item's work.
    void extra();

    // A drag starts after the pointer moved more than this from the press.
    static constexpr double dragDistance = 4;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The stack the cell shows in.
    DockStack* folderOwner() const;
    // Where the icon was laid out.
    QRect iconBox_;
};
