#include "agents/internal/TextView.h"

#include "panel/Model.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>

#include <cmath>

namespace {
// Past this many characters the size hint is estimated, not laid out.
constexpr int longText = 16384;
// The width a long text says it would take: more than any panel has.
constexpr int hintWidth = 4096;
QTextCharFormat baseFormat(const QFont& font, const Ink& colour)
{
    QTextCharFormat base;
    base.setFont(font);
    base.setForeground(colour.colour());
    return base;
}

// Writes `styled` into `doc` afresh.
void fill(QTextDocument& doc, const StyledText& styled, const QFont& font, const Ink& colour, double spacing)
{
    doc.clear();
    doc.setDefaultFont(font);
    QTextCursor cursor(&doc);
    QTextBlockFormat block;
    block.setLineHeight(spacing, QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(block);
    InlineMarkdown::write(cursor, styled, baseFormat(font, colour));
}

// Puts `added` in place of the characters of `doc` from `from` on (of `length`).
void replaceEnd(
    QTextDocument& doc, qsizetype from, qsizetype length, const StyledText& added, const QTextCharFormat& base)
{
    QTextCursor cursor(&doc);
    cursor.beginEditBlock();
    if (from < length) {
        cursor.setPosition(int(from));
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    } else {
        cursor.movePosition(QTextCursor::End);
    }
    InlineMarkdown::write(cursor, added, base);
    cursor.endEditBlock();
}

} // namespace

void copyForAgentViews(Model& model, const QString& text)
{
    if (QClipboard* board = QGuiApplication::clipboard()) {
        board->clear();
        board->setText(text);
    }
    model.notice = QStringLiteral("Kopiert");
}

TextView::TextView(QWidget* parent)
    : QTextBrowser(parent)
{
    setFrameShape(QFrame::NoFrame);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    font_ = Theme::font(14);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // Only anchors of clickable links exist; the check stays in case a
        // document ever comes from elsewhere.
        if (onLink && InlineMarkdown::clickable(url.toString()))
            onLink(url);
    });
    Theme::follow(this, [this] {
        QPalette colours = palette();
        colours.setColor(QPalette::Base, Qt::transparent);
        colours.setColor(QPalette::Text, colour_.colour());
        setPalette(colours);
        rebuild();
    });
}

void TextView::setPlain(const QString& text)
{
    setStyled(InlineMarkdown::plain(text));
}

void TextView::setDeferred(bool deferred)
{
    piece_ = piece_ || deferred;
    if (deferred && document()->isEmpty() && styled_.isEmpty())
        written_ = false;
    else if (!deferred && !written_) {
        written_ = true;
        rebuild();
    }
}

void TextView::setStyled(const StyledText& styled)
{
    if (!written_) {
        if (styled == styled_)
            return;
        styled_ = styled;
        paragraphs_ = paragraphsOf(styled_);
        refit();
        return;
    }
    if (styled == styled_ && !document()->isEmpty())
        return;
    // A streaming answer grows at its end: only the new text is written (and laid out).
    if (extend(styled))
        return;
    styled_ = styled;
    rebuild();
}

bool TextView::extend(const StyledText& styled)
{
    const qsizetype kept = styled_.size();
    if (kept == 0 || styled.isEmpty() || document()->isEmpty())
        return false;
    qsizetype shownLength = 0;
    for (const InlineSpan& run : styled_)
        shownLength += run.text.size();
    // Positions in the document are characters of the text unless a "\r\n" became one.
    if (document()->characterCount() - 1 != shownLength)
        return false;
    // The characters both texts share from the start, in the same runs and styles.
    qsizetype same = 0;
    qsizetype span = 0;
    while (span < kept && span < styled.size() && styled[span] == styled_[span])
        same += styled_[span++].text.size();
    qsizetype within = 0; // of the first run that differs, when only its text does
    if (span < kept && span < styled.size()) {
        InlineSpan shown = styled_[span];
        const QString& grown = styled[span].text;
        const qsizetype limit = std::min(shown.text.size(), grown.size());
        while (within < limit && shown.text[within] == grown[within])
            ++within;
        shown.text = grown;
        if (!(shown == styled[span]))
            within = 0; // another style: the run is written again whole
    }
    const qsizetype from = same + within;
    if (from == 0)
        return false;
    StyledText added;
    if (span < styled.size()) {
        InlineSpan first = styled[span];
        first.text = first.text.mid(within);
        if (!first.text.isEmpty())
            added.append(first);
        for (qsizetype i = span + 1; i < styled.size(); ++i)
            added.append(styled[i]);
    }
    // A piece of a growing answer also ends earlier once it is cut at a line end:
    // only what it loses is taken away.
    const QTextCharFormat base = baseFormat(font_, colour_);
    replaceEnd(*document(), from, shownLength, added, base);
    qsizetype length = from;
    for (const InlineSpan& run : added)
        length += run.text.size();
    if (length > longText)
        unwrapped_.reset(); // long now: its width is estimated
    for (const std::unique_ptr<QTextDocument>* slot : { &unwrapped_, &measured_ })
        if (*slot)
            replaceEnd(**slot, from, shownLength, added, base);
    styled_ = styled;
    refit();
    return true;
}

void TextView::setTextFont(const QFont& font)
{
    font_ = font;
    rebuild();
}

void TextView::setColour(const Ink& colour)
{
    colour_ = colour;
    QPalette colours = palette();
    colours.setColor(QPalette::Text, colour_.colour());
    setPalette(colours);
    rebuild();
}

void TextView::setLineSpacing(double points)
{
    spacing_ = points;
    rebuild();
}

void TextView::rebuild()
{
    if (!written_) {
        refit();
        return;
    }
    fill(*document(), styled_, font_, colour_, spacing_);
    unwrapped_.reset();
    measured_.reset();
    refit();
}

void TextView::refit()
{
    heights_.clear();
    natural_.reset();
    lines_.reset();
    updateGeometry();
}

QList<int> TextView::paragraphsOf(const StyledText& styled)
{
    QList<int> paragraphs;
    int run = 0;
    for (const InlineSpan& span : styled) {
        const QStringView text(span.text);
        for (qsizetype at = 0;;) {
            const qsizetype end = text.indexOf(QLatin1Char('\n'), at);
            if (end < 0) {
                run += int(text.size() - at);
                break;
            }
            paragraphs.append(run + int(end - at));
            run = 0;
            at = end + 1;
        }
    }
    paragraphs.append(run);
    return paragraphs;
}

int TextView::estimateHeight(const QList<int>& paragraphs, const QFontMetricsF& metrics, double spacing, int width)
{
    const double usable = std::max(1, width);
    const double perLine = std::max(1.0, std::floor(usable / std::max(1.0, metrics.averageCharWidth())));
    qint64 lines = 0;
    for (int characters : paragraphs)
        lines += std::max<qint64>(1, qint64(std::ceil(characters / perLine)));
    return int(std::ceil(double(lines) * (metrics.lineSpacing() + spacing)));
}

int TextView::estimatedHeight(int width) const
{
    return estimateHeight(paragraphs_, QFontMetricsF(font_), spacing_, width - 2 * frameWidth()) + 2 * frameWidth();
}

bool TextView::estimated() const
{
    return piece_ || document()->characterCount() > longText;
}

int TextView::lineEstimate() const
{
    if (!lines_) {
        const double line = QFontMetricsF(font_).lineSpacing() + spacing_;
        lines_ = int(std::ceil(document()->blockCount() * line)) + 2 * frameWidth();
    }
    return *lines_;
}

int TextView::heightForWidth(int width) const
{
    if (const auto known = heights_.constFind(width); known != heights_.cend())
        return *known;
    if (written_ && width >= hintWidth && estimated()) {
        // Asked at the width of the size hint (the layouts' own total size hint
        // does): no panel is that wide, so the text is not laid out for it.
        const int height = lineEstimate();
        heights_.insert(width, height);
        return height;
    }
    if (!written_) {
        const int height = estimatedHeight(width);
        heights_.insert(width, height);
        return height;
    }
    const qreal wanted = std::max(1, width - 2 * frameWidth());
    QTextDocument* doc = document();
    // At the width the text is shown at, the shown layout answers (after a growth
    // only the new lines are laid out). Other widths are measured in a document of
    // their own, so that a question never lays out the one shown twice over.
    if (doc->textWidth() != wanted) {
        if (natural_ && width >= *natural_) {
            // Nothing wraps: the height unwrapped.
            const int height = heights_.value(*natural_);
            heights_.insert(width, height);
            return height;
        }
        doc = &auxiliary(measured_);
        if (doc->textWidth() != wanted)
            doc->setTextWidth(wanted);
    }
    const int height = int(std::ceil(doc->size().height())) + 2 * frameWidth();
    heights_.insert(width, height);
    return height;
}

QTextDocument& TextView::auxiliary(std::unique_ptr<QTextDocument>& slot) const
{
    if (!slot) {
        slot = std::make_unique<QTextDocument>();
        slot->setDocumentMargin(document()->documentMargin());
        slot->setDefaultTextOption(document()->defaultTextOption());
        slot->setTextWidth(-1);
        fill(*slot, styled_, font_, colour_, spacing_);
    }
    return *slot;
}

int TextView::naturalWidth() const
{
    if (!natural_) {
        // The text unwrapped is laid out in a document of its own, so that neither
        // it nor the one shown is laid out whole again when the text grows.
        QTextDocument& unwrapped = auxiliary(unwrapped_);
        natural_ = int(std::ceil(unwrapped.idealWidth())) + 1 + 2 * frameWidth();
        // Nothing wraps at that width: the height there is the unwrapped height.
        heights_.insert(*natural_, int(std::ceil(unwrapped.size().height())) + 2 * frameWidth());
    }
    return *natural_;
}

QSize TextView::sizeHint() const
{
    if (!written_)
        return { hintWidth, heightForWidth(hintWidth) };
    if (estimated()) {
        // Wider than any panel, and at least one line per paragraph: laying a long
        // answer out unwrapped and again at that width to say so would cost more
        // than everything else the feed does.
        return { hintWidth, lineEstimate() };
    }
    const int natural = naturalWidth();
    return { natural, heightForWidth(natural) };
}

QSize TextView::minimumSizeHint() const
{
    // The height at the natural width, the least the text ever needs: layouts ask
    // heightForWidth for the height at the width they give, and a minimum taken at
    // the narrowest width would hold every column open at that height.
    const QSize natural = sizeHint();
    return { std::min(natural.width(), 40), natural.height() };
}

void TextView::paintEvent(QPaintEvent* event)
{

    if (!written_) {
        // Not placed by the layout yet (a piece just added stands where it was
        // made, a line high): nothing to show, and not yet in view.
        if (height() < heightForWidth(width()) / 2)
            return;
        // In view for the first time: now the text is laid out, and the layout
        // takes its real height.
        written_ = true;
        paragraphs_.clear();
        rebuild();
    }
    QTextBrowser::paintEvent(event);
}

void TextView::resizeEvent(QResizeEvent* event)
{
    QTextBrowser::resizeEvent(event);
    if (event->size().width() != event->oldSize().width())
        updateGeometry();
}

void TextView::wheelEvent(QWheelEvent* event)
{
    event->ignore();
}
