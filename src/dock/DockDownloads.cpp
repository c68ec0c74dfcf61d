#include "dock/DockDownloads.h"

#include "base/Queues.h"
#include "base/XdgFolders.h"
#include "dock/DockPaths.h"
#include "dock/DockPrefs.h"
#include "dock/ShelfController.h"
#include "dock/ShelfStrip.h"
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
    return m.row * double((n + m.columns - 1) / m.columns);
}

double visibleHeight(DownloadMode mode, qsizetype n, double room)
{
    return std::min(contentHeight(mode, n), std::max(room - 90, 80.0));
}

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
    if (!size.isValid() || size.isEmpty() || qint64(size.width()) * size.height() > pixelLimit)
        return {};
    const double longer = std::max(size.width(), size.height());
    if (longer > pixels) {
        const double factor = pixels / longer;
        reader.setScaledSize(QSize(std::max(1, int(std::lround(size.width() * factor))),
            std::max(1, int(std::lround(size.height() * factor)))));
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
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
    const double u = pixels / 16.0;
    if (QFileInfo(path).isDir()) {
        QPainterPath tab;
        tab.addRoundedRect(QRectF(1.5 * u, 3 * u, 6 * u, 3 * u), u, u);
        painter.fillPath(tab, QColor(0x5a, 0x9b, 0xe0));
        QPainterPath body;
        body.addRoundedRect(QRectF(1.5 * u, 4.5 * u, 13 * u, 9 * u), u, u);
        painter.fillPath(body, QColor(0x76, 0xb2, 0xf0));
        return image;
    }
    const QRectF sheet(3 * u, 1 * u, 10 * u, 14 * u);
    QPainterPath page;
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

// --- cells ---

DownloadCell::DownloadCell(const QString& path, DownloadMode mode, QWidget* parent)
    : QWidget(parent)
    , path(path)
    , mode(mode)
{
    const QString title = QFileInfo(path).fileName();
    setToolTip(title);
    setAccessibleName(title);
    icon = new QLabel(this);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->setAlignment(Qt::AlignCenter);
    if (mode != DownloadMode::icons) {
        name = new QLabel(title, this);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        name->setAlignment(
            mode == DownloadMode::list ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignHCenter | Qt::AlignTop);
        QFont font = name->font();
        font.setPixelSize(mode == DownloadMode::list ? 13 : 11);
        name->setFont(font);
    }
}

void DownloadCell::display(const QImage& image)
{
    const double side = DownloadModes::of(mode).picture;
    QRectF frame;
    if (mode == DownloadMode::list)
        frame = QRectF(6, (height() - side) / 2, side, side);
    else
        frame = QRectF((width() - side) / 2, 4, side, side);
    if (name) {
        if (mode == DownloadMode::list)
            name->setGeometry(QRectF(frame.right() + 10, 0, width() - frame.right() - 16, height()).toRect());
        else
            name->setGeometry(QRectF(2, frame.bottom() + 2, width() - 4, height() - frame.bottom() - 4).toRect());
        name->setText(name->fontMetrics().elidedText(QFileInfo(path).fileName(), Qt::ElideMiddle, name->width()));
    }
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) {
        icon->setGeometry(frame.toRect());
        return;
    }
    // Fitted into the square, proportions kept, centred, at least one point.
    const double factor = std::min(frame.height() / image.height(), frame.width() / image.width());
    const double w = std::max(1.0, std::round(image.width() * factor));
    const double h = std::max(1.0, std::round(image.height() * factor));
    const QPointF centre = frame.center();
    icon->setGeometry(int(std::round(centre.x() - w / 2)), int(std::round(centre.y() - h / 2)), int(w), int(h));
    QPixmap pixmap = QPixmap::fromImage(
        image.scaled(QSize(int(w), int(h)) * devicePixelRatioF(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    pixmap.setDevicePixelRatio(devicePixelRatioF());
    icon->setPixmap(pixmap);
}

void DownloadCell::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressed_ = event->position().toPoint();
    event->accept();
}

void DownloadCell::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_ || (event->position().toPoint() - *pressed_).manhattanLength() < QApplication::startDragDistance())
        return;
    pressed_.reset();
    // The entry leaves as the file itself.
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setUrls({ QUrl::fromLocalFile(path) });
    drag->setMimeData(data);
    if (!icon->pixmap().isNull())
        drag->setPixmap(icon->pixmap());
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
}

void DownloadCell::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = pressed_ && rect().contains(event->position().toPoint());
    pressed_.reset();
    event->accept();
    if (click)
        Q_EMIT activated(path);
}

void DownloadCell::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    QMenu menu(this);
    const QString shown = path;
    QAction* reveal = menu.addAction(QStringLiteral("Im Dateimanager zeigen"));
    connect(reveal, &QAction::triggered, this, [shown] { workspace().reveal({ shown }); });
    menu.exec(event->globalPos());
}

// --- the content ---

DownloadsView::DownloadsView(
    std::optional<QStringList> entries, QString folder, double room, double scale, QWidget* parent)
    : QWidget(parent)
    , files(std::move(entries))
    , directory(std::move(folder))
    , room(room)
    , scale(scale)
    , mode(DownloadModes::stored())
    , cancelled_(std::make_shared<std::atomic<bool>>(false))
{
    reader_.setMaxThreadCount(2);
    render();
}

DownloadsView::~DownloadsView()
{
    cancel();
    reader_.waitForDone();
}

void DownloadsView::cancel()
{
    cancelled_->store(true);
    reader_.clear();
}

void DownloadsView::render()
{
    if (cancelled_->load())
        return;
    // The old views go once the event that led here is done: a click on the
    // view switch renders anew from inside that button's own handler.
    QSet<QObject*> old;
    for (QObject* child : children()) {
        if (auto* view = qobject_cast<QWidget*>(child))
            view->hide();
        child->deleteLater();
        old.insert(child);
    }
    cells.clear();
    switches.clear();
    const DownloadModes::Metrics m = DownloadModes::of(mode);
    const QStringList shown = files ? files->mid(0, 10) : QStringList();
    const qsizetype n = shown.size();
    const double content = DownloadModes::contentHeight(mode, n);
    const double visible = DownloadModes::visibleHeight(mode, n, room);
    const double W = m.width;
    const double H = visible + DownloadModes::chrome;
    setFixedSize(int(W), int(H));
    // Coordinates below are the stack's (origin lower left): y flips.
    const auto place = [H](QWidget* view, double x, double y, double w, double h) {
        view->setGeometry(QRectF(x, H - y - h, w, h).toAlignedRect());
    };

    auto* button = new QPushButton(QStringLiteral("  Downloads  ↗"), this);
    button->setFlat(true);
    button->setIcon(QIcon(QPixmap::fromImage(DownloadModes::icon(directory, 32))));
    QFont bold = button->font();
    bold.setPixelSize(14);
    bold.setWeight(QFont::DemiBold);
    button->setFont(bold);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; }"));
    button->setToolTip(QStringLiteral("Downloads im Finder öffnen"));
    button->setAccessibleName(QStringLiteral("Downloads im Finder öffnen"));
    connect(button, &QPushButton::clicked, this, [this] { openFolder(); });
    place(button, 17, H - 41, 160, 29);
    header = button;

    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    const QStringList tips { QStringLiteral("Liste"), QStringLiteral("Raster mit Dateinamen"),
        QStringLiteral("Nur Vorschaubilder") };
    const QStringList glyphs { QStringLiteral("☰"), QStringLiteral("▦"), QStringLiteral("▩") };
    const double segment = 36, segmentHeight = 24;
    const double switchWidth = 3 * segment;
    for (int k = 0; k < 3; ++k) {
        auto* option = new QToolButton(this);
        option->setCheckable(true);
        option->setChecked(k == int(mode));
        option->setText(glyphs.at(k));
        option->setToolTip(tips.at(k));
        option->setAccessibleName(tips.at(k));
        option->setAutoRaise(true);
        group->addButton(option, k);
        place(
            option, W - 16 - switchWidth + k * segment, H - 27 - std::floor(segmentHeight / 2), segment, segmentHeight);
        switches.append(option);
    }
    connect(group, &QButtonGroup::idClicked, this, [this](int id) { change(id); });

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    place(line, 16, H - 53, W - 32, 1);

    auto* doc = new QWidget;
    doc->setFixedSize(int(W - 20), int(content));
    document = doc;
    scrolls = content > visible;
    if (scrolls) {
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(doc);
        scroll->viewport()->setAutoFillBackground(false);
        place(scroll, 10, 10, W - 20 + scroll->verticalScrollBar()->sizeHint().width(), visible);
        scroll->verticalScrollBar()->setValue(0); // the first row shows
    } else {
        doc->setParent(this);
        place(doc, 10, 10, W - 20, content);
    }

    if (n == 0) {
        auto* label = new QLabel(files ? QStringLiteral("Keine Downloads vorhanden")
                                       : QStringLiteral("Zugriff auf Downloads im Finder prüfen"),
            doc);
        label->setAlignment(Qt::AlignCenter);
        label->setEnabled(false);
        label->setGeometry(QRectF(0, content - 24 - 20, W - 20, 20).toRect());
        message = label;
    }

    const double column = (W - 20) / m.columns;
    for (int k = 0; k < n; ++k) {
        const QString& path = shown.at(k);
        const int row = k / m.columns, col = k % m.columns;
        // In the document's own coordinates, rows from the top.
        const QRectF frame = QRectF(column * col, m.row * row, column, m.row).adjusted(1, 1, -1, -1);
        auto* cell = new DownloadCell(path, mode, doc);
        cell->setGeometry(frame.toAlignedRect());
        connect(cell, &DownloadCell::activated, this, [this](const QString& entry) {
            Q_EMIT closeRequested();
            workspace().openFile(entry);
        });
        cells.insert(path, cell);
        const auto cached = previews.constFind(path);
        cell->display(
            cached != previews.constEnd() ? *cached : DownloadModes::icon(path, int(std::ceil(m.picture * scale))));
    }
    for (QWidget* child : findChildren<QWidget*>()) {
        QObject* top = child;
        while (top->parent() != this)
            top = top->parent();
        if (!old.contains(top))
            child->show();
    }

    if (!started_) {
        started_ = true;
        for (const QString& path : shown)
            load(path);
    }
}

void DownloadsView::load(const QString& path)
{
    const int pixels = int(std::ceil(82 * scale));
    std::shared_ptr<std::atomic<bool>> cancelled = cancelled_;
    QPointer<DownloadsView> self(this);
    ++pending_;
    reader_.start([path, pixels, cancelled, self] {
        QImage image;
        if (!cancelled->load())
            image = DownloadModes::thumbnail(path, pixels);
        onMain([self, cancelled, path, image] {
            if (!self || cancelled->load())
                return;
            --self->pending_;
            if (!image.isNull()) {
                self->display(image, path);
                Q_EMIT self->pictured(path);
            }
        });
    });
}

void DownloadsView::display(const QImage& image, const QString& path)
{
    if (cancelled_->load())
        return;
    const auto cell = cells.constFind(path);
    if (cell == cells.constEnd() || !*cell)
        return;
    previews.insert(path, image);
    (*cell)->display(image);
}

void DownloadsView::change(int index)
{
    if (index < 0 || index > 2 || index == int(mode))
        return;
    mode = DownloadMode(index);
    DockPrefs::dockDownloadView.set(index);
    render();
}

void DownloadsView::openFolder()
{
    Q_EMIT closeRequested();
    workspace().openFile(directory);
}

// --- the stack that holds it, until the dock's stacks take it in ---

namespace {

// A borderless window above the downloads button holding the content.
class DownloadsStand : public QWidget {
public:
    DownloadsStand(ShelfStrip* strip, const QRectF& anchor)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
        , strip(strip)
        , anchor(anchor)
    {
        setAttribute(Qt::WA_ShowWithoutActivating);
        setObjectName(QStringLiteral("dockDownloads"));
        setWindowTitle(QStringLiteral("Downloads"));
        auto* label = new QLabel(QStringLiteral("Downloads werden geladen …"), this);
        label->setGeometry(20, 56 - 17 - 20, 203, 20);
        loading = label;
        resize(234, 56);
        placeAbove();
    }

    void placeAbove()
    {
        QRectF screen = strip && !strip->screenInfo.visibleFrame.isEmpty() ? strip->screenInfo.visibleFrame : QRectF();
        double x = anchor.center().x() - width() / 2.0;
        if (!screen.isEmpty())
            x = std::clamp(x, screen.left() + 8, std::max(screen.left() + 8, screen.right() - 8 - width()));
        move(int(std::round(x)), int(std::round(anchor.top() - 8 - height())));
    }

    void fill(std::optional<QStringList> files, const QString& directory)
    {
        delete loading;
        double room = 600;
        if (strip && strip->panel)
            room = strip->panel->geometry().top() - strip->screenInfo.visibleFrame.top();
        const double scale = strip && strip->panel ? strip->panel->devicePixelRatioF() : 1.0;
        content = new DownloadsView(std::move(files), directory, room, scale, this);
        content->move(0, 0);
        resize(content->size());
        QPointer<ShelfStrip> on = strip;
        connect(content, &DownloadsView::closeRequested, this, [on] {
            if (on && on->controller)
                on->controller->closeStack();
        });
        // A new view changes the height: the window grows upward from the anchor.
        content->installEventFilter(this);
        placeAbove();
        content->show();
    }

    QPointer<ShelfStrip> strip;
    QRectF anchor;
    QPointer<QLabel> loading;
    QPointer<DownloadsView> content;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == content && event->type() == QEvent::Resize) {
            resize(content->size());
            placeAbove();
        }
        return QWidget::eventFilter(watched, event);
    }
};

} // namespace

void ShelfController::openDownloads(ShelfStrip* strip, QWidget* anchorView)
{
    if (!strip)
        return;
    if (stack && stackStrip == strip && stackKey == QStringLiteral("downloads")) {
        closeStack();
        return;
    }
    closeStack();
    closePreview();
    const QString folder = Xdg::downloadsFolder();
    QRectF anchor;
    if (anchorView)
        anchor = QRectF(QPointF(anchorView->mapToGlobal(QPoint(0, 0))), QSizeF(anchorView->size()));
    else if (strip->panel)
        anchor = QRectF(strip->panel->geometry());
    auto* stand = new DownloadsStand(strip, anchor);
    stack = stand;
    stackStrip = strip;
    stackKey = QStringLiteral("downloads");
    stand->show();
    QPointer<DownloadsStand> weak(stand);
    QPointer<ShelfController> self(this);
    background([weak, self, folder] {
        std::optional<QStringList> files;
        try {
            files = DockPaths::newest(folder);
        } catch (const std::exception&) {
        }
        onMain([weak, self, files, folder] {
            if (!weak || !self || self->stack != weak)
                return;
            weak->fill(files, folder);
        });
    });
}
