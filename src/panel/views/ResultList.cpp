#include "panel/views/ResultList.h"

#include "panel/Pages.h"

#include "panel/views/Badge.h"
#include "panel/views/Controls.h"
#include "panel/views/FileIcons.h"
#include "panel/views/Theme.h"
#include "platform/Workspace.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFontMetricsF>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Rows built beyond the visible area on either side, so a short scroll finds them ready.
constexpr int overscan = 4;

class IndentMark : public QWidget {
public:
    explicit IndentMark(QWidget* parent)
        : QWidget(parent)
    {
    }
    void setLevel(int level)
    {
        level_ = std::min(level, 5);
        setFixedSize(17 * level_ + 1, 26);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(width() - 1, 0, 1, 26),
            Theme::faded(Theme::secondary(), 0.45 / Theme::secondary().alphaF() * Theme::secondary().alphaF()));
    }

private:
    int level_ = 0;
};

class QuotaBar : public QWidget {
public:
    explicit QuotaBar(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(84, 6);
    }
    void setValue(double value)
    {
        if (value == value_)
            return;
        value_ = value;
        update();
    }
    double value() const { return value_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF track(0, 1, width(), 4);
        painter.fillPath(Theme::capsule(track), Theme::primary(0.1));
        const double shown = std::min(value_, 100.0) / 100.0;
        if (shown > 0)
            painter.fillPath(Theme::capsule(QRectF(0, 1, std::max(4.0, width() * shown), 4)),
                value_ < 12 ? QColor(255, 149, 0) : Theme::dvAccent());
    }

private:
    double value_ = 0;
};

class Dot : public QWidget {
public:
    explicit Dot(QWidget* parent)
        : QWidget(parent)
    {
        setFixedSize(7, 7);
    }
    void setColour(const QColor& colour)
    {
        if (colour == colour_)
            return;
        colour_ = colour;
        update();
    }
    QColor colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour_);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor colour_;
};

// The thin bar over the list's right margin. Its style sheet decides where a click
// or a drag lands; the handle itself is drawn here, where the style sheet puts it,
// as one rounded fill: the style sheet's own drawing (and its look-up of the
// handle's place after the list changed size) costs a page switch more than all
// its rows.
class ScrollIndicator : public QScrollBar {
public:
    explicit ScrollIndicator(QWidget* parent)
        : QScrollBar(Qt::Vertical, parent)
    {
    }
    void setHandleColour(const QColor& colour)
    {
        colour_ = colour;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (maximum() <= minimum())
            return;
        // As the style sheet places it: inside the margins (4 above and below, 2 to
        // the right), as long as the page is of the whole, at least 24 high.
        const QRectF track = QRectF(rect()).adjusted(0, 4, -2, -4);
        const double whole = double(maximum() - minimum() + pageStep());
        const double length
            = std::min(track.height(), std::max(24.0, track.height() * pageStep() / std::max(1.0, whole)));
        const double at
            = track.top() + (track.height() - length) * double(value() - minimum()) / double(maximum() - minimum());
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(track.left(), at, track.width(), length), 3, 3);
        painter.fillPath(shape, colour_);
    }

private:
    QColor colour_;
};

// The edge length of a file's icon, in points.
constexpr int fileIconSize = 26;

// A dock tool's picture at the row's size. The start page shows the same tools
// each time it comes back: each picture is scaled once per scale.
QPixmap toolPicture(const QPixmap& image, qreal scale)
{
    static QHash<std::pair<qint64, qreal>, QPixmap> scaled;
    const std::pair<qint64, qreal> key { image.cacheKey(), scale };
    if (const auto found = scaled.constFind(key); found != scaled.constEnd())
        return *found;
    if (scaled.size() >= 256)
        scaled.clear();
    return *scaled.insert(key, image.scaled(QSize(29, 29) * scale, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace

bool RowLook::operator==(const RowLook& other) const
{
    return icon == other.icon && title == other.title && sub == other.sub && tag == other.tag && path == other.path
        && level == other.level && status == other.status && toolID == other.toolID
        && toolImage.cacheKey() == other.toolImage.cacheKey();
}

// --- EmptyState ----------------------------------------------------------------

QString EmptyState::messageFor(
    bool loading, const QString& route, const QString& notice, const QString& error, bool scanning)
{
    if (const Page* page = Pages::find(route); loading && page && page->noticeWhileLoading && !notice.isEmpty())
        return notice;
    if (loading)
        return QStringLiteral("Wird geladen …");
    if (!error.isEmpty())
        return error;
    if (route == QStringLiteral("online"))
        return QStringLiteral("Gerade ist niemand eingestempelt.");
    if (scanning)
        return QStringLiteral("Dateien werden erfasst …");
    return QStringLiteral("Keine Einträge");
}

QStringList EmptyState::buttonsFor(const QString& route, const QString& error)
{
    if (error.isEmpty())
        return {};
    if (const Page* page = Pages::find(route); page && !page->errorButtons.isEmpty())
        return page->errorButtons;
    return { QStringLiteral("Einstellungen öffnen") };
}

// --- ResultList ----------------------------------------------------------------

std::optional<double> ResultList::quota(const QString& tag)
{
    const QStringList pieces = tag.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (pieces.isEmpty())
        return std::nullopt;
    bool ok = false;
    const double value = pieces.first().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QColor ResultList::statusColour(const QString& status)
{
    if (status == QStringLiteral("error") || status == QStringLiteral("blocked"))
        return QColor(255, 149, 0);
    if (status == QStringLiteral("working"))
        return Theme::systemBlue();
    if (status == QStringLiteral("done"))
        return QColor(52, 199, 89);
    return Theme::secondary();
}

ResultList::ResultList(QWidget* parent)
    : QAbstractScrollArea(parent)
{
    setObjectName(QStringLiteral("resultList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area's own bar only holds the position; what shows is a thin
    // indicator over the right margin, like the platform's overlay scroller. It
    // takes no room, so the rows keep their width when it comes and goes.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QAbstractScrollArea { background: transparent; }"));
    verticalScrollBar()->setSingleStep(20);
    auto* indicator = new ScrollIndicator(this);
    indicator_ = indicator;
    indicator_->setObjectName(QStringLiteral("scrollIndicator"));
    indicator_->setSingleStep(20);
    indicator_->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, indicator_, &QScrollBar::setValue);
    connect(indicator_, &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);
    Theme::follow(this, [this, indicator] {
        const QColor handle = Theme::primary(0.22);
        indicator->setHandleColour(handle);
        indicator_->setStyleSheet(QStringLiteral(
            "QScrollBar:vertical { background: transparent; width: 9px; margin: 4px 2px 4px 0; }"
            "QScrollBar::handle:vertical { background: rgba(%1, %2, %3, %4); border-radius: 3px; min-height: 24px; }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }")
                                      .arg(handle.red())
                                      .arg(handle.green())
                                      .arg(handle.blue())
                                      .arg(handle.alphaF(), 0, 'f', 2));
    });
    icons_ = new FileIcons([](const QString& path, int pixelSize) { return workspace().icon(path, pixelSize); }, this);
    connect(icons_, &FileIcons::ready, this, &ResultList::iconArrived);

    empty_ = new QWidget(viewport());
    empty_->setObjectName(QStringLiteral("emptyState"));
    auto* column = new QVBoxLayout(empty_);
    column->setContentsMargins(38, 38, 38, 38);
    column->setSpacing(12);
    // The message spans the width (its lines centred), so the height the list
    // gives the empty state is the height of all its lines.
    emptySymbol_ = new SymbolView(QStringLiteral("magnifyingglass"), 17, Ink::secondary(), empty_);
    column->addWidget(emptySymbol_, 0, Qt::AlignHCenter);
    emptyMessage_ = new QLabel(empty_);
    emptyMessage_->setObjectName(QStringLiteral("emptyMessage"));
    emptyMessage_->setTextFormat(Qt::PlainText);
    emptyMessage_->setWordWrap(true);
    emptyMessage_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    emptyMessage_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    emptyMessage_->setFont(Theme::font(13));
    Theme::follow(emptyMessage_, [label = emptyMessage_] { label->setStyleSheet(Theme::css(Theme::secondary())); });
    column->addWidget(emptyMessage_);
    emptyButtons_ = new QVBoxLayout;
    emptyButtons_->setSpacing(8);
    column->addLayout(emptyButtons_);
    empty_->hide();
}

void ResultList::apply(
    QList<RowLook> rows, int selected, bool compact, bool quotaBars, const QString& identity, const EmptyState& empty)
{
    const bool fresh = !shown_ || identity != identity_;
    const bool moved = selected != selected_;
    rows_ = std::move(rows);
    selected_ = selected;
    compact_ = compact;
    quotaBars_ = quotaBars;
    identity_ = identity;
    shown_ = true;

    // The empty state.
    empty_->setVisible(rows_.isEmpty());
    if (rows_.isEmpty()) {
        emptySymbol_->setSymbol(empty.loading ? QStringLiteral("hourglass") : QStringLiteral("magnifyingglass"));
        emptyMessage_->setText(empty.message);
        if (empty.buttons != emptyButtonTitles_) {
            while (QLayoutItem* item = emptyButtons_->takeAt(0)) {
                if (item->widget())
                    item->widget()->deleteLater();
                delete item;
            }
            emptyButtonTitles_ = empty.buttons;
            for (const QString& title : empty.buttons) {
                QAbstractButton* button;
                if (title == QStringLiteral("Erneut versuchen")) {
                    button = new ProminentButton(title, empty_);
                    button->setFixedSize(button->sizeHint());
                } else {
                    auto* plain = new PlainButton(empty_);
                    plain->setLabel(title);
                    plain->setFont(Theme::font(13));
                    plain->setColours(Ink::accent());
                    button = plain;
                }
                button->setObjectName(QStringLiteral("emptyButton"));
                connect(button, &QAbstractButton::clicked, this, [this, title] {
                    if (onEmptyButton)
                        onEmptyButton(title);
                });
                emptyButtons_->addWidget(button, 0, Qt::AlignHCenter);
                // Shown now, not at the next turn of the event loop: the height of the
                // empty state is measured below with the buttons in it.
                button->show();
            }
        }
    }

    updateRange();
    if (fresh) {
        verticalScrollBar()->setValue(0);
        if (selected_ >= 1)
            scrollToRow(selected_);
    } else if (moved) {
        scrollToRow(selected_);
    }
    layoutRows();
}

int ResultList::emptyHeight() const
{
    if (rows_.isEmpty()) {
        const int width = viewport()->width();
        return empty_->hasHeightForWidth() ? empty_->heightForWidth(width) : empty_->sizeHint().height();
    }
    return 0;
}

QRect ResultList::rowRect(int index) const
{
    const int h = rowHeight(compact_);
    const int top = emptyHeight() + padTop + index * (h + spacing);
    return QRect(padSide, top, std::max(0, viewport()->width() - 2 * padSide), h);
}

int ResultList::contentHeight() const
{
    const int n = rows_.size();
    const int h = rowHeight(compact_);
    return emptyHeight() + padTop + n * h + std::max(0, n - 1) * spacing + padBottom;
}

int ResultList::scrollOffset() const
{
    return verticalScrollBar()->value();
}

void ResultList::updateRange()
{
    const int visible = viewport()->height();
    const int range = std::max(0, contentHeight() - visible);
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setRange(0, range);
    indicator_->setPageStep(visible);
    indicator_->setRange(0, range);
    indicator_->setValue(verticalScrollBar()->value());
    // The bar stays shown and draws nothing while the rows fit: showing it again
    // costs its style sheet a fresh look-up of its rules at the next paint.
    indicator_->setAttribute(Qt::WA_TransparentForMouseEvents, range <= 0);
    // The scroll area shows or hides its indicator in a queued call after the range
    // changed; made now, the change is part of this paint instead of a second one.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void ResultList::scrollToRow(int index)
{
    if (index < 0 || index >= rows_.size())
        return;
    updateRange();
    const QRect row = rowRect(index);
    const int offset = scrollOffset();
    const int visible = viewport()->height();
    if (row.top() < offset)
        verticalScrollBar()->setValue(row.top());
    else if (row.bottom() + 1 > offset + visible)
        verticalScrollBar()->setValue(row.bottom() + 1 - visible);
}

void ResultList::layoutRows()
{
    const int offset = scrollOffset();
    const int visible = viewport()->height();
    const int width = viewport()->width();
    if (rows_.isEmpty()) {
        const int height = emptyHeight();
        empty_->setGeometry(0, -offset, width, height);
    }
    const int h = rowHeight(compact_);
    const int top = emptyHeight() + padTop;
    int first = 0, last = -1;
    if (!rows_.isEmpty()) {
        first = std::max(0, (offset - top) / (h + spacing) - overscan);
        last = std::min(int(rows_.size()) - 1, (offset + visible - top) / (h + spacing) + overscan);
    }

    // Each row in range takes the view that shows it already: the one at its index,
    // else one from elsewhere in the list (rows move as the query narrows them);
    // only the rows left over are filled anew, from the views nobody took.
    QHash<int, RowView*> before;
    before.swap(built_);
    QList<int> unplaced;
    for (int i = first; i <= last; ++i) {
        RowView* view = before.value(i);
        if (view && view->shows(rows_[i], compact_, quotaBars_)) {
            before.remove(i);
        } else {
            view = nullptr;
            for (auto it = before.begin(); it != before.end(); ++it)
                if (it.value()->shows(rows_[i], compact_, quotaBars_)) {
                    view = it.value();
                    before.erase(it);
                    break;
                }
        }
        if (view)
            built_.insert(i, view);
        else
            unplaced.append(i);
    }
    QList<RowView*> free = before.values();
    free += spare_;
    spare_.clear();
    for (int i : std::as_const(unplaced))
        built_.insert(i, free.isEmpty() ? new RowView(this) : free.takeLast());
    QSet<QString> shownPaths;
    for (auto it = built_.begin(); it != built_.end(); ++it) {
        const int i = it.key();
        RowView* view = it.value();
        view->setRow(rows_[i], i, i == selected_, compact_, quotaBars_);
        view->setGeometry(rowRect(i).translated(0, -offset));
        view->show();
        if (rows_[i].path)
            shownPaths.insert(*rows_[i].path);
    }
    for (RowView* view : std::as_const(free)) {
        view->hide();
        spare_.append(view);
    }
    icons_->keepOnly(shownPaths);
}

void ResultList::iconArrived(const QString& path)
{
    for (RowView* view : std::as_const(built_))
        if (view->row().path == path)
            view->iconArrived();
}

QList<int> ResultList::builtRows() const
{
    QList<int> result = built_.keys();
    std::sort(result.begin(), result.end());
    return result;
}

RowView* ResultList::rowView(int index) const
{
    return built_.value(index);
}

void ResultList::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    placeIndicator();
    updateRange();
    layoutRows();
}

void ResultList::placeIndicator()
{
    indicator_->setGeometry(width() - 9, 0, 9, height());
    indicator_->raise();
}

void ResultList::scrollContentsBy(int, int)
{
    layoutRows();
}

bool ResultList::viewportEvent(QEvent* event)
{
    return QAbstractScrollArea::viewportEvent(event);
}

bool ResultList::event(QEvent* event)
{
    // The list has no frame and neither of the area's own bars shows: its own paint
    // (the style sheet's frame and corner, under the viewport) draws nothing.
    if (event->type() == QEvent::Paint && frameShape() == QFrame::NoFrame)
        return true;
    return QAbstractScrollArea::event(event);
}

// --- RowText -------------------------------------------------------------------

RowText::RowText(const QFont& font, const Ink& colour, Qt::TextElideMode elide, QWidget* parent)
    : QWidget(parent)
    , font_(font)
    , fontKey_(font.key())
    , colour_(colour)
    , elide_(elide)
    , lineHeight_(int(std::ceil(QFontMetricsF(font).height())))
{
    shown_.setTextFormat(Qt::PlainText);
    shown_.setPerformanceHint(QStaticText::AggressiveCaching);
}

void RowText::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    shaped_ = false;
    update();
}

void RowText::setColour(const Ink& colour)
{
    if (colour == colour_)
        return;
    colour_ = colour;
    update();
}

QString RowText::shownText() const
{
    QString single = text_;
    single.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QFontMetricsF(font_).elidedText(single, elide_, width());
}

void RowText::resizeEvent(QResizeEvent* event)
{
    if (event->size().width() != event->oldSize().width())
        shaped_ = false;
}

void RowText::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ScreenChangeInternal)
        shaped_ = false; // another device pixel ratio
    QWidget::changeEvent(event);
}

void RowText::paintEvent(QPaintEvent*)
{
    if (!shaped_) {
        shown_ = Theme::shapedText(text_, font_, fontKey_, elide_, width(), devicePixelRatioF());
        shaped_ = true;
    }
    QPainter painter(this);
    painter.setFont(font_);
    painter.setPen(colour_.colour());
    painter.drawStaticText(QPointF(0, (height() - shown_.size().height()) / 2), shown_);
}

// --- RowView -------------------------------------------------------------------

RowView::RowView(ResultList* list)
    : QWidget(list->viewport())
    , list_(list)
{
    setObjectName(QStringLiteral("row"));
    indent_ = new IndentMark(this);
    indent_->setObjectName(QStringLiteral("indent"));
    symbol_ = new SymbolView({}, 15, Ink::primary(), this);
    symbol_->setObjectName(QStringLiteral("symbol"));
    symbol_->setFrame(QSize(29, 29));
    symbol_->setFill(Fill::rounded(8, Ink::soft()));
    picture_ = new QLabel(this);
    picture_->setObjectName(QStringLiteral("picture"));
    picture_->setAlignment(Qt::AlignCenter);
    title_ = new RowText(Theme::font(14, QFont::Medium), Ink::primary(), Qt::ElideRight, this);
    title_->setObjectName(QStringLiteral("title"));
    sub_ = new RowText(Theme::font(11), Ink::secondary(), Qt::ElideMiddle, this);
    sub_->setObjectName(QStringLiteral("sub"));
    quota_ = new QuotaBar(this);
    quota_->setObjectName(QStringLiteral("quota"));
    dot_ = new Dot(this);
    dot_->setObjectName(QStringLiteral("status"));
    tag_ = new Badge({}, this);
    tag_->setObjectName(QStringLiteral("tag"));
    returnMark_ = new SymbolView(QStringLiteral("return"), 10, Ink::secondary(), this);
    returnMark_->setObjectName(QStringLiteral("returnMark"));
}

QWidget* RowView::icon() const
{
    return symbol_->isHidden() ? static_cast<QWidget*>(picture_) : symbol_;
}

bool RowView::shows(const RowLook& row, bool compact, bool quotaBar) const
{
    return filled_ && compact == compact_ && quotaBar == quotaBar_ && row == row_;
}

void RowView::setRow(const RowLook& row, int index, bool selected, bool compact, bool quotaBar)
{
    index_ = index;
    const bool fresh = !shows(row, compact, quotaBar);
    if (fresh)
        showContent(row, compact, quotaBar);
    if (fresh || selected != selected_)
        showSelection(selected);
}

void RowView::showContent(const RowLook& row, bool compact, bool quotaBar)
{
    row_ = row;
    filled_ = true;
    compact_ = compact;
    quotaBar_ = quotaBar;
    // The pieces are placed once, for the new content, when the selection is shown
    // (setRow): not at the new height first for what the row showed before.
    filling_ = true;
    setFixedHeight(ResultList::rowHeight(compact));

    static_cast<IndentMark*>(indent_)->setLevel(row.level);
    indent_->setVisible(row.level >= 1);

    // The icon: the dock tool's picture, a symbol tile, or the file's own icon.
    const bool symbolic = !row.path || row.path->endsWith(QStringLiteral("SKILL.md"));
    if (!row.toolImage.isNull()) {
        picture_->setFixedSize(29, 29);
        picture_->setPixmap(toolPicture(row.toolImage, devicePixelRatioF()));
        picture_->show();
        symbol_->hide();
    } else if (symbolic) {
        symbol_->setSymbol(row.icon);
        symbol_->show();
        picture_->hide();
    } else {
        picture_->setFixedSize(fileIconSize, fileIconSize);
        showFileIcon();
        picture_->show();
        symbol_->hide();
    }

    title_->setText(row.title);
    sub_->setText(row.sub);
    sub_->setVisible(!row.sub.isEmpty() && !compact);

    const std::optional<double> value = quotaBar ? ResultList::quota(row.tag) : std::nullopt;
    quota_->setVisible(value.has_value());
    if (value)
        static_cast<QuotaBar*>(quota_)->setValue(*value);
    dot_->setVisible(!row.status.isEmpty());
    static_cast<Dot*>(dot_)->setColour(ResultList::statusColour(row.status));
    if (tag_->text() != row.tag || !tagSize_.isValid()) {
        tag_->setText(row.tag);
        tagSize_ = tag_->sizeHint();
    }
    tag_->setVisible(!row.tag.isEmpty());
    setToolTip(row.path.value_or(QString()));
    filling_ = false;
}

void RowView::showSelection(bool selected)
{
    // A row that only shows other content keeps its highlight (or its lack of one):
    // only the pieces that changed are drawn again, not the whole row.
    const bool changed = selected != selected_;
    selected_ = selected;
    symbol_->setColour(selected ? Ink::accent() : Ink::primary());
    returnMark_->setVisible(selected);
    arrange();
    if (changed)
        update(); // the highlight behind the row
}

void RowView::resizeEvent(QResizeEvent*)
{
    if (!filling_)
        arrange();
}

void RowView::changeEvent(QEvent* event)
{
    // On a screen of another scale the icon is wanted at another pixel size.
    if (event->type() == QEvent::ScreenChangeInternal && filled_)
        iconArrived();
    QWidget::changeEvent(event);
}

void RowView::arrange()
{
    constexpr int pad = 11, gap = 12, lineGap = 3;
    const int h = height();
    const auto place = [h](QWidget* piece, int x, QSize size) {
        piece->setGeometry(x, (h - size.height()) / 2, size.width(), size.height());
    };
    // From the left: the indent mark and the icon; from the right: the return mark,
    // the tag, the status dot and the quota bar; the texts take what is left.
    int left = pad;
    for (QWidget* piece :
        { static_cast<QWidget*>(indent_), static_cast<QWidget*>(symbol_), static_cast<QWidget*>(picture_) })
        if (!piece->isHidden()) {
            place(piece, left, piece->minimumSize());
            left += piece->minimumWidth() + gap;
        }
    int right = width() - pad;
    const std::pair<QWidget*, QSize> trailing[] = { { returnMark_, returnMark_->sizeHint() }, { tag_, tagSize_ },
        { dot_, dot_->minimumSize() }, { quota_, quota_->minimumSize() } };
    for (const auto& [piece, size] : trailing)
        if (!piece->isHidden()) {
            right -= size.width();
            place(piece, right, size);
            right -= gap;
        }
    const int textWidth = std::max(0, right - left);
    const int titleHeight = title_->lineHeight();
    const bool second = !sub_->isHidden();
    const int block = second ? titleHeight + lineGap + sub_->lineHeight() : titleHeight;
    const int top = (h - block) / 2;
    title_->setGeometry(left, top, textWidth, titleHeight);
    if (second)
        sub_->setGeometry(left, top + titleHeight + lineGap, textWidth, sub_->lineHeight());
}

void RowView::showFileIcon()
{
    // Until the icon has been found (or its kind's is known) the place stays empty, so
    // nothing moves when it comes.
    const std::optional<QPixmap> icon = list_->icons().icon(*row_.path, fileIconSize, devicePixelRatioF());
    const QPixmap shown = icon.value_or(QPixmap());
    // The answer that confirms the picture of the file's kind draws nothing again.
    if (picture_->pixmap().cacheKey() != shown.cacheKey())
        picture_->setPixmap(shown);
}

void RowView::iconArrived()
{
    const bool fileIcon = row_.path && !row_.path->endsWith(QStringLiteral("SKILL.md")) && row_.toolImage.isNull();
    if (filled_ && fileIcon)
        showFileIcon();
}

void RowView::paintEvent(QPaintEvent*)
{
    if (!selected_)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Theme::fillShape(painter, QRectF(rect()), 10, Theme::faded(Theme::dvAccent(), 0.15));
}

void RowView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        pressAt_ = event->position().toPoint();
    }
    event->accept();
}

void RowView::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressed_ || !row_.toolID || !list_->canDrag || !list_->canDrag())
        return;
    if ((event->position().toPoint() - pressAt_).manhattanLength() < QApplication::startDragDistance())
        return;
    pressed_ = false;
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setData(QStringLiteral("local.delvane.dock-action"), row_.toolID->toUtf8());
    drag->setMimeData(data);
    if (!row_.toolImage.isNull())
        drag->setPixmap(row_.toolImage.scaled(44, 44, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    drag->exec(Qt::CopyAction);
}

void RowView::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = pressed_ && rect().contains(event->position().toPoint()) && event->button() == Qt::LeftButton;
    pressed_ = false;
    event->accept();
    if (click && list_->onActivate)
        list_->onActivate(index_);
}

void RowView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!row_.path)
        return;
    QMenu menu(this);
    const QString path = *row_.path;
    QAction* reveal = menu.addAction(QStringLiteral("Im Finder zeigen"));
    if (menu.exec(event->globalPos()) == reveal && list_->onReveal)
        list_->onReveal(path);
}
QWidget* RowView::returnMark() const
{
    return returnMark_;
}
