#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class Model;
class PinController;
class PlainButton;
class QHBoxLayout;

// The pinned bar's text field. A press into it first opens the launcher above
// the bar, then places the caret as any field would.
class DockField : public QLineEdit {
    Q_OBJECT
public:
    explicit DockField(PinController* pin, QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPointer<PinController> pin_;
};

// The bar's input: a DockField that edits the launcher's query through the
// launcher's own text delegate, so typing into the bar searches exactly like
// typing into the launcher.
class DockInput : public QWidget {
    Q_OBJECT
public:
    DockInput(Model& model, PinController* pin, QWidget* parent = nullptr);

    DockField* field() const { return field_; }
    // The redraw step: the query (on a plain page), the placeholder and the font.
    void updateFromModel();

    // The placeholder of a page: "Filtern …" on a plain page with a route,
    // otherwise "Suchen oder /Befehl".
    static QString placeholder(bool normal, const QString& route);
    // The field's font size in points at a bar width.
    static double fontSize(double barWidth) { return barWidth < 230 ? 13 : 16; }

private:
    Model& model_;
    DockField* field_ = nullptr;
};

// The content of the pinned bar's panel: a search button, the input, a clear
// button while there is a query on a plain page, and the button that unpins the
// bar, on a rounded glass plate. Its sizes follow the model's `barWidth`.
class DockBar : public QWidget {
    Q_OBJECT
public:
    DockBar(Model& model, PinController* pin, QWidget* parent = nullptr);

    DockInput* input() const { return input_; }
    PlainButton* searchButton() const { return search_; }
    PlainButton* clearButton() const { return clear_; }
    PlainButton* unpinButton() const { return unpin_; }

    // The spacing between the bar's items and its horizontal padding at a bar width.
    static int spacing(double barWidth) { return barWidth < 220 ? 5 : 10; }
    static int padding(double barWidth) { return barWidth < 220 ? 7 : 15; }

    void updateFromModel();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Model& model_;
    QPointer<PinController> pin_;
    QHBoxLayout* row_ = nullptr;
    DockInput* input_ = nullptr;
    PlainButton* search_ = nullptr;
    PlainButton* clear_ = nullptr;
    PlainButton* unpin_ = nullptr;
};
