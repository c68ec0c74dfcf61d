#pragma once

#include "panel/ViewNames.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QUuid>
#include <QWidget>

#include <optional>

class Model;

namespace tiling {
// The window overview, in the page section of the tiling page.
inline const QString overviewView = declareView("TilingOverview");
} // namespace tiling
class QAbstractButton;
class QGridLayout;
class QLabel;
class QScrollArea;
class TilingSession;

// The window overview: the managed windows as a grid of cards with thumbnails,
// one card per window row of the tiling page. From it the user switches
// workspaces, fetches, frees and closes windows, and drags a card onto another
// window (grouping) or onto a workspace number (moving).
//
// Main thread. Its columns and thumbnails live as long as the view: the panel keeps
// it while the page shows and makes a new one when the page comes back.
class TilingOverview : public QWidget {
    Q_OBJECT
public:
    TilingOverview(Model& m, TilingSession& session, QWidget* parent = nullptr);
    ~TilingOverview() override;

    static constexpr int minimumColumns = 2;
    static constexpr int maximumColumns = 5;
    static constexpr int maximumThumbnails = 24;

    // The pixel size a window of `points` is captured at: fitted into 400 × 240,
    // small windows enlarged, each side even and at least 2.
    static QSize thumbnailSize(const QSizeF& points);
    // The thumbnail area's height for a number of grid columns.
    static int thumbnailHeight(int columns) { return 255 / columns; }

    int columns() const { return columns_; }
    void setColumns(int columns);
    const QHash<qint64, QImage>& images() const { return images_; }
    // The cards shown, in row order; each names its row index and window.
    struct CardInfo {
        int row;
        qint64 window;
        QWidget* widget;
    };
    QList<CardInfo> cards() const { return cards_; }
    QList<QWidget*> spaceButtons() const { return spaces_; }
    QAbstractButton* zoomOut() const { return zoomOut_; }
    QAbstractButton* zoomIn() const { return zoomIn_; }
    QAbstractButton* commands() const { return commands_; }
    QLabel* emptyText() const { return empty_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // Whether the thumbnail run has ended (all taken, or stopped at a check).
    bool loadingDone() const { return loadingDone_; }

    // What the card and workspace drops hand on; the tests' and the views' way in.
    bool dropOnWindow(const QString& text, qint64 window);
    bool dropOnSpace(const QString& text, int space);
    // The hover marks of a drag.
    std::optional<qint64> hovered() const { return hovered_; }
    std::optional<int> hoveredSpace() const { return hoveredSpace_; }
    void setHovered(std::optional<qint64> window);
    void setHoveredSpace(std::optional<int> space);

    // The card's menu: "Hierher holen", "Frei bewegen", "Fenster schließen".
    void fetch(qint64 window);
    void release(qint64 window);
    void close(qint64 window);
    // The card's menu at a global point.
    void showMenu(qint64 window, const QPoint& at);
    // While a card is dragged the cards stay as they are; the rebuild follows.
    void holdCards(bool hold);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();
    void refreshMarks();
    // The smallest scroll that shows the selected row's card.
    void scrollToSelection();
    void loadImages();
    void captureNext(QList<std::pair<qint64, QSize>> queue, QUuid epoch, int count);
    void stopLoading() { loadingDone_ = true; }

    Model& m_;
    TilingSession& session_;
    int columns_ = 3;
    QHash<qint64, QImage> images_;
    std::optional<qint64> hovered_;
    std::optional<int> hoveredSpace_;
    double pinch_ = 1;
    bool loading_ = false;
    bool loadingDone_ = false;
    int shownSelection_ = -1;
    bool held_ = false;
    bool rebuildHeld_ = false;

    QList<QWidget*> spaces_;
    QAbstractButton* zoomOut_ = nullptr;
    QAbstractButton* zoomIn_ = nullptr;
    QAbstractButton* commands_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* grid_ = nullptr;
    QGridLayout* gridLayout_ = nullptr;
    QLabel* empty_ = nullptr;
    QList<CardInfo> cards_;
    QStringList shape_; // what the cards were made from
};
