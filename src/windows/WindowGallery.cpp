/*
 * Shows the windows of the requested processes as cards in a floating panel beside a tile, a page
 * at a time, with thumbnails where capturing is allowed. The constructor gathers the windows in
 * the background, collected() takes them over on the main thread, and render() builds a new page
 * and starts a chain of captures that fills it one card after another. A click ends in choose(),
 * which stops the gallery before it acts. Late answers are held off by two shared fields: stopped_
 * ends everything for good, while epoch_ rises with each page, so that an answer meant for an
 * older one is dropped.
 */
#include "windows/WindowGallery.h"

#include "base/Queues.h"
#include "platform/FloatingWindows.h"
#include "platform/ScreenCapture.h"
#include "platform/Workspace.h"
#include "windows/PreviewAccess.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Room the panel keeps from the screen's edges, and its distance from the tile.
constexpr double screenInset = 8;
constexpr double tileGap = 15;
constexpr double cardGap = 8;

// One function for all galleries, empty until setTilingJump() fills it; choose() therefore tests
// it before the call.
WindowGallery::TilingJump& tilingJump()
{
    static WindowGallery::TilingJump jump;
    return jump;
}

QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

// Sized in pixels because the labels sit in frames of fixed pixel height.
QFont labelFont(const QWidget* widget, int size)
{
    QFont font = widget->font();
    font.setPixelSize(size);
    font.setWeight(QFont::Medium);
    return font;
}

// A one-line text, cut at its tail where it does not fit.
class GalleryLabel : public QWidget {
public:
    GalleryLabel(const QString& text, int size, Qt::Alignment alignment, QWidget* parent)
        : QWidget(parent)
        , text_(text)
        , alignment_(alignment)
    {
        setFont(labelFont(this, size));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The text is also kept as a dynamic property, which can be read through QObject where
        // this class is not visible. setText() has to change both copies.
        setProperty("text", text);
    }
    void setText(const QString& text)
    {
        text_ = text;
        setProperty("text", text);
        update();
    }
    const QString& text() const { return text_; }
    bool secondary = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QColor ink = palette().color(QPalette::WindowText);
        if (secondary)
            ink = withAlpha(ink, 0.55);
        painter.setPen(ink);
        // Cut anew at each painting, so text_ stays whole and the result follows the current
        // width.
        const QString shown = fontMetrics().elidedText(text_, Qt::ElideRight, width());
        painter.drawText(rect(), int(alignment_ | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
    }

private:
    QString text_;
    Qt::Alignment alignment_;
};

// An image scaled to fit its frame, proportions kept, centred.
class ImageView : public QWidget {
public:
    explicit ImageView(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setImage(const QImage& image)
    {
        image_ = image;
        setProperty("imageSize", image.size());
        update();
    }
    const QImage& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (image_.isNull())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The tighter side decides: a 1200 by 800 image in a frame of 168 by 110 is drawn 165 by
        // 110, with 1.5 pixels free on either side.
        QSizeF size = QSizeF(image_.size()).scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
        const QRectF target((width() - size.width()) / 2, (height() - size.height()) / 2, size.width(), size.height());
        painter.drawImage(target, image_);
    }

private:
    QImage image_;
};

// The rounded plate of a card; lit while the pointer is over the card.
class CardPlate : public QWidget {
public:
    explicit CardPlate(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setLit(bool lit)
    {
        lit_ = lit;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(lit_ ? withAlpha(palette().color(QPalette::Highlight), 0.22)
                              : withAlpha(palette().color(QPalette::WindowText), 0.07));
        painter.drawRoundedRect(QRectF(rect()), 11, 11);
    }

private:
    bool lit_ = false;
};

// Takes the pointer over a whole card: entering lights it, a click chooses it.
class CardTap : public QWidget {
public:
    explicit CardTap(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_Hover);
        setCursor(Qt::PointingHandCursor);
    }
    std::function<void()> onEnter;
    std::function<void()> onLeave;
    std::function<void()> onTap;

protected:
    void enterEvent(QEnterEvent*) override
    {
        if (onEnter)
            onEnter();
    }
    void leaveEvent(QEvent*) override
    {
        if (onLeave)
            onLeave();
    }
    // Accepting the press makes this widget the receiver of the matching release, even if the
    // pointer has left it by then.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The release has to fall inside the card, so dragging off it before letting go cancels
        // the choice.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }
};

// A borderless button that draws its symbol.
class SymbolButton : public QAbstractButton {
public:
    enum class Symbol { chevronLeft, chevronRight, closeCircle };
    SymbolButton(Symbol symbol, QWidget* parent)
        : QAbstractButton(parent)
        , symbol_(symbol)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor ink = palette().color(QPalette::WindowText);
        if (!isEnabled())
            ink = withAlpha(ink, 0.25);
        else if (isDown())
            ink = withAlpha(ink, 0.6);
        const QRectF box = QRectF(rect()).adjusted(3, 3, -3, -3);
        if (symbol_ == Symbol::closeCircle) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(ink, 0.75));
            painter.drawEllipse(box);
            QPen cross(palette().color(QPalette::Window), 1.8, Qt::SolidLine, Qt::RoundCap);
            painter.setPen(cross);
            // Cutting 32 percent from each side leaves the middle 36 percent for the cross: a 22
            // pixel button has a 16 pixel disc and a cross 5.76 pixels wide.
            const QRectF inner
                = box.adjusted(box.width() * 0.32, box.height() * 0.32, -box.width() * 0.32, -box.height() * 0.32);
            painter.drawLine(inner.topLeft(), inner.bottomRight());
            painter.drawLine(inner.topRight(), inner.bottomLeft());
            return;
        }
        QPen pen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        const double mid = box.center().y();
        // Used as half the height and as the full width of the chevron. In a 24 pixel button the
        // box is 18, which gives a mark 5.76 wide and 11.52 high.
        const double half = box.height() * 0.32;
        const double left = box.center().x() - half / 2;
        const double right = box.center().x() + half / 2;
        QPainterPath path;
        if (symbol_ == Symbol::chevronLeft) {
            path.moveTo(right, mid - half);
            path.lineTo(left, mid);
            path.lineTo(right, mid + half);
        } else {
            path.moveTo(left, mid - half);
            path.lineTo(right, mid);
            path.lineTo(left, mid + half);
        }
        painter.drawPath(path);
    }

private:
    Symbol symbol_;
};

} // namespace

// The gallery's floating window: a rounded glass plate that tells when the
// pointer comes in and goes.
class GalleryPanel : public QWidget {
public:
    // The panel has no parent widget, so the gallery owns it. Refusing focus and showing without
    // activation keep the application in use active while the panel is open.
    explicit GalleryPanel(int level)
        : QWidget(nullptr,
            Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
                | Qt::NoDropShadowWindowHint)
    {
        setObjectName(QStringLiteral("gallery"));
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_MouseTracking);
        floatOnEveryDesktop(this);
        setWindowLevel(this, level);
    }
    std::function<void()> onEnter;
    std::function<void()> onLeave;

    QColor plateColour() const
    {
        // Without a compositor a translucent pixel shows as if it were opaque.
        return withAlpha(palette().color(QPalette::Window), translucentWindows() ? 0.86 : 1.0);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(withAlpha(palette().color(QPalette::WindowText), 0.14), 1));
        painter.setBrush(plateColour());
        // Half a pixel inwards, so the one pixel outline falls on whole pixels and is not cut off
        // at the window's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    }
    void enterEvent(QEnterEvent*) override
    {
        if (onEnter)
            onEnter();
    }
    void leaveEvent(QEvent*) override
    {
        if (onLeave)
            onLeave();
    }
};

void WindowGallery::setTilingJump(TilingJump jump)
{
    tilingJump() = std::move(jump);
}

// A screen 1440 wide with previews of 180 gives 1388 / 189 = 7.3, so 7 cards, or 5 if the maximum
// is 5. A narrow screen and a maximum of zero or less still give one card. The limit is applied in
// floating point, before the conversion, so a huge maximum cannot overflow the int.
int WindowGallery::cardsPerPage(double screenWidth, double previewWidth, qint64 maximumCards)
{
    const double fit = std::floor((screenWidth - 52) / (previewWidth + 9));
    const double limited = std::min(fit, double(maximumCards));
    return limited < 2 ? 1 : int(limited);
}

// The title comes first, then the window's id, then its position, which counts from 1 across all
// pages.
QString WindowGallery::cardText(const WindowInfo& window, int position)
{
    if (!window.title.isEmpty())
        return window.title;
    if (window.id)
        return QStringLiteral("Fenster #") + QString::number(*window.id);
    return QStringLiteral("Fenster ") + QString::number(position);
}

WindowGallery::WindowGallery(GalleryRequest request, QObject* parent)
    : QObject(parent)
    , request_(std::move(request))
    , panel_(std::make_unique<GalleryPanel>(request_.level))
{
    QPointer<WindowGallery> self(this);
    panel_->onEnter = [self] {
        // These handlers belong to the panel and may run while the gallery is going away, so they
        // test both the pointer and stopped_.
        if (self && !self->stopped_)
            Q_EMIT self->entered();
    };
    panel_->onLeave = [self] {
        if (self && !self->stopped_)
            Q_EMIT self->left();
    };

    // Processes that have ended are left out. If none is left, the empty page is drawn right here
    // without a background pass.
    QList<qint32> running;
    for (qint32 pid : std::as_const(request_.pids))
        if (workspace().application(pid))
            running.append(pid);
    if (running.isEmpty()) {
        render();
        return;
    }
    // The background job only carries the guarded pointer along. It is tested after the return to
    // the main thread, where the gallery lives.
    WindowInfo::access().async([self, running] {
        QList<WindowInfo> rows;
        for (qint32 pid : running) {
            for (WindowInfo window : WindowInfo::load(pid)) {
                // Without an owner choose() would turn the window down and render() would not try
                // a thumbnail for it.
                window.owner = pid;
                rows.append(std::move(window));
            }
        }
        onMain([self, rows = std::move(rows)]() mutable {
            if (self && !self->stopped_)
                self->collected(std::move(rows));
        });
    });
}

WindowGallery::~WindowGallery()
{
    // panel_ is destroyed before the QObject base clears the guarded pointers. In between,
    // stopped_ is what keeps the panel's handlers from emitting signals of a half destroyed
    // gallery. Unlike stop(), this sends no closed().
    stopped_ = true;
    ++epoch_;
}

QColor WindowGallery::plateColour() const
{
    return panel_->plateColour();
}

QWidget* WindowGallery::panel() const
{
    return panel_.get();
}

void WindowGallery::collected(QList<WindowInfo> rows)
{
    rows_ = std::move(rows);
    // Sent before the test below, so a listener learns the count even if the gallery closes
    // without showing a page.
    Q_EMIT counted(int(rows_.size()));
    // With a single window there is nothing to pick from, so an automatic request ends here. No
    // windows at all still leads to the empty page.
    if (request_.automatic && rows_.size() == 1) {
        stop();
        return;
    }
    render();
}

// Builds the whole page anew from rows_, offset_ and the current permission. The first showing, a
// page turn and a change of permission all come through here, so nothing on an old page has to be
// updated in place.
void WindowGallery::render()
{
    if (stopped_)
        return;
    // From here on, answers for the previous page no longer match. Their chain will not report its
    // end either, which is why capturing_ is reset by hand.
    const int epoch = ++epoch_;
    capturing_ = false;

    const QRectF screen = request_.screen;
    const double cardWidth = request_.previewWidth;
    limit_ = cardsPerPage(screen.width(), cardWidth, request_.maximumCards);
    // turn() may step past the end; this brings the offset back to the last row. The inner maximum
    // keeps the range valid for an empty list, where the upper bound would otherwise be -1.
    offset_ = std::clamp(offset_, 0, std::max(0, int(rows_.size()) - 1));
    const QList<WindowInfo> page = rows_.mid(offset_, limit_);

    bool thumbnails = false;
    bool permission = false;
    if (!request_.noShots && !page.isEmpty()) {
        // Either thumbnails or the permission button, never both. One window that is not minimised
        // and has an id is enough for tall cards on the whole page.
        if (PreviewAccess::shared().granted()) {
            thumbnails = std::any_of(
                page.cbegin(), page.cend(), [](const WindowInfo& window) { return !window.minimized && window.id; });
        } else {
            permission = true;
        }
    }

    const QString& name = request_.name;
    // Three cards of 180 give 188 * 3 + 16 = 580. The cards start at 12 and the last one ends at
    // 12 + 376 + 180 = 568, so the margin is 12 on both sides.
    double width = (cardWidth + cardGap) * double(page.size()) + 16;
    if (page.isEmpty())
        width = std::clamp(double(name.size()) * 9 + 42, 140.0, 340.0);
    const double card = thumbnails ? cardHeight : smallCardHeight;
    double height = card + 48 + (permission ? permissionRow : 0);
    if (page.isEmpty())
        height = emptyHeight;

    // Beside the tile, on the screen's side of it, kept inside the screen.
    const QRectF& tile = request_.anchor;
    double x = 0;
    double y = 0;
    switch (request_.edge) {
    case GalleryEdge::bottom:
        // The near edge is applied last and so wins: a panel wider than the screen keeps its left
        // side visible and runs over on the right. The vertical case below favours the top in the
        // same way.
        x = std::max(
            std::min(tile.center().x() - width / 2, screen.right() - width - screenInset), screen.left() + screenInset);
        y = tile.top() - tileGap - height;
        break;
    case GalleryEdge::left:
    case GalleryEdge::right:
        // The edge names the side the tile sits on, so the panel opens away from it: next to a
        // left tile ending at x = 60 it starts at 75.
        x = request_.edge == GalleryEdge::left ? tile.right() + tileGap : tile.left() - tileGap - width;
        y = std::max(std::min(tile.center().y() - height / 2, screen.bottom() - height - screenInset),
            screen.top() + screenInset);
        break;
    }
    GalleryPanel* panel = panel_.get();
    panel->setGeometry(int(std::round(x)), int(std::round(y)), int(width), int(height));

    // The page is laid out from the panel's bottom edge, the cards first.
    const auto frame = [height](double left, double bottom, double w, double h) {
        // Turns a distance from the bottom into Qt's downward y: in a panel 200 high, a view 40
        // high and 12 above the bottom gets y = 148.
        return QRect(int(left), int(height - bottom - h), int(w), int(h));
    };
    // The old page goes at once (a button of it may be what asked for the new one).
    if (QWidget* old = panel->findChild<QWidget*>(QStringLiteral("page"), Qt::FindDirectChildrenOnly)) {
        old->hide();
        // Taken out of the panel at once, so the next search for "page" cannot find it. The
        // deletion itself waits for the event loop, because the click handler of one of its
        // buttons may still be running.
        old->setParent(nullptr);
        old->deleteLater();
    }
    auto* content = new QWidget(panel);
    content->setObjectName(QStringLiteral("page"));
    content->setGeometry(panel->rect());

    QPointer<WindowGallery> self(this);
    QString title = name;
    // The title carries the number of windows on all pages, from two upwards.
    if (rows_.size() >= 2)
        title += QStringLiteral("  ·  ") + QString::number(rows_.size());
    auto* titleLabel = new GalleryLabel(title, 13, Qt::AlignHCenter, content);
    titleLabel->setObjectName(QStringLiteral("title"));
    titleLabel->setGeometry(frame(32, height - 28, width - 64, 19));

    // The buttons appear only if the windows do not fit on one page. With 7 windows and 3 to a
    // page the offsets are 0, 3 and 6; at 6 the next button is off, since 6 + 3 is past the end.
    if (limit_ < rows_.size()) {
        for (int tag : { -1, 1 }) {
            auto* button = new SymbolButton(
                tag < 0 ? SymbolButton::Symbol::chevronLeft : SymbolButton::Symbol::chevronRight, content);
            button->setObjectName(tag < 0 ? QStringLiteral("previous") : QStringLiteral("next"));
            button->setAccessibleName(QStringLiteral("Seite"));
            button->setGeometry(frame(tag < 0 ? 8 : width - 32, height - 32, 24, 24));
            button->setEnabled(tag < 0 ? offset_ > 0 : offset_ + limit_ < rows_.size());
            connect(button, &QAbstractButton::clicked, this, [this, tag] { turn(tag); });
        }
    }

    if (permission) {
        auto* button = new QPushButton(QStringLiteral("Fenstervorschau prüfen …"), content);
        button->setObjectName(QStringLiteral("permission"));
        button->setFocusPolicy(Qt::NoFocus);
        button->setGeometry(frame(10, 74, width - 20, 27));
        connect(button, &QPushButton::clicked, this, &WindowGallery::allowImages);
    }

    QList<Target> targets;
    for (int i = 0; i < page.size(); ++i) {
        const WindowInfo& window = page[i];
        const double left = (cardWidth + cardGap) * i + 12;
        auto* plate = new CardPlate(content);
        plate->setObjectName(QStringLiteral("card"));
        plate->setGeometry(frame(left, 12, cardWidth, card));

        auto* icon = new QWidget(content);
        icon->setObjectName(QStringLiteral("icon"));
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        icon->setGeometry(frame(left + 9, 21, 24, 24));
        if (!request_.icon.isNull()) {
            auto* iconImage = new ImageView(icon);
            iconImage->setGeometry(icon->rect());
            iconImage->setImage(request_.icon.pixmap(48, 48).toImage());
        }

        // Numbered across pages: with an offset of 3, the first card is window 4.
        const QString text = cardText(window, offset_ + i + 1);
        auto* label
            = new GalleryLabel(window.minimized ? QStringLiteral("↓ ") + text : text, 12, Qt::AlignLeft, content);
        label->setObjectName(QStringLiteral("cardTitle"));
        label->setGeometry(frame(left + 38, 23, cardWidth - 68, 18));

        // The placeholder lies under the image view. As that paints nothing until it has a
        // picture, the text shows through in the meantime.
        if (thumbnails) {
            auto* placeholder = new GalleryLabel(
                window.minimized ? QStringLiteral("Minimiert") : QStringLiteral("Kein Bild verfügbar"), 11,
                Qt::AlignHCenter, content);
            placeholder->secondary = true;
            placeholder->setObjectName(QStringLiteral("placeholder"));
            placeholder->setGeometry(frame(left + 4, 94, cardWidth - 8, 19));
            auto* image = new ImageView(content);
            image->setObjectName(QStringLiteral("thumbnail"));
            image->setGeometry(frame(left + 6, 49, cardWidth - 12, 110));
            image->setToolTip(
                window.minimized ? QStringLiteral("Minimiertes Fenster") : QStringLiteral("Vorschau nicht verfügbar"));
            // Minimised windows with an id are tried too; if such a window is not found, its
            // placeholder stays as it is.
            if (window.owner && window.id)
                targets.append({ *window.owner, *window.id, image, placeholder });
        }

        // Created after the plate, labels and picture, so it lies above them and gets the pointer
        // for the whole card. The close button comes later still and keeps its own clicks.
        auto* tap = new CardTap(content);
        tap->setObjectName(QStringLiteral("tap"));
        tap->setGeometry(frame(left, 12, cardWidth, card));
        tap->setToolTip(text);
        QPointer<CardPlate> lit(plate);
        tap->onEnter = [self, lit] {
            if (lit)
                lit->setLit(true);
            if (self && !self->stopped_)
                Q_EMIT self->entered();
        };
        tap->onLeave = [lit] {
            if (lit)
                lit->setLit(false);
        };
        // Holds its own copy of the window, because the page list it comes from ends with this
        // method.
        tap->onTap = [self, window] {
            if (self)
                self->choose(window, false);
        };

        if (window.element) {
            auto* close = new SymbolButton(SymbolButton::Symbol::closeCircle, content);
            close->setObjectName(QStringLiteral("close"));
            close->setAccessibleName(QStringLiteral("Fenster schließen"));
            close->setToolTip(QStringLiteral("Fenster schließen"));
            close->setGeometry(frame(left + cardWidth - 29, 21, 22, 22));
            // The index counts over all rows, not within the page, and is looked up in rows_ only
            // when the button is clicked, hence the range test.
            const int index = offset_ + i;
            connect(close, &QAbstractButton::clicked, this, [this, index] {
                if (index >= 0 && index < rows_.size())
                    choose(rows_[index], true);
            });
        }
    }

    content->show();
    panel->show();
    Q_EMIT rendered();

    targets_ = std::move(targets);
    if (targets_.isEmpty())
        return;
    capturing_ = true;
    // Asked once per page before the first capture, so a general failure is dealt with here and
    // not repeated for each window.
    screenCapture().requestContent([self, epoch](int error) {
        if (!self || self->stopped_ || self->epoch_ != epoch)
            return;
        if (error != 0) {
            self->capturing_ = false;
            PreviewAccess::shared().reject(error);
            // reject() may have withdrawn the permission. If it still stands, the page stays and
            // only its texts change. If not, the page is drawn again; it then collects no targets,
            // so this cannot go round in circles.
            if (PreviewAccess::shared().granted()) {
                for (const Target& target : std::as_const(self->targets_))
                    if (auto* label = static_cast<GalleryLabel*>(target.placeholder.data()))
                        label->setText(QStringLiteral("Vorschau nicht verfügbar"));
            } else {
                self->render();
            }
            return;
        }
        self->capture(0, epoch);
    });
}

// Looks the window up afresh, since it may have closed or changed size after the page was built.
// No value means that it is gone, which is different from a capture that failed.
std::optional<Capture> WindowGallery::thumbnail(qint32 pid, quint32 id)
{
    for (const auto& entry : WindowInfo::list(pid)) {
        if (entry.second.id != id)
            continue;
        const QRectF bounds = entry.second.rect;
        // The smaller ratio makes the picture fit both limits. Lengths below 1 count as 1, so a
        // window with empty bounds does not divide by zero.
        const double scale = std::min(double(thumbnailWidth) / std::max(bounds.width(), 1.0),
            double(thumbnailHeight) / std::max(bounds.height(), 1.0));
        // Even sides, at least 2 pixels; the side the scale was taken from comes out
        // whole (220 / 1200 * 1200 is a hair under 220 in floating point).
        const auto side
            = [scale](double length) { return std::max(2, int(std::floor(length * scale / 2 + 1e-9)) * 2); };
        // If the width decides for a 1200 by 800 window, the scale is 220 / 1200. The height comes
        // to 146.67, half of it is rounded down to 73, and the picture is asked for at 220 by 146.
        return screenCapture().window(id, QSize(side(bounds.width()), side(bounds.height())));
    }
    return std::nullopt;
}

// One window at a time, on a background thread; each answer is checked against
// the page it was taken for.
void WindowGallery::capture(int index, int epoch)
{
    // Tested before targets_ is touched, because the index belongs to the list of that page.
    if (stopped_ || epoch_ != epoch)
        return;
    if (index >= targets_.size()) {
        capturing_ = false;
        return;
    }
    // Only the numbers go to the background thread; the views stay here.
    const qint32 pid = targets_[index].pid;
    const quint32 id = targets_[index].id;
    QPointer<WindowGallery> self(this);
    background([self, index, epoch, pid, id] {
        const std::optional<Capture> capture = thumbnail(pid, id);
        const bool found = capture.has_value();
        const QImage image = capture ? capture->image : QImage();
        // Zero stands for success or for a window not found, which the found flag tells apart. A
        // failure without a code gets noWindow, so it cannot pass for a success.
        const int error = !capture || capture->ok() ? 0 : (capture->error ? capture->error : ScreenCapture::noWindow);
        onMain([self, index, epoch, found, image, error] {
            if (!self || self->stopped_ || self->epoch_ != epoch)
                return;
            // A window that has gone keeps its placeholder, and the chain moves on.
            if (!found)
                self->capture(index + 1, epoch);
            else
                self->showCaptured(index, epoch, image, error);
        });
    });
}

void WindowGallery::showCaptured(int index, int epoch, const QImage& image, int error)
{
    const Target target = targets_.value(index);
    if (error == 0) {
        // Hidden because its text would show through the free strips beside a picture that does
        // not fill the frame.
        if (target.placeholder)
            target.placeholder->hide();
        if (auto* view = static_cast<ImageView*>(target.image.data())) {
            view->setToolTip(QString());
            view->setImage(image);
        }
    } else if (error == ScreenCapture::declined) {
        // A refusal concerns the whole page, so the remaining windows are not tried. The new page
        // follows what granted() says after the refusal.
        capturing_ = false;
        PreviewAccess::shared().reject(error);
        render();
        return;
    } else if (auto* label = static_cast<GalleryLabel*>(target.placeholder.data())) {
        label->setText(QStringLiteral("Kein Bild verfügbar"));
    }
    // Reached after a success and after an ordinary failure, so one window without a picture does
    // not hold up the rest.
    capture(index + 1, epoch);
}

void WindowGallery::choose(const WindowInfo& window, bool close)
{
    // Acts only on a window whose owner is among the requested processes and, as tested next,
    // still running. Otherwise the click has no effect and the gallery stays open.
    if (stopped_ || !window.owner || !request_.pids.contains(*window.owner))
        return;
    const std::optional<RunningApp> app = workspace().application(*window.owner);
    if (!app)
        return;
    QPointer<WindowGallery> self(this);
    // Copied out of the request, because the answer to select() may come when the gallery no
    // longer exists.
    const std::function<void()> windowsChanged = request_.windowsChanged;
    stop();

    const TilingJump& jump = tilingJump();
    // The tiling jump is tried only when choosing, not when closing, and needs the window's
    // element. If it returns true, select() is skipped, and with it the windowsChanged call.
    if (close || !window.element || !jump || !jump(*window.element))
        window.select(*app, close, [windowsChanged] {
            if (windowsChanged)
                windowsChanged();
        });
    // stop() has sent closed() by now, and its receiver may have deleted the gallery. If not,
    // chosen() follows closed().
    if (self)
        Q_EMIT self->chosen();
}

void WindowGallery::turn(int direction)
{
    if (stopped_)
        return;
    // Only the lower end is held here, so going back from offset 2 by 3 gives 0. render() takes
    // care of the upper end.
    offset_ = std::max(0, offset_ + limit_ * direction);
    render();
}

void WindowGallery::allowImages()
{
    QPointer<WindowGallery> self(this);
    // If a check is already under way, verify() drops this call and the gallery stays as it is. On
    // a refusal the completion runs first, so the gallery is closed before the system settings
    // open.
    PreviewAccess::shared().verify(true, [self](bool ok) {
        if (!self || self->stopped_)
            return;
        if (ok)
            self->render();
        else
            self->stop();
    });
}

void WindowGallery::stop()
{
    if (stopped_)
        return;
    // Set first, so that whatever the following steps set off finds the gallery already stopped.
    // There is no way back, and closed() is sent at most once.
    stopped_ = true;
    ++epoch_;
    capturing_ = false;
    // Removed before hide(), which can itself cause a leave event.
    panel_->onEnter = nullptr;
    panel_->onLeave = nullptr;
    panel_->hide();
    Q_EMIT closed();
}
