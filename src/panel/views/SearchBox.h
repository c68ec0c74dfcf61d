#pragma once

#include <QLineEdit>
#include <QObject>
#include <QTextLayout>

#include <memory>
#include <optional>

class Model;

// The panel's one text input. Everything typed into the panel goes through it
// into Model::query; the model's query comes back into it at every redraw.
class SearchBox : public QLineEdit {
    Q_OBJECT
public:
    // The text delegate shared by the panel's field, the dock's search field and
    // the pinned bar's field: after every edit it writes the field's text into the
    // model's query (which resets the selection, mirrors the query into the dock
    // and starts the search).
    class Handler : public QObject {
    public:
        explicit Handler(Model& model, QObject* parent = nullptr)
            : QObject(parent)
            , model(model)
        {
        }
        // Called after every edit of a field whose delegate this is; `sender` that
        // is not a text field is ignored.
        void controlTextDidChange(QObject* sender);
        // Makes this the delegate of `field`: its user edits reach the model.
        void attach(QLineEdit* field);

        Model& model;
    };

    static QString placeholder(const QString& route);

    explicit SearchBox(Model& model, QWidget* parent = nullptr);

    // The redraw step: copy the model's query in when it differs, and the hint.
    void updateFromModel();

    // The hint the empty field shows (placeholder() of the route). The field draws
    // it itself: QLineEdit's placeholder would be cut and shaped anew at every paint
    // of the empty field, and the panel's page switches paint it each time.
    QString hint() const { return hint_; }

    Handler& handler() { return handler_; }

    // The text as the field shows it: while it is not being edited, a query longer
    // than the field is cut at its end.
    QString shownText() const;

    // The field takes what the bar leaves: it never pushes the trail or the buttons.
    QSize sizeHint() const override { return QSize(40, 24); }
    QSize minimumSizeHint() const override { return QSize(40, 24); }

protected:
    void paintEvent(QPaintEvent* event) override;
    // Tab and Shift-Tab stay in the field: everything typed after them belongs to
    // the query, and no other control of the panel takes typing. A field that is
    // hidden (the pages without a search) lets the focus go: its keys would land
    // in a query nobody sees, and Tab would never reach the page's controls.
    bool focusNextPrevChild(bool next) override;
    // A composition under way hides the hint, as it hides QLineEdit's placeholder.
    void inputMethodEvent(QInputMethodEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QRectF textArea() const;

    Model& model_;
    Handler handler_;
    struct ShapedHint {
        QString text;
        int width;
        int line; // the height of the line it is centred in
        std::unique_ptr<QTextLayout> layout;
    };
    QString hint_;
    std::optional<ShapedHint> hintShaped_; // the hint as last drawn
    bool composing_ = false;
};
