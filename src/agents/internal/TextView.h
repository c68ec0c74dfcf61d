#pragma once

#include "agents/internal/InlineMarkdown.h"
#include "panel/views/Theme.h"

#include <QFont>
#include <QFontMetricsF>
#include <QTextBrowser>
#include <QTextDocument>

#include <QHash>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

class Model;

// Puts `text` on the general pasteboard as plain text (after clearing it) and says
// "Kopiert" on the panel's notice line: every copy action of the agent views.
void copyForAgentViews(Model& model, const QString& text);

// Selectable text of the agent views: plain text (never read as markup) or the
// runs of an answer's inline Markdown, in one font with extra line spacing, as
// tall as its text needs at the width it is given. Links are followed only when
// InlineMarkdown::clickable allows them, through `onLink`.
class TextView : public QTextBrowser {
    Q_OBJECT
public:
    explicit TextView(QWidget* parent = nullptr);

    void setPlain(const QString& text);
    void setStyled(const StyledText& styled);
    void setTextFont(const QFont& font);
    void setColour(const Ink& colour);
    // Extra points between lines.
    void setLineSpacing(double points);

    // Until it is first painted, a deferred view keeps its text without writing it
    // into the document and estimates its height from its paragraphs, so that a
    // long answer is laid out only where it comes into view. Set before the text.
    void setDeferred(bool deferred);
    // Whether the document holds the text (always, unless deferred and not yet painted).
    bool written() const { return written_; }
    // The characters of each paragraph of `styled` (its lines).
    static QList<int> paragraphsOf(const StyledText& styled);
    // The height a text of these paragraphs is guessed to take at `width` in this
    // font and spacing, without laying it out: each paragraph as many lines as its
    // characters fill at the font's average width.
    static int estimateHeight(const QList<int>& paragraphs, const QFontMetricsF& metrics, double spacing, int width);

    QString text() const { return written_ ? toPlainText() : InlineMarkdown::text(styled_); }
    // What a click on a clickable link does; none: nothing.
    std::function<void(const QUrl&)> onLink;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The feed scrolls, not the text: a wheel turn over an answer moves the feed.
    void wheelEvent(QWheelEvent* event) override;

private:
    void rebuild();
    // Writes only what changes at the end of the runs shown (what `styled` adds, or
    // what it no longer has); false when it changes them from their start.
    bool extend(const StyledText& styled);
    // A long text or a piece of one: its size hint is estimated, never laid out.
    bool estimated() const;
    int lineEstimate() const;
    void refit();
    int naturalWidth() const;
    // A document of `slot` that holds the text as shown, made when missing.
    QTextDocument& auxiliary(std::unique_ptr<QTextDocument>& slot) const;
    int estimatedHeight(int width) const;

    StyledText styled_;
    // What the layout asked for since the text last changed: the height at each
    // width, and the width the text takes unwrapped. A long answer is laid out
    // once per width, not once per question.
    mutable QHash<int, int> heights_;
    mutable std::optional<int> natural_;
    mutable std::optional<int> lines_; // the height of one line per paragraph
    // The text again, laid out unwrapped (while short) and at the width last asked
    // for other than the one shown.
    mutable std::unique_ptr<QTextDocument> unwrapped_;
    mutable std::unique_ptr<QTextDocument> measured_;
    QFont font_;
    Ink colour_ = Ink::primary();
    double spacing_ = 0;
    bool written_ = true;
    bool piece_ = false; // a piece of a long text: never asked for its unwrapped width
    QList<int> paragraphs_; // the characters of each paragraph of an unwritten text
};
