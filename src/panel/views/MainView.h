#pragma once

#include <QWidget>

class Model;
class QLineEdit;

// The panel's root view. For now only its search field: typing writes the model's
// query, and the field registers itself with the application for the focus.
class MainView : public QWidget {
    Q_OBJECT
public:
    explicit MainView(Model& model, QWidget* parent = nullptr);

    QLineEdit* searchField() const { return field_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Model& model_;
    QLineEdit* field_ = nullptr;
};
