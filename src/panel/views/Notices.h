#pragma once

#include <QWidget>

class Model;
class QAbstractButton;

// The tab "Hinweise": where and for how long toast cards appear, a test toast, and
// which groups of notices show. Every control writes its settings key at once;
// the toasts read them each time they are raised or stacked.
class Notices : public QWidget {
    Q_OBJECT
public:
    explicit Notices(Model& model, QWidget* parent = nullptr);

    // The corner button of "tl", "tr", "bl" or "br".
    QAbstractButton* cornerButton(const QString& key) const;

private:
    void showCorner();

    Model& m_;
    QList<QAbstractButton*> corners_;
};
