#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QMargins>
#include <QWidget>

#include "panel/views/Theme.h"

// Small building blocks of the panel's views. Every button is "plain": it draws
// only its label (text and/or symbol, optionally on a filled shape), no bezel.

// Text from outside the program (a manifest, a file, another program) on a control
// of Qt's own drawing: as the title of a QAbstractButton or a QAction its "&" stand
// for themselves instead of marking a mnemonic.
QString withoutMnemonics(const QString& text);
// The same as a tooltip, which Qt shows as rich text when it looks like markup.
QString plainToolTip(const QString& text);

// The fill shape behind a label.
struct Fill {
    enum class Shape { None, Rounded, Capsule };
    Shape shape = Shape::None;
    double radius = 0;
    Ink colour;

    static Fill none() { return {}; }
    static Fill rounded(double radius, Ink colour) { return { Shape::Rounded, radius, std::move(colour) }; }
    static Fill capsule(Ink colour) { return { Shape::Capsule, 0, std::move(colour) }; }
};

class PlainButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PlainButton(QWidget* parent = nullptr);

    // The label: an optional symbol before an optional text. The text is drawn as it
    // is: an "&" in it is no mnemonic.
    void setLabel(const QString& text, const QString& symbol = {});
    void setText(const QString& text);
    QString symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    void setFont(const QFont& font);
    void setSymbolSize(double size);
    void setColours(const Ink& text, const Ink& symbol = {});
    void setPadding(const QMargins& padding);
    void setFill(const Fill& fill);
    // A fixed label frame (the content is centred in it); a null size lets the
    // label take its ideal size.
    void setFrame(const QSize& size);
    // The most the label may be wide; longer texts are cut with `mode`.
    void setMaximumLabelWidth(int width, Qt::TextElideMode mode = Qt::ElideMiddle);
    // Leading (stretch to the width, content left) or centred.
    void setLeading(bool leading);
    void setSpacing(double spacing)
    {
        spacing_ = spacing;
        updateGeometry();
        update();
    }

    // The text as drawn (after cutting to the width limit).
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    double labelWidth() const;

    QString symbol_;
    QFont font_;
    QString fontKey_; // the font's name among the shaped texts, made once
    double symbolSize_ = 0; // 0: the font's size
    Ink textColour_, symbolColour_;
    QMargins padding_;
    Fill fill_;
    QSize frame_;
    int maxLabel_ = 0;
    Qt::TextElideMode elide_ = Qt::ElideNone;
    bool leading_ = false;
    double spacing_ = 6;
    bool ring_ = false;
};

// A plate behind other views: the shape of `fill` (a rounded rectangle or a
// capsule) filled with its colour, none for no colour, and an optional outline
// that lies inside the plate's edge. The colours are looked up when it draws.
class Plate : public QWidget {
    Q_OBJECT
public:
    explicit Plate(const Fill& fill, QWidget* parent = nullptr);
    void setOutline(const Ink& colour, double width = 1);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Fill fill_;
    Ink outline_;
    double outlineWidth_ = 1;
};

// A symbol that is not a button.
class SymbolView : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString symbol READ symbol WRITE setSymbol)
public:
    SymbolView(const QString& symbol, double size, const Ink& colour, QWidget* parent = nullptr);
    QString symbol() const { return symbol_; }
    void setSymbol(const QString& symbol);
    void setColour(const Ink& colour);
    void setFrame(const QSize& size);
    void setFill(const Fill& fill);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString symbol_;
    double size_;
    Ink colour_;
    QSize frame_;
    Fill fill_;
};

// The bordered prominent button: white text on the tint colour (the system blue),
// dimmed while disabled.
class ProminentButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ProminentButton(const QString& text = {}, QWidget* parent = nullptr);
    // The title, drawn as it is: an "&" in it is no mnemonic.
    void setText(const QString& text);
    void setBordered(bool plainBordered); // true: the bordered (not prominent) style
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool bordered_ = false;
    bool ring_ = false;
};

// A flexible spacer widget.
QWidget* makeSpacer(QWidget* parent = nullptr);

// Paints `fill` into `rect`.
class QPainter;
void paintFill(QPainter& painter, const QRectF& rect, const Fill& fill);

// One line of plain text in a font and colour, cut with `elide` when it has less
// room than it needs.
class LineLabel : public QWidget {
    Q_OBJECT
public:
    LineLabel(const QString& text, const QFont& font, const Ink& colour, QWidget* parent = nullptr);
    QString text() const { return text_; }
    void setText(const QString& text);
    void setColour(const Ink& colour);
    void setFont(const QFont& font);
    void setElide(Qt::TextElideMode mode)
    {
        elide_ = mode;
        update();
    }
    void setAlignment(Qt::Alignment alignment)
    {
        alignment_ = alignment;
        update();
    }
    // The text as drawn at the current width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    QFont font_;
    QString fontKey_; // the font's name among the shaped texts, made once
    Ink colour_;
    Qt::TextElideMode elide_ = Qt::ElideRight;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignVCenter;
    // The size the text asks for, measured once per text and font (a layout asks
    // for it on every pass), for the two texts last shown: a label that changes
    // back and forth between two texts measures neither again.
    struct Measured {
        QString text;
        QSize size;
    };
    mutable Measured measured_[2];
    mutable int olderHint_ = 0; // the one of the two to give up next
};

// Plain text on at most `lines` lines, wrapped at words; what does not fit is cut
// with `elide` on the last line: an ellipsis at its end, or in the middle of the
// text (of a single line; on several lines the last one starts with the ellipsis
// and ends with the text's end). text() keeps the whole text, the tooltip shows
// it when it was cut.
class LinesLabel : public QLabel {
    Q_OBJECT
public:
    LinesLabel(const QString& text, int lines, Qt::TextElideMode elide = Qt::ElideRight, QWidget* parent = nullptr);
    void setText(const QString& text);
    int maximumLines() const { return lines_; }

    // The lines as drawn at `width` (the current width without an argument).
    QStringList shownLines(int width = -1) const;
    bool cut() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QStringList layoutLines(int width, bool* cut) const;
    QStringList layOut(int room, bool* cut) const;
    // The text's width on one line, measured once.
    int advance() const;
    void updateTip();
    // Forgets the lines laid out and the measured width (another text or font).
    void forget();

    int lines_;
    Qt::TextElideMode elide_;
    // The lines at the three widths last asked for: a layout pass, the tip and the
    // paint ask for them again and again, at the label's width, at the width it
    // would like and at the least width; a bar whose neighbours take turns between
    // two widths asks for two widths of its own.
    struct Laid {
        int width = -1;
        QStringList lines;
        bool cut = false;
        quint64 used = 0;
    };
    mutable Laid laid_[3];
    mutable quint64 uses_ = 0;
    mutable int advance_ = -1; // the text's width on one line
    mutable QString fontKey_; // the font's name among the shaped texts
};
