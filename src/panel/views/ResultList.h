#pragma once

#include <QAbstractScrollArea>
#include <QFont>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QStaticText>
#include <QString>

#include "panel/views/Theme.h"

#include <functional>
#include <optional>

class Badge;
class SymbolView;
class QLabel;
class QVBoxLayout;

// What the list draws of one row.
struct RowLook {
    QString icon;
    QString title;
    QString sub;
    QString tag;
    std::optional<QString> path;
    int level = 0;
    QString status;
    // The dock tool the row becomes (command rows of the start page), with its image.
    std::optional<QString> toolID;
    QPixmap toolImage;

    bool operator==(const RowLook& other) const;
};

// The centred message of a page without rows, with its buttons.
struct EmptyState {
    bool loading = false;
    QString message;
    // Buttons below the message: "Erneut versuchen" (prominent), then the
    // accent-coloured ones, each on its own line.
    QStringList buttons;

    // The message by the first rule that applies.
    static QString messageFor(
        bool loading, const QString& route, const QString& notice, const QString& error, bool scanning);
    static QStringList buttonsFor(const QString& route, const QString& error);
};

class FileIcons;
class QScrollBar;
class RowView;

// One line of text in a row, cut to its width as it is drawn. The text is shaped
// when it, the width or the font changes, not at every paint.
class RowText : public QWidget {
    Q_OBJECT
public:
    RowText(const QFont& font, const Ink& colour, Qt::TextElideMode elide, QWidget* parent);
    QString text() const { return text_; }
    void setText(const QString& text);
    void setColour(const Ink& colour);
    int lineHeight() const { return lineHeight_; }
    // The text as drawn at the current width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    QString text_;
    QFont font_;
    QString fontKey_; // the font's name in the shaped texts' cache, made once
    Ink colour_;
    Qt::TextElideMode elide_;
    int lineHeight_;
    mutable QStaticText shown_;
    mutable bool shaped_ = false;
};

// The scrolling list of the current page's rows. Only the rows near the visible
// area exist as views; they are made as the list scrolls. A row that shows the
// same thing as before keeps its view untouched (also when it moved to another
// place in the list), so only what changed is drawn again. Icons of files and
// applications are looked up off the main thread and drawn when they arrive.
class ResultList : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int spacing = 2;
    static constexpr int padTop = 6;
    static constexpr int padBottom = 6;
    static constexpr int padSide = 11;
    static int rowHeight(bool compact) { return compact ? 42 : 54; }

    // The quota value of a tag: its first blank-separated piece as a number.
    static std::optional<double> quota(const QString& tag);
    static QColor statusColour(const QString& status);

    explicit ResultList(QWidget* parent = nullptr);

    // `identity` is route + query: a new identity starts at the top.
    void apply(QList<RowLook> rows, int selected, bool compact, bool quotaBars, const QString& identity,
        const EmptyState& empty);

    std::function<void(int index)> onActivate; // select, then run
    std::function<void(const QString& path)> onReveal; // "Im Finder zeigen"
    std::function<void(const QString& button)> onEmptyButton;
    std::function<bool()> canDrag; // the own dock is on
    // The icons of files and applications (the workspace's, looked up off the main thread).
    FileIcons& icons() const { return *icons_; }

    int count() const { return rows_.size(); }
    int selected() const { return selected_; }
    bool compact() const { return compact_; }
    // The geometry of row i in the content (before scrolling).
    QRect rowRect(int index) const;
    // The rows that exist as views now, by index.
    QList<int> builtRows() const;
    RowView* rowView(int index) const;
    QWidget* emptyView() const { return empty_; }
    int scrollOffset() const;
    void scrollToRow(int index);

protected:
    void resizeEvent(QResizeEvent*) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void layoutRows();
    void iconArrived(const QString& path);
    void updateRange();
    void placeIndicator();
    int contentHeight() const;
    int emptyHeight() const;

    QList<RowLook> rows_;
    int selected_ = 0;
    bool compact_ = true;
    bool quotaBars_ = false;
    QString identity_;
    bool shown_ = false;
    QHash<int, RowView*> built_;
    QList<RowView*> spare_;
    FileIcons* icons_ = nullptr;
    QScrollBar* indicator_ = nullptr;
    QWidget* empty_ = nullptr;
    SymbolView* emptySymbol_ = nullptr;
    QLabel* emptyMessage_ = nullptr;
    QVBoxLayout* emptyButtons_ = nullptr;
    QStringList emptyButtonTitles_;
};

// One row of the list.
class RowView : public QWidget {
    Q_OBJECT
public:
    explicit RowView(ResultList* list);
    // Shows the row; only what differs from what it shows now changes (and is drawn).
    void setRow(const RowLook& row, int index, bool selected, bool compact, bool quotaBar);
    const RowLook& row() const { return row_; }
    // Shows exactly this row, in this form (selection and place aside).
    bool shows(const RowLook& row, bool compact, bool quotaBar) const;
    // The icon of the row's path has arrived.
    void iconArrived();

    int index() const { return index_; }
    bool selected() const { return selected_; }
    RowText* title() const { return title_; }
    RowText* sub() const { return sub_; }
    Badge* tag() const { return tag_; }
    QWidget* icon() const;
    QWidget* indent() const { return indent_; }
    QWidget* quotaBar() const { return quota_; }
    QWidget* statusDot() const { return dot_; }
    QWidget* returnMark() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void showContent(const RowLook& row, bool compact, bool quotaBar);
    void showSelection(bool selected);
    void showFileIcon();
    // Places the pieces from left to right, as a horizontal stack would.
    void arrange();

    ResultList* list_;
    RowLook row_;
    int index_ = -1;
    bool selected_ = false;
    bool filled_ = false; // shows a row at all
    bool filling_ = false; // showContent is under way: the pieces are placed after it
    bool compact_ = true;
    bool quotaBar_ = false;
    bool pressed_ = false;
    QPoint pressAt_;
    QWidget* indentGap_ = nullptr;
    QWidget* indent_ = nullptr;
    SymbolView* symbol_ = nullptr;
    QLabel* picture_ = nullptr;
    RowText* title_ = nullptr;
    RowText* sub_ = nullptr;
    QWidget* quota_ = nullptr;
    QWidget* dot_ = nullptr;
    Badge* tag_ = nullptr;
    QSize tagSize_;
    SymbolView* returnMark_ = nullptr;
};
