#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include "panel/Model.h"
#include "panel/views/BottomBar.h"
#include "panel/views/PanelPlate.h"
#include "panel/views/StartPage.h"
#include "panel/views/TopBar.h"

class ActionSheet;
class BottomBar;
class Breadcrumbs;
class InputPage;
class Model;
class QLineEdit;
class QVBoxLayout;
class ResultList;
class ResultPage;
class SearchBox;
class StartPage;
class TopBar;
struct Row;

// The root view of the launcher panel: the top bar, the section of the current
// page and the bottom bar on the rounded glass plate, the Command-K sheet over
// them while it is open, and a drop target for one file. It keeps no page logic:
// every piece follows the model's fields, every control calls the model.
class MainView : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 670;
    static constexpr int panelHeight = 565;
    static constexpr double cornerRadius = 28;

    explicit MainView(Model& model, QWidget* parent = nullptr);
    ~MainView() override;

    // What a drop of `urls` does on `route`, with the "files" plug-in on or off.
    enum class Drop { Refused, AttachToChat, OpenFileChat, FileTools };
    static Drop dropKind(const QList<QUrl>& urls, const QString& route, bool filesActive);
    // Handles a drop; answers whether it was accepted.
    bool drop(const QList<QUrl>& urls);

    // The one-line status of the bottom bar.
    QString footerStatus() const;
    // The input page's editor has the keyboard focus.
    bool typing() const;

    // Redraws from the model now (the view also does so on its own, once per turn
    // of the event loop after the model changed).
    void refresh();

    QLineEdit* searchField() const;
    SearchBox* searchBox() const { return search_; }
    TopBar* topBar() const { return top_; }
    Breadcrumbs* breadcrumbs() const { return crumbs_; }
    BottomBar* bottomBar() const { return bottom_; }
    StartPage* home() const { return home_; }
    ResultList* list() const { return list_; }
    InputPage* inputPage() const { return input_; }
    ResultPage* resultPage() const { return result_; }
    ActionSheet* actionSheet() const { return sheet_; }
    QWidget* sectionContent() const { return section_; }
    // The feature view shown in the section under `name`, if any.
    QWidget* embedded(const QString& name) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void scheduleRefresh();
    void refreshBeforePaint();
    // Follows the window the view is in, whose paints it precedes.
    void watchWindow();
    void refreshTop();
    void refreshSection();
    void refreshList();
    void refreshSheet();
    // Shows the feature view `name` built for `identity` in one of the section's
    // holders (another view or identity builds anew), or empties it for no name.
    QWidget* place(QWidget* holder, const QString& name, const QString& identity);

    Model& m_;
    // The model changed since the last refresh.
    bool stale_ = false;
    QPointer<QWidget> window_;
    PanelPlate plate_; // with its edge light
    PanelPlate bare_; // without: while the action sheet is open, the light lies over it; made then
    // What the bars and the start page show now.
    std::optional<TopBar::State> shownTop_;
    std::optional<BottomBar::State> shownBottom_;
    std::optional<StartPage::State> shownStart_;
    QVBoxLayout* sectionLayout_ = nullptr;
    TopBar* top_ = nullptr;
    Breadcrumbs* crumbs_ = nullptr;
    SearchBox* search_ = nullptr;
    QWidget* section_ = nullptr;
    BottomBar* bottom_ = nullptr;
    StartPage* home_ = nullptr;
    ResultList* list_ = nullptr;
    InputPage* input_ = nullptr;
    ResultPage* result_ = nullptr;
    QWidget* header_ = nullptr;
    QWidget* body_ = nullptr;
    ActionSheet* sheet_ = nullptr;
    QWidget* edge_ = nullptr;
    // The rows and actions as last drawn: a click runs what the user saw.
    QList<Row> shownRows_;
    QList<Row> shownActions_;
};
