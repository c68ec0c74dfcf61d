/*
 * Lists the newest downloads in a stack above the dock, as a list or one of two grids. Opening
 * puts up a loading label at once and reads the folder in the background; the result reaches the
 * stack on the main thread, unless that stack was closed or replaced meanwhile. The session then
 * builds all widgets anew for each view, first with icons, and starts the picture loads once, on
 * its first rendering. Finished pictures come back to the main thread, are kept by path and so
 * outlive a change of view. A shared flag, once raised, stops both drawing and loading for good.
 */
#include "dock/DockDownloads.h"

#include "base/Queues.h"
#include "base/XdgFolders.h"
#include "dock/DockPaths.h"
#include "dock/DockPrefs.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
#include "panel/views/Symbols.h"
#include "platform/Workspace.h"

#include <QApplication>
#include <QButtonGroup>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFileInfo>
#include <QFrame>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace DownloadModes {

// Apart from the width these are per entry. The cells share the width less 20, so four columns in
// 452 give 108 each and five give 86.4.
Metrics of(DownloadMode mode)
{
    switch (mode) {
    case DownloadMode::named:
        return { 4, 452, 94, 60 };
    case DownloadMode::icons:
        return { 5, 452, 86, 74 };
    case DownloadMode::list:
        break;
    }
    return { 1, 376, 48, 36 };
}

// The numbers are those of the enum, which `change()` writes back as the chosen segment's index.
DownloadMode stored()
{
    const qint64 value = DockPrefs::dockDownloadView.value();
    if (value == 1)
        return DownloadMode::named;
    if (value == 2)
        return DownloadMode::icons;
    return DownloadMode::list;
}

double contentHeight(DownloadMode mode, qsizetype n)
{
    if (n <= 0)
        return 68;
    const Metrics m = of(mode);
    // The division is in whole numbers and rounds up: 10 named entries give (10 + 3) / 4 = 3 rows
    // of 94, so 282; as icons they give 2 rows of 86, so 172.
    return m.row * double((n + m.columns - 1) / m.columns);
}

StackCell::Mode cellMode(DownloadMode mode)
{
    switch (mode) {
    case DownloadMode::named:
        return StackCell::Mode::named;
    case DownloadMode::icons:
        return StackCell::Mode::icons;
    case DownloadMode::list:
        break;
    }
    return StackCell::Mode::list;
}

double visibleHeight(DownloadMode mode, qsizetype n, double room)
{
    // Ten list entries need 480; with a room of 400 only 310 show and the rest scrolls. A room of
    // 0, as when there is no panel, still leaves 80.
    return std::min(contentHeight(mode, n), std::max(room - 90, 80.0));
}

// Called on the reader's threads, so it works with QImage alone and touches no widget or session.
// An empty image means that the entry keeps its icon.
QImage thumbnail(const QString& path, int pixels)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead())
        return {};
    // The size from the header, before anything is decoded: a picture too large
    // to hold is never decoded at all.
    const QSize size = reader.size();
    // The product is taken in 64 bits, as two large sides would overflow an int. 8192 × 8192 is
    // just within the limit, 10000 × 7000 is refused, and so is an image whose header gives no
    // size.
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > pixelLimit)
        return {};
    const double longer = std::max(size.width(), size.height());
    if (longer > pixels) {
        // For 164 pixels a picture of 4000 × 3000 gets the factor 0.041 and is read at 164 × 123.
        // The lower bound of 1 keeps a very thin one, such as 4000 × 5, from rounding to an empty
        // size.
        const double factor = pixels / longer;
        reader.setScaledSize(QSize(std::max(1, int(std::lround(size.width() * factor))),
            std::max(1, int(std::lround(size.height() * factor)))));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    // A second check on the decoded image, in case it came back larger than the size asked for.
    if (std::max(image.width(), image.height()) > pixels)
        image = image.scaled(pixels, pixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

QImage icon(const QString& path, int pixels)
{
    QImage image = workspace().icon(path, pixels);
    if (!image.isNull())
        return image;
    // No icon from the desktop: a folder or a sheet with the name's extension.
    image = QImage(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The drawing is laid out on a grid of 16 units a side, so it scales with `pixels`: at 32 a
    // unit is 2 and the sheet measures 20 × 28.
    const double u = pixels / 16.0;
    if (QFileInfo(path).isDir()) {
        QPainterPath tab;
        tab.addRoundedRect(QRectF(1.5 * u, 3 * u, 6 * u, 3 * u), u, u);
        painter.fillPath(tab, QColor(0x5a, 0x9b, 0xe0));
        // Painted after the tab, so that it covers the tab's lower part.
        QPainterPath body;
        body.addRoundedRect(QRectF(1.5 * u, 4.5 * u, 13 * u, 9 * u), u, u);
        painter.fillPath(body, QColor(0x76, 0xb2, 0xf0));
        return image;
    }
    const QRectF sheet(3 * u, 1 * u, 10 * u, 14 * u);
    QPainterPath page;
    // The outline leaves out the upper right corner, 3 units each way; the two lines drawn later
    // make the fold there.
    page.moveTo(sheet.topLeft());
    page.lineTo(sheet.right() - 3 * u, sheet.top());
    page.lineTo(sheet.right(), sheet.top() + 3 * u);
    page.lineTo(sheet.bottomRight());
    page.lineTo(sheet.bottomLeft());
    page.closeSubpath();
    painter.fillPath(page, QColor(0xf4, 0xf4, 0xf4));
    painter.setPen(QPen(QColor(0, 0, 0, 70), std::max(0.6 * u / 2, 0.5)));
    painter.drawPath(page);
    painter.drawLine(QPointF(sheet.right() - 3 * u, sheet.top()), QPointF(sheet.right() - 3 * u, sheet.top() + 3 * u));
    painter.drawLine(QPointF(sheet.right() - 3 * u, sheet.top() + 3 * u), QPointF(sheet.right(), sheet.top() + 3 * u));
    // Only the last suffix, cut to four letters: "a.tar.gz" shows GZ and "a.torrent" TORR. A name
    // without one leaves the sheet blank.
    const QString suffix = QFileInfo(path).suffix().toUpper().left(4);
    if (!suffix.isEmpty()) {
        QFont font = painter.font();
        font.setPixelSize(std::max(int(2.6 * u), 6));
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(QColor(0x55, 0x60, 0x70));
        painter.drawText(QRectF(sheet.left(), sheet.top() + 8 * u, sheet.width(), 4 * u), Qt::AlignCenter, suffix);
    }
    return image;
}

} // namespace DownloadModes

// --- the session ---

DownloadSession::DownloadSession(DockStack* stack, std::optional<QStringList> entries, QString folder)
    : StackContent(nullptr)
    , owner(stack)
    , files(std::move(entries))
    , directory(std::move(folder))
    , mode(DownloadModes::stored())
    , cancelled_(std::make_shared<std::atomic<bool>>(false))
{
    reader_.setMaxThreadCount(2);
}

DownloadSession::~DownloadSession()
{
    // Cancelled before waiting: queued loads are dropped and one that has not begun decoding skips
    // it, so the wait is only for what is already being read.
    cancel();
    reader_.waitForDone();
}

void DownloadSession::cancel()
{
    // Raised before the queue is emptied, so that a load starting in between sees it. Nothing
    // lowers it again: later calls of `render()` and `display()` return at once.
    cancelled_->store(true);
    reader_.clear();
    cells.clear();
    previews.clear();
}

double DownloadSession::room() const
{
    if (!owner || !owner->strip || !owner->strip->panel)
        return 0;
    const ShelfStrip* strip = owner->strip;
    // An empty visible frame falls back to the whole screen. With its top at 25 and the panel's at
    // 900 the room is 875.
    const QRectF visible
        = strip->screenInfo.visibleFrame.isEmpty() ? strip->screenInfo.frame : strip->screenInfo.visibleFrame;
    return strip->panel->geometry().top() - visible.top();
}

void DownloadSession::render()
{
    if (cancelled_->load() || !owner || !owner->strip)
        return;
    DockStack* stack = owner;
    // These point to the widgets of the former rendering. `previews` is left alone, as the new
    // cells take their pictures from it.
    cells.clear();
    switches.clear();
    const DownloadModes::Metrics m = DownloadModes::of(mode);
    const QStringList shown = files ? files->mid(0, 10) : QStringList();
    const qsizetype n = shown.size();
    const double content = DownloadModes::contentHeight(mode, n);
    const double visible = DownloadModes::visibleHeight(mode, n, room());
    const double W = m.width;
    QWidget* view = stack->layout(W, visible + DownloadModes::chrome);
    // Positions from the top edge are written as H minus something, so the view's real height is
    // read back here.
    const double H = view->height();
    // Frames below are given from the lower left, as laid out; y flips.
    const auto place = [H](QWidget* child, double x, double y, double w, double h) {
        // For the header button, y = H - 41 and h = 29 give a top of 12. Fractions are widened to
        // whole pixels.
        child->setGeometry(QRectF(x, H - y - h, w, h).toAlignedRect());
    };
    const QColor ink = view->palette().color(QPalette::WindowText);

    auto* button = new QPushButton(QStringLiteral("  Downloads  ↗"), view);
    button->setObjectName(QStringLiteral("DownloadsHeader"));
    button->setFlat(true);
    button->setIcon(QIcon(QPixmap::fromImage(DownloadModes::icon(directory, 32))));
    button->setIconSize(QSize(20, 20));
    QFont bold = button->font();
    bold.setPointSizeF(14);
    bold.setWeight(QFont::DemiBold);
    button->setFont(bold);
    button->setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; border: none; background: transparent; color: white; }"));
    button->setToolTip(QStringLiteral("Downloads im Finder öffnen"));
    button->setAccessibleName(QStringLiteral("Downloads im Finder öffnen"));
    QPointer<DownloadSession> self(this);
    connect(button, &QPushButton::clicked, this, [self] {
        if (self)
            self->openFolder();
    });
    place(button, 17, H - 41, 160, 29);
    header = button;

    // The view switch: three segments of 36 points, one chosen.
    auto* group = new QButtonGroup(view);
    // The button ids are the DownloadMode values, so a clicked id goes straight to `change()`.
    group->setExclusive(true);
    const QStringList tips { QStringLiteral("Liste"), QStringLiteral("Raster mit Dateinamen"),
        QStringLiteral("Nur Vorschaubilder") };
    const QStringList symbols { QStringLiteral("list.bullet"), QStringLiteral("square.grid.2x2"),
        QStringLiteral("square.grid.3x3.fill") };
    const double segment = 36, segmentHeight = 24;
    const double switchWidth = 3 * segment;
    auto* bar = new QWidget(view);
    bar->setObjectName(QStringLiteral("DownloadsSwitch"));
    bar->setAccessibleName(QStringLiteral("Downloads anzeigen"));
    place(bar, W - 16 - switchWidth, H - 27 - std::floor(segmentHeight / 2), switchWidth, segmentHeight);
    for (int k = 0; k < 3; ++k) {
        auto* option = new QToolButton(bar);
        option->setCheckable(true);
        option->setChecked(k == int(mode));
        option->setIcon(Symbols::icon(symbols.at(k), 14, ink));
        option->setIconSize(QSize(14, 14));
        option->setToolTip(tips.at(k));
        option->setAccessibleName(tips.at(k));
        option->setAutoRaise(true);
        option->setGeometry(int(k * segment), 0, int(segment), int(segmentHeight));
        group->addButton(option, k);
        switches.append(option);
    }
    connect(group, &QButtonGroup::idClicked, this, [self](int id) {
        if (self)
            self->change(id);
    });

    auto* line = new QFrame(view);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: rgba(128, 128, 128, 90);"));
    place(line, 16, H - 53, W - 32, 1);

    // Made without a parent, because only the comparison below decides whether the scroll area or
    // the view takes it. It has the full height of the entries; the scroll area shows a part of
    // it.
    auto* doc = new QWidget;
    doc->setObjectName(QStringLiteral("DownloadsDocument"));
    doc->setFixedSize(int(W - 20), int(content));
    document = doc;
    scrolls = content > visible;
    if (scrolls) {
        auto* scroll = new QScrollArea(view);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        scroll->setWidget(doc);
        scroll->viewport()->setAutoFillBackground(false);
        doc->setAutoFillBackground(false);
        // The 10 below and the 57 above, for header and line, make up the 67 of `chrome`.
        place(scroll, 10, 10, W - 20, visible);
        scroll->verticalScrollBar()->setValue(0); // the first row shows
    } else {
        doc->setParent(view);
        place(doc, 10, 10, W - 20, content);
    }

    if (n == 0) {
        // No list at all means the folder could not be read, an empty list that it holds nothing;
        // the two get different texts. In the height of 68 the label has 24 above and below it.
        auto* label = new QLabel(files ? QStringLiteral("Keine Downloads vorhanden")
                                       : QStringLiteral("Zugriff auf Downloads im Finder prüfen"),
            doc);
        label->setAlignment(Qt::AlignCenter);
        label->setEnabled(false);
        label->setGeometry(QRectF(0, content - 24 - 20, W - 20, 20).toRect());
        message = label;
    }

    const double column = (W - 20) / m.columns;
    const double scale = stack->strip && stack->strip->panel ? stack->strip->panel->devicePixelRatioF() : 1.0;
    const bool grid = mode != DownloadMode::list;
    for (int k = 0; k < n; ++k) {
        const QString& path = shown.at(k);
        // Filled row by row: entry 6 in four columns is row 1, column 2, so it starts at 216, 94
        // before the margin of 1 is taken off each side.
        const int row = k / m.columns, col = k % m.columns;
        // Rows from the top of the document.
        const QRectF frame = QRectF(column * col, m.row * row, column, m.row).adjusted(1, 1, -1, -1);
        auto* cell = new StackCell(doc);
        cell->setGeometry(frame.toAlignedRect());
        cell->url = QUrl::fromLocalFile(path);
        const auto cached = previews.constFind(path);
        // Icons are made in device pixels: a list picture of 36 becomes 72 at a ratio of 2.
        const QImage picture
            = cached != previews.constEnd() ? *cached : DownloadModes::icon(path, int(std::ceil(m.picture * scale)));
        cell->configure(
            QFileInfo(path).fileName(), QIcon(QPixmap::fromImage(picture)), grid, DownloadModes::cellMode(mode));
        // The stack is guarded, while the file is opened whether or not the stack is still there.
        QPointer<DockStack> on = stack;
        cell->action = [on, path] {
            if (on)
                on->close();
            workspace().openFile(path);
        };
        cells.insert(path, cell);
        if (cached != previews.constEnd())
            cell->display(*cached);
    }
    // Made after the panel showed: shown now, each with what it did not hide itself.
    for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->show();
    for (QWidget* child : doc->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->show();
    doc->show();
    stack->present();

    // A change of view renders again but loads nothing anew: finished pictures are in `previews`,
    // and those still on their way find their new cell by path.
    if (!started_) {
        started_ = true;
        for (const QString& path : shown)
            load(path, scale);
    }
}

void DownloadSession::load(const QString& path, double scale)
{
    // One size serves every view, as 82 is above the largest picture side of 74; at a scale of 2
    // it is 164 pixels.
    const int pixels = int(std::ceil(82 * scale));
    // The worker holds the flag itself and can read it without touching the session. `self` is
    // only looked into back on the main thread.
    std::shared_ptr<std::atomic<bool>> cancelled = cancelled_;
    QPointer<DownloadSession> self(this);
    ++pending_;
    reader_.start([path, pixels, cancelled, self] {
        QImage image;
        if (!cancelled->load())
            image = DownloadModes::thumbnail(path, pixels);
        onMain([self, cancelled, path, image] {
            // Checked again, since the session may have been cancelled or destroyed while the
            // picture was decoded.
            if (!self || cancelled->load())
                return;
            --self->pending_;
            // An entry without a picture still leaves the count of pending loads, but `pictured`
            // is not emitted for it.
            if (!image.isNull()) {
                self->display(image, path);
                Q_EMIT self->pictured(path);
            }
        });
    });
}

void DownloadSession::display(const QImage& image, const QString& path)
{
    if (cancelled_->load())
        return;
    const auto cell = cells.constFind(path);
    // A picture without a living cell is not kept either, so `previews` holds only entries that
    // were on show.
    if (cell == cells.constEnd() || !*cell)
        return;
    previews.insert(path, image);
    (*cell)->display(image);
}

void DownloadSession::change(int index)
{
    // The range check comes before the cast to DownloadMode; choosing the current view again
    // neither stores nor redraws.
    if (index < 0 || index > 2 || index == int(mode))
        return;
    mode = DownloadMode(index);
    DockPrefs::dockDownloadView.set(index);
    render();
}

void DownloadSession::openFolder()
{
    // Copied first, because closing the stack can take this session and its `directory` with it.
    const QString folder = directory;
    if (owner)
        owner->close();
    workspace().openFile(folder);
}

// --- opening the stack ---

void ShelfController::openDownloads(ShelfStrip* strip, QWidget* anchorView)
{
    if (!strip)
        return;
    // A second click on the same strip's downloads closes them. Those of another strip, or a stack
    // with another key, are replaced below.
    if (stack && stackStrip == strip && stackKey == QStringLiteral("downloads")) {
        closeStack();
        return;
    }
    // Closed before the three members are set, so that this clean-up meets the old stack and not
    // the new one.
    closeStack();
    closePreview();
    const QString folder = Xdg::downloadsFolder();
    QRectF anchor;
    // The stack is anchored to the clicked view, else to the whole panel; with neither, the anchor
    // stays empty.
    if (anchorView)
        anchor = QRectF(QPointF(anchorView->mapToGlobal(QPoint(0, 0))), QSizeF(anchorView->size()));
    else if (strip->panel)
        anchor = QRectF(strip->panel->geometry());
    auto* opened = new DockStack(strip, QStringLiteral("downloads"), anchor);
    stack = opened;
    stackStrip = strip;
    stackKey = QStringLiteral("downloads");
    QWidget* content = opened->layout(234, 56);
    auto* loading = new QLabel(QStringLiteral("Downloads werden geladen …"), content);
    loading->setObjectName(QStringLiteral("DownloadsLoading"));
    loading->setGeometry(20, 56 - 17 - 20, 203, 20);
    loading->show();
    opened->present();
    QPointer<DockStack> weak(opened);
    QPointer<ShelfController> self(this);
    background([weak, self, folder] {
        // Stays without a value if listing throws, which the session later shows as a folder it
        // could not read.
        std::optional<QStringList> files;
        try {
            files = DockPaths::newest(folder);
        } catch (const std::exception&) {
        }
        onMain([weak, self, files, folder] {
            // Closed or replaced meanwhile: the listing is dropped.
            if (!weak || !self || self->stack != weak)
                return;
            weak->downloads(files, folder);
        });
    });
}
