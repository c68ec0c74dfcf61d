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
        paragraphs_.clear();
        int run = 0;
        for (const InlineSpan& span : styled_)
            for (QChar c : span.text) {
                if (c == QLatin1Char('\n')) {
                    paragraphs_.append(run);
                    run = 0;
                } else {
                    ++run;
                }
            }
        paragraphs_.append(run);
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
    if (kept == 0 || document()->isEmpty() || styled.size() < kept)
        return false;
    for (qsizetype i = 0; i + 1 < kept; ++i)
        if (!(styled[i] == styled_[i]))
            return false;
    // The last run shown may have grown, in the same style.
    InlineSpan grown = styled[kept - 1];
    InlineSpan shown = styled_[kept - 1];
    if (!grown.text.startsWith(shown.text))
        return false;
    shown.text = grown.text;
    if (!(shown == grown))
        return false;
    StyledText added;
    if (grown.text.size() > styled_[kept - 1].text.size()) {
        grown.text = grown.text.mid(styled_[kept - 1].text.size());
        added.append(grown);
    }
    for (qsizetype i = kept; i < styled.size(); ++i)
        added.append(styled[i]);
    if (added.isEmpty())
        return true;
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat base;
    base.setFont(font_);
    base.setForeground(colour_.colour());
    InlineMarkdown::write(cursor, added, base);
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
    QTextDocument* doc = document();
    doc->clear();
    doc->setDefaultFont(font_);
    QTextCursor cursor(doc);
    QTextBlockFormat block;
    block.setLineHeight(spacing_, QTextBlockFormat::LineDistanceHeight);
    cursor.setBlockFormat(block);
    QTextCharFormat base;
    base.setFont(font_);
    base.setForeground(colour_.colour());
    InlineMarkdown::write(cursor, styled_, base);
    refit();
}

void TextView::refit()
{
    heights_.clear();
    natural_.reset();
    updateGeometry();
}

int TextView::estimatedHeight(int width) const
{
    const QFontMetricsF metrics(font_);
    const double usable = std::max(1, width - 2 * frameWidth());
    const double perLine = std::max(1.0, std::floor(usable / std::max(1.0, metrics.averageCharWidth())));
    qint64 lines = 0;
    for (int characters : paragraphs_)
        lines += std::max<qint64>(1, qint64(std::ceil(characters / perLine)));
    return int(std::ceil(double(lines) * (metrics.lineSpacing() + spacing_))) + 2 * frameWidth();
}

int TextView::heightForWidth(int width) const
{
    if (const auto known = heights_.constFind(width); known != heights_.cend())
        return *known;
    if (!written_) {
        const int height = estimatedHeight(width);
        heights_.insert(width, height);
        return height;
    }
    QTextDocument* doc = document();
    const qreal old = doc->textWidth();
    const qreal wanted = std::max(1, width - 2 * frameWidth());
    // At the width the text is laid out at already, nothing is laid out again
    // (after a growth only the new lines are).
    if (old != wanted)
        doc->setTextWidth(wanted);
    const int height = int(std::ceil(doc->size().height())) + 2 * frameWidth();
    if (old != wanted)
        doc->setTextWidth(old);
    heights_.insert(width, height);
    return height;
}

int TextView::naturalWidth() const
{
    if (!natural_) {
        QTextDocument* doc = document();
        const qreal old = doc->textWidth();
        doc->setTextWidth(-1);
        natural_ = int(std::ceil(doc->idealWidth())) + 1 + 2 * frameWidth();
        doc->setTextWidth(old);
    }
    return *natural_;
}

QSize TextView::sizeHint() const
{
    if (!written_)
        return { 4096, heightForWidth(4096) };
    QTextDocument* doc = document();
    if (piece_ || doc->characterCount() > longText) {
        // Wider than any panel, and at least one line per paragraph: laying a long
        // answer out unwrapped and again at that width to say so would cost more
        // than everything else the feed does.
        const int lines = doc->blockCount();
        const double line = QFontMetricsF(font_).lineSpacing() + spacing_;
        return { 4096, int(std::ceil(lines * line)) + 2 * frameWidth() };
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
