#include "agents/internal/TextView.h"

#include "panel/Model.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>

#include <cmath>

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

void TextView::setStyled(const StyledText& styled)
{
    if (styled == styled_ && !document()->isEmpty())
        return;
    styled_ = styled;
    rebuild();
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
    updateGeometry();
}

int TextView::heightForWidth(int width) const
{
    QTextDocument* doc = document();
    const qreal old = doc->textWidth();
    doc->setTextWidth(std::max(1, width - 2 * frameWidth()));
    const int height = int(std::ceil(doc->size().height())) + 2 * frameWidth();
    doc->setTextWidth(old);
    return height;
}

QSize TextView::sizeHint() const
{
    QTextDocument* doc = document();
    const qreal old = doc->textWidth();
    doc->setTextWidth(-1);
    const int natural = int(std::ceil(doc->idealWidth())) + 1 + 2 * frameWidth();
    doc->setTextWidth(old);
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
