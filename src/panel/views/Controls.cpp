#include "panel/views/Controls.h"

#include "panel/views/Symbols.h"
#include "panel/views/Theme.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

QString withoutMnemonics(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

QString plainToolTip(const QString& text)
{
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}

namespace {
QPainterPath fillShape(const QRectF& rect, const Fill& fill)
{
    switch (fill.shape) {
    case Fill::Shape::None:
        break;
    case Fill::Shape::Rounded:
        return Theme::continuous(rect, fill.radius);
    case Fill::Shape::Capsule:
        return Theme::capsule(rect);
    }
    return {};
}
} // namespace

void paintFill(QPainter& painter, const QRectF& rect, const Fill& fill)
{
    if (fill.shape == Fill::Shape::Rounded)
        Theme::fillShape(painter, rect, fill.radius, fill.colour.colour());
    else if (fill.shape == Fill::Shape::Capsule)
        Theme::fillShape(painter, rect, -1, fill.colour.colour());
}

// --- Plate -------------------------------------------------------------------

Plate::Plate(const Fill& fill, QWidget* parent)
    : QWidget(parent)
    , fill_(fill)
{
}

void Plate::setOutline(const Ink& colour, double width)
{
    outline_ = colour;
    outlineWidth_ = width;
    update();
}

void Plate::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The outline's line lies inside the edge; the fill takes the same shape.
    const double inset = outline_.isValid() ? outlineWidth_ / 2 : 0;
    const QRectF box = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    if (fill_.colour.isValid())
        paintFill(painter, box, fill_);
    if (outline_.isValid()) {
        painter.setPen(QPen(outline_.colour(), outlineWidth_));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(fillShape(box, fill_));
    }
}

namespace {
// The ring around a control that has the keyboard.
void paintFocusRing(QPainter& painter, const QRectF& rect, double radius)
{
    painter.save();
    painter.setOpacity(1);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Theme::faded(Theme::systemBlue(), 0.8), 2));
    painter.drawPath(Theme::continuous(rect.adjusted(1, 1, -1, -1), radius));
    painter.restore();
}
// The ring shows where the keyboard went with Tab, not where a window's
// activation or a page put the focus.
bool byKeyboard(const QFocusEvent* event)
{
    return event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason
        || event->reason() == Qt::ShortcutFocusReason;
}
} // namespace

// --- PlainButton -------------------------------------------------------------

PlainButton::PlainButton(QWidget* parent)
    : QAbstractButton(parent)
    , font_(Theme::font(13))
    , textColour_(Ink::primary())
{
    setCursor(Qt::ArrowCursor);
    // Reached with Tab (and then pressed with the space bar), never by a click: a
    // click on a button of the panel leaves the keyboard in the search field.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PlainButton::setLabel(const QString& text, const QString& symbol)
{
    setText(text);
    symbol_ = symbol;
    updateGeometry();
    update();
}

void PlainButton::setText(const QString& text)
{
    QAbstractButton::setText(text);
    // The button draws its text itself, "&" included; it takes no key from it.
    setShortcut(QKeySequence());
}

void PlainButton::setSymbol(const QString& symbol)
{
    if (symbol == symbol_)
        return;
    symbol_ = symbol;
    updateGeometry();
    update();
}

void PlainButton::setFont(const QFont& font)
{
    font_ = font;
    fontKey_.clear();
    updateGeometry();
    update();
}

void PlainButton::setSymbolSize(double size)
{
    symbolSize_ = size;
    updateGeometry();
    update();
}

void PlainButton::setColours(const Ink& text, const Ink& symbol)
{
    textColour_ = text;
    symbolColour_ = symbol;
    update();
}

void PlainButton::setPadding(const QMargins& padding)
{
    padding_ = padding;
    updateGeometry();
    update();
}

void PlainButton::setFill(const Fill& fill)
{
    fill_ = fill;
    update();
}

void PlainButton::setFrame(const QSize& size)
{
    frame_ = size;
    if (size.isValid())
        setFixedSize(
            size.width() + padding_.left() + padding_.right(), size.height() + padding_.top() + padding_.bottom());
    updateGeometry();
    update();
}

void PlainButton::setMaximumLabelWidth(int width, Qt::TextElideMode mode)
{
    maxLabel_ = width;
    elide_ = mode;
    updateGeometry();
    update();
}

void PlainButton::setLeading(bool leading)
{
    leading_ = leading;
    setSizePolicy(leading ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateGeometry();
}

double PlainButton::labelWidth() const
{
    const QFontMetricsF metrics(font_);
    const double symbolWidth = symbol_.isEmpty() ? 0 : (symbolSize_ > 0 ? symbolSize_ : font_.pixelSize()) * 1.1;
    const double textWidth = text().isEmpty() ? 0 : metrics.horizontalAdvance(text());
    const double gap = (symbolWidth > 0 && textWidth > 0) ? spacing_ : 0;
    return symbolWidth + gap + textWidth;
}

QString PlainButton::shownText() const
{
    if (maxLabel_ <= 0 || text().isEmpty())
        return text();
    const QFontMetricsF metrics(font_);
    const double symbolWidth
        = symbol_.isEmpty() ? 0 : (symbolSize_ > 0 ? symbolSize_ : font_.pixelSize()) * 1.1 + spacing_;
    const double room = maxLabel_ - padding_.left() - padding_.right() - symbolWidth;
    return metrics.elidedText(text(), elide_,
        std::max(0.0, std::min(room, double(width() - padding_.left() - padding_.right() - symbolWidth))));
}

QSize PlainButton::sizeHint() const
{
    if (frame_.isValid())
        return QSize(
            frame_.width() + padding_.left() + padding_.right(), frame_.height() + padding_.top() + padding_.bottom());
    const QFontMetricsF metrics(font_);
    const double symbolHeight = symbol_.isEmpty() ? 0 : (symbolSize_ > 0 ? symbolSize_ : font_.pixelSize()) * 1.1;
    double width = std::ceil(labelWidth()) + padding_.left() + padding_.right();
    if (maxLabel_ > 0)
        width = std::min<double>(width, maxLabel_);
    const double height = std::ceil(std::max(metrics.height(), symbolHeight)) + padding_.top() + padding_.bottom();
    return QSize(int(std::ceil(width)), int(height));
}

QSize PlainButton::minimumSizeHint() const
{
    if (maxLabel_ > 0 && elide_ != Qt::ElideNone)
        return QSize(std::min(sizeHint().width(), 24 + padding_.left() + padding_.right()), sizeHint().height());
    return sizeHint();
}

void PlainButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF whole(rect());
    // A button that cannot be pressed says so: it fades, as a pressed one dims.
    if (!isEnabled())
        painter.setOpacity(0.3);
    paintFill(painter, whole, fill_);
    if (isEnabled() && isDown())
        painter.setOpacity(0.6);
    const QRectF inner = whole.adjusted(padding_.left(), padding_.top(), -padding_.right(), -padding_.bottom());
    const QString shown = shownText();
    if (fontKey_.isEmpty())
        fontKey_ = font_.key();
    // The label as it is cut above, shaped once and drawn again at every paint.
    const QStaticText shaped = shown.isEmpty() ? QStaticText()
                                               : Theme::shapedText(shown, font_, fontKey_, Qt::ElideNone,
                                                   std::numeric_limits<int>::max(), devicePixelRatioF());
    const double symbolSize = symbol_.isEmpty() ? 0 : (symbolSize_ > 0 ? symbolSize_ : font_.pixelSize()) * 1.1;
    const double textWidth = shown.isEmpty() ? 0 : shaped.size().width();
    const double gap = (symbolSize > 0 && textWidth > 0) ? spacing_ : 0;
    const double contentWidth = std::min(inner.width(), symbolSize + gap + textWidth);
    double x = leading_ ? inner.left() : inner.left() + (inner.width() - contentWidth) / 2;
    if (symbolSize > 0) {
        const QColor colour = (symbolColour_.isValid() ? symbolColour_ : textColour_).colour();
        const QPixmap picture = Symbols::pixmap(symbol_, symbolSize, colour, devicePixelRatioF());
        painter.drawPixmap(QPointF(x, inner.top() + (inner.height() - symbolSize) / 2), picture);
        x += symbolSize + gap;
    }
    if (!shown.isEmpty()) {
        painter.setFont(font_);
        painter.setPen(textColour_.colour());
        const QRectF room(x, inner.top(), inner.right() - x + 1, inner.height());
        if (shaped.size().width() > room.width())
            painter.setClipRect(room, Qt::IntersectClip);
        painter.drawStaticText(QPointF(x, inner.top() + (inner.height() - shaped.size().height()) / 2), shaped);
    }
    if (hasFocus() && ring_)
        paintFocusRing(
            painter, whole, fill_.shape == Fill::Shape::Capsule ? whole.height() / 2 : std::max(4.0, fill_.radius));
}

void PlainButton::focusInEvent(QFocusEvent* event)
{
    ring_ = byKeyboard(event);
    QAbstractButton::focusInEvent(event);
}

void PlainButton::focusOutEvent(QFocusEvent* event)
{
    ring_ = false;
    QAbstractButton::focusOutEvent(event);
}

// --- SymbolView --------------------------------------------------------------

SymbolView::SymbolView(const QString& symbol, double size, const Ink& colour, QWidget* parent)
    : QWidget(parent)
    , symbol_(symbol)
    , size_(size)
    , colour_(colour)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

void SymbolView::setSymbol(const QString& symbol)
{
    if (symbol == symbol_)
        return;
    symbol_ = symbol;
    update();
}

void SymbolView::setColour(const Ink& colour)
{
    if (colour == colour_)
        return;
    colour_ = colour;
    update();
}

void SymbolView::setFrame(const QSize& size)
{
    frame_ = size;
    setFixedSize(size);
    updateGeometry();
}

void SymbolView::setFill(const Fill& fill)
{
    fill_ = fill;
    update();
}

QSize SymbolView::sizeHint() const
{
    if (frame_.isValid())
        return frame_;
    const int side = int(std::ceil(size_ * 1.15));
    return QSize(side, side);
}

void SymbolView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintFill(painter, QRectF(rect()), fill_);
    const QPixmap picture = Symbols::pixmap(symbol_, size_, colour_.colour(), devicePixelRatioF());
    painter.drawPixmap(QPointF((width() - size_) / 2, (height() - size_) / 2), picture);
}

// --- ProminentButton ---------------------------------------------------------

ProminentButton::ProminentButton(const QString& text, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(text);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ProminentButton::setText(const QString& text)
{
    QAbstractButton::setText(text);
    setShortcut(QKeySequence());
}

void ProminentButton::setBordered(bool plainBordered)
{
    bordered_ = plainBordered;
    update();
}

QSize ProminentButton::sizeHint() const
{
    const QFontMetricsF metrics(Theme::font(13));
    return QSize(int(std::ceil(metrics.horizontalAdvance(text()))) + 24, 26);
}

void ProminentButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor face = bordered_ ? Theme::primary(0.09) : Theme::systemBlue();
    QColor ink = bordered_ ? Theme::primary() : QColor(Qt::white);
    if (!isEnabled()) {
        face = bordered_ ? Theme::primary(0.05) : Theme::faded(Theme::systemBlue(), 0.35);
        ink = bordered_ ? Theme::tertiary() : QColor(255, 255, 255, 170);
    } else if (isDown()) {
        face = face.darker(115);
    }
    painter.fillPath(Theme::continuous(box, 6), face);
    painter.setFont(Theme::font(13, bordered_ ? QFont::Normal : QFont::Medium));
    painter.setPen(ink);
    painter.drawText(box, Qt::AlignCenter, text());
    if (hasFocus() && ring_)
        paintFocusRing(painter, QRectF(rect()), 6);
}

void ProminentButton::focusInEvent(QFocusEvent* event)
{
    ring_ = byKeyboard(event);
    QAbstractButton::focusInEvent(event);
}

void ProminentButton::focusOutEvent(QFocusEvent* event)
{
    ring_ = false;
    QAbstractButton::focusOutEvent(event);
}

QWidget* makeSpacer(QWidget* parent)
{
    auto* spacer = new QWidget(parent);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    spacer->setAttribute(Qt::WA_TransparentForMouseEvents);
    return spacer;
}

// --- LineLabel ---------------------------------------------------------------

LineLabel::LineLabel(const QString& text, const QFont& font, const Ink& colour, QWidget* parent)
    : QWidget(parent)
    , text_(text)
    , font_(font)
    , colour_(colour)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

void LineLabel::setText(const QString& text)
{
    if (text == text_)
        return;
    text_ = text;
    updateGeometry();
    update();
}

void LineLabel::setColour(const Ink& colour)
{
    colour_ = colour;
    update();
}

void LineLabel::setFont(const QFont& font)
{
    font_ = font;
    fontKey_.clear();
    measured_[0] = measured_[1] = Measured();
    updateGeometry();
    update();
}

QString LineLabel::shownText() const
{
    QString single = text_;
    single.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QFontMetricsF(font_).elidedText(single, elide_, width());
}

QSize LineLabel::sizeHint() const
{
    for (int at = 0; at < 2; ++at)
        if (measured_[at].size.isValid() && measured_[at].text == text_) {
            olderHint_ = 1 - at;
            return measured_[at].size;
        }
    const QFontMetricsF metrics(font_);
    QString single = text_;
    single.replace(QLatin1Char('\n'), QLatin1Char(' '));
    Measured& measured = measured_[olderHint_];
    olderHint_ = 1 - olderHint_;
    measured
        = { text_, QSize(int(std::ceil(metrics.horizontalAdvance(single))) + 1, int(std::ceil(metrics.height()))) };
    return measured.size;
}

QSize LineLabel::minimumSizeHint() const
{
    return QSize(std::min(sizeHint().width(), 20), sizeHint().height());
}

void LineLabel::paintEvent(QPaintEvent*)
{
    if (fontKey_.isEmpty())
        fontKey_ = font_.key();
    const QStaticText shaped = Theme::shapedText(text_, font_, fontKey_, elide_, width(), devicePixelRatioF());
    QPainter painter(this);
    painter.setFont(font_);
    painter.setPen(colour_.colour());
    painter.drawStaticText(Theme::placed(QRectF(rect()), alignment_, shaped.size()), shaped);
}

// --- LinesLabel --------------------------------------------------------------

LinesLabel::LinesLabel(const QString& text, int lines, Qt::TextElideMode elide, QWidget* parent)
    : QLabel(parent)
    , lines_(std::max(1, lines))
    , elide_(elide)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(lines_ > 1);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setText(text);
}

void LinesLabel::setText(const QString& text)
{
    if (text == this->text())
        return;
    QLabel::setText(text);
    forget();
    updateTip();
    updateGeometry();
}

void LinesLabel::forget()
{
    for (Laid& laid : laid_)
        laid = Laid();
    advance_ = -1;
}

QStringList LinesLabel::shownLines(int width) const
{
    return layoutLines(width < 0 ? contentsRect().width() : width, nullptr);
}

QStringList LinesLabel::layoutLines(int width, bool* cut) const
{
    const int room = std::max(1, width);
    Laid* found = nullptr;
    for (Laid& laid : laid_)
        if (laid.width == room)
            found = &laid;
    if (!found) {
        found = std::min_element(
            std::begin(laid_), std::end(laid_), [](const Laid& a, const Laid& b) { return a.used < b.used; });
        found->lines = layOut(room, &found->cut);
        found->width = room;
    }
    found->used = ++uses_;
    if (cut)
        *cut = found->cut;
    return found->lines;
}

QStringList LinesLabel::layOut(int room, bool* cut) const
{
    const QFontMetricsF metrics(font());
    QString whole = text();
    whole.replace(QLatin1Char('\n'), lines_ > 1 ? QChar(QChar::LineSeparator) : QChar(u' '));
    if (cut)
        *cut = false;
    // A text that fits on one line is that line, however it would wrap or be cut.
    if (!whole.contains(QChar::LineSeparator) && advance() <= room)
        return { whole };
    if (lines_ == 1) {
        const QString single = metrics.elidedText(whole, elide_, room);
        if (cut)
            *cut = single != whole;
        return { single };
    }
    QTextLayout layout(whole, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList shown;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(room);
        if (shown.size() == lines_ - 1) {
            // The last line holds the rest, cut to fit. Cut "in the middle", the
            // text keeps its start on the lines above and its end on this one.
            QString rest = whole.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            const QString last = metrics.elidedText(rest, elide_ == Qt::ElideMiddle ? Qt::ElideLeft : elide_, room);
            if (cut)
                *cut = last != rest;
            shown.append(last);
            break;
        }
        QString piece = whole.mid(line.textStart(), line.textLength());
        piece.remove(QChar::LineSeparator);
        shown.append(piece);
    }
    layout.endLayout();
    return shown;
}

bool LinesLabel::cut() const
{
    bool result = false;
    layoutLines(contentsRect().width(), &result);
    return result;
}

int LinesLabel::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    const int count = std::max<int>(1, shownLines(width - margins.left() - margins.right()).size());
    return int(std::ceil(QFontMetricsF(font()).lineSpacing() * count)) + margins.top() + margins.bottom();
}

int LinesLabel::advance() const
{
    if (advance_ < 0) {
        QString single = text();
        single.replace(QLatin1Char('\n'), QLatin1Char(' '));
        advance_ = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(single)));
    }
    return advance_;
}

QSize LinesLabel::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const int wide = advance() + 1 + margins.left() + margins.right();
    // A text of several lines asks for no more than a comfortable column.
    const int width = lines_ > 1 ? std::min(wide, 360) : wide;
    return QSize(width, heightForWidth(width));
}

QSize LinesLabel::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    const int line = int(std::ceil(QFontMetricsF(font()).lineSpacing())) + margins.top() + margins.bottom();
    return QSize(std::min(sizeHint().width(), 20), line);
}

void LinesLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const QRect box = contentsRect();
    const QFontMetricsF metrics(font());
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    const Qt::Alignment vertical = alignment() & Qt::AlignVertical_Mask;
    const QStringList lines = shownLines();
    const double height = metrics.lineSpacing() * lines.size();
    double y = box.top();
    if (vertical & Qt::AlignVCenter)
        y += std::max(0.0, (box.height() - height) / 2);
    else if (vertical & Qt::AlignBottom)
        y += std::max(0.0, box.height() - height);
    if (fontKey_.isEmpty())
        fontKey_ = font().key();
    for (const QString& line : lines) {
        // Each line fits already: it is shaped once and kept, not cut again.
        const QStaticText shaped
            = Theme::shapedText(line, font(), fontKey_, Qt::ElideNone, box.width(), devicePixelRatioF());
        const QRectF room(box.left(), y, box.width(), metrics.lineSpacing());
        painter.drawStaticText(Theme::placed(room, horizontal, shaped.size()), shaped);
        y += metrics.lineSpacing();
    }
}

void LinesLabel::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        forget();
        fontKey_.clear();
    }
    QLabel::changeEvent(event);
}

void LinesLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    updateTip();
}

void LinesLabel::updateTip()
{
    // The whole text as a tip once it is cut, shown as plain text whatever it holds.
    setToolTip(cut() ? Qt::convertFromPlainText(text(), Qt::WhiteSpaceNormal) : QString());
}
