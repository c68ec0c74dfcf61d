#include "tiling/internal/TilingOverview.h"

#include "base/Queues.h"
#include "base/Setting.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/views/Controls.h"
#include "panel/views/EmbeddedViews.h"
#include "panel/views/Theme.h"
#include "platform/Accessibility.h"
#include "platform/ScreenCapture.h"
#include "platform/WindowServer.h"
#include "platform/Workspace.h"
#include "tiling/TilingSession.h"
#include "tiling/internal/TilingLook.h"
#include "tools/QuickTools.h"
#include "windows/PreviewAccess.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {
// The dock's switch that turns every window picture off; the dock owns the key.
const Setting<bool> shelfNoShots { QStringLiteral("shelfNoShots"), false };

constexpr int cardPadding = 9;
constexpr int gridSpacing = 9;

QString cardTitle(const TilingWindow& window)
{
    if (!window.info.title.isEmpty())
        return window.info.title;
    return window.app.name.isEmpty() ? QStringLiteral("App") : window.app.name;
}

// The text a drop carries, the empty text when it carries none.
QString droppedText(const QMimeData* data)
{
    return data && data->hasText() ? data->text() : QString();
}

// A workspace number of the toolbar: a click switches there, a dropped card moves
// its window there.
class SpaceNumber : public tiling::DrawnButton {
public:
    SpaceNumber(int index, std::function<bool()> marked, TilingOverview& overview, QWidget* parent)
        : DrawnButton(
            QSize(26, 24),
            [index, marked](QPainter& p, const QRectF& r, const DrawnButton&) {
                p.fillPath(Theme::capsule(r), marked() ? tiling::cyan(0.35) : Theme::primary(0.08));
                p.setPen(Theme::primary());
                p.setFont(Theme::font(13));
                p.drawText(r, Qt::AlignCenter, index == 9 ? QStringLiteral("0") : QString::number(index + 1));
            },
            parent)
        , index_(index)
        , overview_(overview)
    {
        setAcceptDrops(true);
    }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        overview_.setHoveredSpace(index_);
        event->acceptProposedAction();
    }
    void dragLeaveEvent(QDragLeaveEvent*) override { overview_.setHoveredSpace(std::nullopt); }
    void dropEvent(QDropEvent* event) override
    {
        overview_.setHoveredSpace(std::nullopt);
        if (overview_.dropOnSpace(droppedText(event->mimeData()), index_))
            event->acceptProposedAction();
        else
            event->ignore();
    }

private:
    int index_;
    TilingOverview& overview_;
};

// One window's card: thumbnail (or icon), title, the row's subtitle.
class WindowCard : public QWidget {
public:
    WindowCard(
        TilingOverview& overview, TilingSession& session, qint64 id, const Row& row, int columns, QWidget* parent)
        : QWidget(parent)
        , overview_(overview)
        , session_(session)
        , id_(id)
        , run_(row.run)
    {
        setAcceptDrops(true);
        setCursor(Qt::PointingHandCursor);
        const auto window = session.windows.value(id);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(cardPadding, cardPadding, cardPadding, cardPadding);
        column->setSpacing(6);
        picture_ = new QWidget(this);
        picture_->setFixedHeight(TilingOverview::thumbnailHeight(columns));
        picture_->setMinimumWidth(10);
        column->addWidget(picture_);
        auto* title = new QLabel(window ? cardTitle(*window) : QString(), this);
        title->setTextFormat(Qt::PlainText);
        title->setFont(Theme::font(12, QFont::Medium));
        title->setObjectName(QStringLiteral("title"));
        title->setMinimumWidth(1);
        column->addWidget(title);
        auto* sub = new QLabel(this);
        sub->setTextFormat(Qt::PlainText);
        sub->setFont(Theme::font(10));
        sub->setObjectName(QStringLiteral("sub"));
        sub->setMinimumWidth(1);
        QPalette palette = sub->palette();
        palette.setColor(QPalette::WindowText, Theme::secondary());
        sub->setPalette(palette);
        sub_ = row.sub;
        subLabel_ = sub;
        column->addWidget(sub);
        if (window && !window->app.bundlePath.isEmpty())
            icon_ = workspace().icon(window->app.bundlePath, 72);
        setToolTip(plainToolTip(sub_));
    }

    void setImage(const QImage& image)
    {
        image_ = image;
        update();
    }
    void setOutlined(bool outlined)
    {
        if (outlined_ != outlined) {
            outlined_ = outlined;
            update();
        }
    }
    bool outlined() const { return outlined_; }
    bool showsThumbnail() const { return !image_.isNull(); }
    bool showsIcon() const { return image_.isNull() && !icon_.isNull(); }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        const int width = std::max(1, subLabel_->width());
        subLabel_->setText(subLabel_->fontMetrics().elidedText(sub_, Qt::ElideMiddle, width));
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF card = QRectF(rect());
        p.fillPath(Theme::continuous(card, 12), Theme::primary(0.06));
        const QRectF area = QRectF(picture_->geometry());
        const QPainterPath clip = Theme::continuous(area, 7);
        p.fillPath(clip, QColor(0, 0, 0, 33));
        p.save();
        p.setClipPath(clip);
        if (!image_.isNull()) {
            QSizeF size = QSizeF(image_.size()).scaled(area.size(), Qt::KeepAspectRatio);
            p.drawImage(QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size), image_);
        } else if (!icon_.isNull()) {
            const QSizeF size = QSizeF(icon_.size()).scaled(QSizeF(36, area.height()), Qt::KeepAspectRatio);
            p.drawImage(QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size), icon_);
        }
        p.restore();
        if (outlined_) {
            p.setPen(QPen(tiling::cyan(), 2));
            p.drawPath(Theme::continuous(card.adjusted(1, 1, -1, -1), 11));
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            pressed_ = event->position().toPoint();
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!pressed_
            || (event->position().toPoint() - *pressed_).manhattanLength() < QApplication::startDragDistance())
            return;
        pressed_.reset();
        // The payload is taken when the drag starts: a drag from before a restart is refused.
        auto* data = new QMimeData();
        data->setText(session_.dragPayload(id_));
        auto* drag = new QDrag(&overview_);
        drag->setMimeData(data);
        drag->setPixmap(grab().scaledToWidth(std::max(40, width() / 2), Qt::SmoothTransformation));
        // The drop lays the windows out again; this card stays until the drag is over.
        overview_.holdCards(true);
        drag->exec(Qt::MoveAction | Qt::CopyAction);
        overview_.holdCards(false);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (!pressed_ || event->button() != Qt::LeftButton)
            return;
        pressed_.reset();
        if (run_)
            run_();
    }
    void contextMenuEvent(QContextMenuEvent* event) override { overview_.showMenu(id_, event->globalPos()); }
    void dragEnterEvent(QDragEnterEvent* event) override
    {
        overview_.setHovered(id_);
        event->acceptProposedAction();
    }
    void dragLeaveEvent(QDragLeaveEvent*) override { overview_.setHovered(std::nullopt); }
    void dropEvent(QDropEvent* event) override
    {
        overview_.setHovered(std::nullopt);
        if (overview_.dropOnWindow(droppedText(event->mimeData()), id_))
            event->acceptProposedAction();
        else
            event->ignore();
    }

private:
    TilingOverview& overview_;
    TilingSession& session_;
    qint64 id_;
    std::function<void()> run_;
    QWidget* picture_;
    QLabel* subLabel_;
    QString sub_;
    QImage image_;
    QImage icon_;
    bool outlined_ = false;
    std::optional<QPoint> pressed_;
};
} // namespace

TilingOverview::TilingOverview(Model& m, TilingSession& session, QWidget* parent)
    : QWidget(parent)
    , m_(m)
    , session_(session)
{
    setObjectName(QStringLiteral("TilingOverview"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    auto* toolbar = new QHBoxLayout();
    toolbar->setSpacing(6);
    for (int i = 0; i < 10; ++i) {
        auto* number = new SpaceNumber(
            i, [this, i] { return hoveredSpace_ == i || session_.desk().index == i; }, *this, this);
        connect(number, &QAbstractButton::clicked, this,
            [this, i] { session_.perform(QStringLiteral("switch-workspace %1").arg(i + 1)); });
        toolbar->addWidget(number);
        spaces_.append(number);
    }
    toolbar->addStretch(1);
    auto* out = new PlainButton(this);
    out->setSymbol(QStringLiteral("minus.magnifyingglass"));
    out->setToolTip(QStringLiteral("Verkleinern"));
    connect(out, &QAbstractButton::clicked, this, [this] { setColumns(std::min(columns_ + 1, maximumColumns)); });
    auto* in = new PlainButton(this);
    in->setSymbol(QStringLiteral("plus.magnifyingglass"));
    in->setToolTip(QStringLiteral("Vergrößern"));
    connect(in, &QAbstractButton::clicked, this, [this] { setColumns(std::max(columns_ - 1, minimumColumns)); });
    auto* back = new PlainButton(this);
    back->setText(QStringLiteral("Befehle"));
    connect(back, &QAbstractButton::clicked, this, [this] {
        m_.pageParam = QString();
        m_.query = QString();
        m_.selected = 0;
        m_.search();
        m_.announce();
    });
    zoomOut_ = out;
    zoomIn_ = in;
    commands_ = back;
    toolbar->addWidget(out);
    toolbar->addWidget(in);
    toolbar->addWidget(back);
    column->addLayout(toolbar);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget();
    content->setAutoFillBackground(false);
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(0, 0, 0, 0);
    grid_ = new QWidget(content);
    gridLayout_ = new QGridLayout(grid_);
    gridLayout_->setContentsMargins(0, 0, 0, 0);
    gridLayout_->setSpacing(gridSpacing);
    contentColumn->addWidget(grid_);
    empty_ = new QLabel(QStringLiteral("Keine passenden Fenster"), content);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setContentsMargins(25, 25, 25, 25);
    QPalette palette = empty_->palette();
    palette.setColor(QPalette::WindowText, Theme::secondary());
    empty_->setPalette(palette);
    contentColumn->addWidget(empty_);
    contentColumn->addStretch(1);
    scroll_->setWidget(content);
    column->addWidget(scroll_, 1);

    auto* hint = new QLabel(
        QStringLiteral(
            "Auf ein Fenster ziehen zum Gruppieren · Auf eine Zahl ziehen zum Verschieben · ⇧↩ hierher holen"),
        this);
    hint->setFont(Theme::caption());
    hint->setWordWrap(true);
    QPalette hintPalette = hint->palette();
    hintPalette.setColor(QPalette::WindowText, Theme::secondary());
    hint->setPalette(hintPalette);
    column->addWidget(hint);

    connect(&m_, &Model::updated, this, &TilingOverview::rebuild);
    connect(&session_, &TilingSession::changed, this, &TilingOverview::rebuild);
    setAttribute(Qt::WA_AcceptTouchEvents);
    rebuild();
}

TilingOverview::~TilingOverview() = default;

QSize TilingOverview::thumbnailSize(const QSizeF& points)
{
    const double width = points.width();
    const double height = points.height();
    const double scale = std::min(400 / std::max(width, 1.0), 240 / std::max(height, 1.0));
    const auto even = [](double value) {
        // A product a rounding error below a whole number counts as that number.
        const auto whole = qint64(std::floor(value + 1e-9));
        return int(std::max<qint64>(2, whole - whole % 2));
    };
    return QSize(even(width * scale), even(height * scale));
}

void TilingOverview::setColumns(int columns)
{
    columns = std::clamp(columns, minimumColumns, maximumColumns);
    if (columns == columns_)
        return;
    columns_ = columns;
    rebuild();
}

void TilingOverview::holdCards(bool hold)
{
    held_ = hold;
    if (!hold && rebuildHeld_) {
        rebuildHeld_ = false;
        QMetaObject::invokeMethod(this, &TilingOverview::rebuild, Qt::QueuedConnection);
    }
}

void TilingOverview::showMenu(qint64 window, const QPoint& at)
{
    // Not modal: the card may be rebuilt while the menu shows.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("cardMenu"));
    menu->addAction(QStringLiteral("Hierher holen"), this, [this, window] { fetch(window); });
    menu->addAction(QStringLiteral("Frei bewegen"), this, [this, window] { release(window); });
    QAction* close
        = menu->addAction(QStringLiteral("Fenster schließen"), this, [this, window] { this->close(window); });
    close->setProperty("destructive", true);
    menu->popup(at);
}

void TilingOverview::rebuild()
{
    if (held_) {
        rebuildHeld_ = true;
        return;
    }
    const QList<Row> rows = m_.rows();
    // The same cards as before (a new selection, a change elsewhere in the
    // model): only the marks change, and no card is made again.
    QStringList shape { QString::number(columns_), QString::number(rows.size()) };
    for (int r = 0; r < rows.size(); ++r)
        if (rows[r].tilingID && session_.windows.contains(*rows[r].tilingID))
            shape << QStringLiteral("%1:%2:%3:%4").arg(r).arg(*rows[r].tilingID).arg(rows[r].title, rows[r].sub);
    if (shape == shape_) {
        refreshMarks();
        return;
    }
    shape_ = shape;
    for (const CardInfo& card : cards_) {
        gridLayout_->removeWidget(card.widget);
        card.widget->hide();
        // A card can be the source of the click or drag that led here.
        card.widget->deleteLater();
    }
    cards_.clear();
    // Columns that held cards before keep no width of their own.
    for (int c = 0; c < maximumColumns; ++c)
        gridLayout_->setColumnStretch(c, c < columns_ ? 1 : 0);

    int placed = 0;
    for (int r = 0; r < rows.size(); ++r) {
        if (!rows[r].tilingID || !session_.windows.contains(*rows[r].tilingID))
            continue;
        const qint64 id = *rows[r].tilingID;
        auto* card = new WindowCard(*this, session_, id, rows[r], columns_, grid_);
        card->setObjectName(QStringLiteral("card"));
        card->setProperty("row", r);
        card->setProperty("window", id);
        if (images_.contains(id))
            card->setImage(images_.value(id));
        gridLayout_->addWidget(card, placed / columns_, placed % columns_);
        cards_.append({ r, id, card });
        ++placed;
    }
    empty_->setVisible(rows.isEmpty());
    zoomOut_->setEnabled(columns_ < maximumColumns);
    zoomIn_->setEnabled(columns_ > minimumColumns);
    refreshMarks();
}

void TilingOverview::refreshMarks()
{
    const int selected = m_.selected();
    for (const CardInfo& card : cards_) {
        auto* widget = static_cast<WindowCard*>(card.widget);
        widget->setOutlined(hovered_ == card.window || selected == card.row);
        widget->setProperty("outlined", widget->outlined());
    }
    if (selected != shownSelection_) {
        shownSelection_ = selected;
        // New cards have no place in the grid until its layout ran.
        QMetaObject::invokeMethod(this, &TilingOverview::scrollToSelection, Qt::QueuedConnection);
    }
    for (QWidget* space : spaces_)
        space->update();
}

void TilingOverview::scrollToSelection()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    scroll_->widget()->layout()->activate();
    for (const CardInfo& card : cards_)
        if (card.row == m_.selected())
            scroll_->ensureWidgetVisible(card.widget, 0, 0);
}

void TilingOverview::setHovered(std::optional<qint64> window)
{
    hovered_ = window;
    refreshMarks();
}

void TilingOverview::setHoveredSpace(std::optional<int> space)
{
    hoveredSpace_ = space;
    refreshMarks();
}

bool TilingOverview::dropOnWindow(const QString& text, qint64 window)
{
    return session_.drop(text, window, std::nullopt);
}

bool TilingOverview::dropOnSpace(const QString& text, int space)
{
    return session_.drop(text, std::nullopt, space);
}

void TilingOverview::fetch(qint64 window)
{
    session_.jump(window, true);
}

void TilingOverview::release(qint64 window)
{
    session_.detach(window);
}

void TilingOverview::close(qint64 window)
{
    const auto managed = session_.windows.value(window);
    if (!managed || workspace().hasTerminated(managed->app.pid))
        return;
    // A window number the system gave to another process since is not closed.
    if (managed->info.owner && *managed->info.owner != managed->app.pid)
        return;
    if (!accessibility().trusted())
        return;
    managed->info.select(managed->app, true, [] {});
}

bool TilingOverview::event(QEvent* event)
{
    if (event->type() == QEvent::NativeGesture) {
        const auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::BeginNativeGesture)
            pinch_ = 1;
        else if (gesture->gestureType() == Qt::ZoomNativeGesture)
            pinch_ *= 1 + gesture->value();
        else if (gesture->gestureType() == Qt::EndNativeGesture)
            setColumns(pinch_ > 1 ? columns_ - 1 : columns_ + 1);
        return true;
    }
    return QWidget::event(event);
}

void TilingOverview::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!loading_) {
        loading_ = true;
        loadImages();
    }
}

void TilingOverview::loadImages()
{
    if (shelfNoShots.value() || !PreviewAccess::shared().granted()) {
        stopLoading();
        return;
    }
    QPointer<TilingOverview> self(this);
    screenCapture().requestContent([self](int error) {
        if (!self)
            return;
        if (error != 0) {
            self->stopLoading();
            return;
        }
        const QUuid epoch = self->session_.epoch;
        // The on-screen windows, front to back, that are managed and still belong
        // to the application that was tiled.
        QList<std::pair<qint64, QSize>> queue;
        const auto list = windowServer().windowList(WindowServer::OnScreenOnly | WindowServer::ExcludeDesktopElements);
        for (const QVariantMap& entry : list.value_or(QList<QVariantMap>())) {
            bool numbered = false;
            const qint64 id = entry.value(WindowKey::number).toLongLong(&numbered);
            const auto managed = numbered ? self->session_.windows.value(id) : nullptr;
            bool owned = false;
            const qint32 pid = entry.value(WindowKey::ownerPid).toInt(&owned);
            if (!managed || !owned || pid != managed->app.pid)
                continue;
            const std::optional<QRectF> bounds = rectFromBounds(entry.value(WindowKey::bounds));
            queue.append({ id, thumbnailSize(bounds ? bounds->size() : QSizeF()) });
        }
        self->captureNext(std::move(queue), epoch, 0);
    });
}

// One capture at a time; each result is checked against the page and the run it
// was taken for before it is kept.
void TilingOverview::captureNext(QList<std::pair<qint64, QSize>> queue, QUuid epoch, int count)
{
    if (queue.isEmpty() || !session_.live() || session_.epoch != epoch || !appShell().panelVisible()
        || count >= maximumThumbnails) {
        stopLoading();
        return;
    }
    const std::pair<qint64, QSize> next = queue.takeFirst();
    const qint64 id = next.first;
    const QSize size = next.second;
    QPointer<TilingOverview> self(this);
    background([self, id, size, queue = std::move(queue), epoch, count]() mutable {
        const Capture capture = screenCapture().window(quint32(id));
        QImage image;
        if (capture.ok())
            image = capture.image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        onMain([self, id, image, queue = std::move(queue), epoch, count]() mutable {
            if (!self)
                return;
            int taken = count;
            if (!image.isNull() && self->session_.epoch == epoch) {
                self->images_.insert(id, image);
                ++taken;
                for (const CardInfo& card : self->cards_)
                    if (card.window == id)
                        static_cast<WindowCard*>(card.widget)->setImage(image);
            }
            self->captureNext(std::move(queue), epoch, taken);
        });
    });
}

namespace {
const Registration tilingOverview([] {
    EmbeddedViews::provide(tiling::overviewView, [](Model& m, const QString&, QWidget* parent) -> QWidget* {
        if (!m.features || !m.features->tiling)
            return nullptr;
        return new TilingOverview(m, *m.features->tiling, parent);
    });
});
} // namespace
