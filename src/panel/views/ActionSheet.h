#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

class PlainButton;
class QVBoxLayout;

// The Command-K card of actions for the selected row, laid over the whole panel:
// a dim layer that closes it, and the card at the bottom right.
class ActionSheet : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        QString icon;
        QString title;
        bool operator==(const Entry&) const = default;
    };

    explicit ActionSheet(QWidget* parent = nullptr);

    // The entries in list order and the highlighted index (none highlighted when
    // it is outside the list).
    void apply(const QList<Entry>& entries, int highlighted);

    // A click beside the card: close without running anything.
    std::function<void()> onDismiss;
    // A click on entry i: close, then run it.
    std::function<void(int)> onRun;

    QWidget* card() const { return card_; }
    QList<PlainButton*> buttons() const { return buttons_; }
    int highlighted() const { return highlighted_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void place();

    QWidget* card_ = nullptr;
    QVBoxLayout* list_ = nullptr;
    QList<PlainButton*> buttons_;
    QList<Entry> entries_;
    int highlighted_ = -1;
    bool pressedOutside_ = false;
};
