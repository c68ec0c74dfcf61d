#pragma once

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QString>

#include <functional>
#include <optional>

class Badge;
class LineLabel;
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
};

// The centred message of a page without rows, with its buttons.
struct EmptyState {
    bool loading = false;
    QString message;
    // Buttons below the message: "Erneut versuchen" (prominent), then the
    // accent-coloured ones, each on its own line.
    QStringList buttons;

    // The message by the first rule that applies.
    static QString messageFor(bool loading, const QString& route, const QString& notice, const QString& error, bool scanning);
    static QStringList buttonsFor(const QString& route, const QString& error);
};

class RowView;

// The scrolling list of the current page's rows. Only the rows near the visible
// area exist as views; they are made as the list scrolls.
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
    void apply(QList<RowLook> rows, int selected, bool compact, bool quotaBars, const QString& identity, const EmptyState& empty);

    std::function<void(int index)> onActivate;          // select, then run
    std::function<void(const QString& path)> onReveal;   // "Im Finder zeigen"
    std::function<void(const QString& button)> onEmptyButton;
    std::function<bool()> canDrag;                        // the own dock is on
    // The icon of a file or application.
    std::function<QPixmap(const QString& path, int size)> fileIcon;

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

private:
    void layoutRows();
    void updateRange();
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
    void setRow(const RowLook& row, int index, bool selected, bool compact, bool quotaBar);

    int index() const { return index_; }
    bool selected() const { return selected_; }
    LineLabel* title() const { return title_; }
    LineLabel* sub() const { return sub_; }
    Badge* tag() const { return tag_; }
    QWidget* icon() const;
    QWidget* indent() const { return indent_; }
    QWidget* quotaBar() const { return quota_; }
    QWidget* statusDot() const { return dot_; }
    QWidget* returnMark() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    ResultList* list_;
    RowLook row_;
    int index_ = -1;
    bool selected_ = false;
    bool pressed_ = false;
    QPoint pressAt_;
    QWidget* indentGap_ = nullptr;
    QWidget* indent_ = nullptr;
    SymbolView* symbol_ = nullptr;
    QLabel* picture_ = nullptr;
    LineLabel* title_ = nullptr;
    LineLabel* sub_ = nullptr;
    QWidget* quota_ = nullptr;
    QWidget* dot_ = nullptr;
    Badge* tag_ = nullptr;
    SymbolView* returnMark_ = nullptr;
};
