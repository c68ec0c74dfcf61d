#pragma once

#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class Model;
class ProminentButton;

// The Slack token entry: a masked field, "Einfügen", "Speichern" and one feedback
// line. It checks a new token with Slack, stores it in the keychain through the
// session and says in German what happened last; a stored token leaves the field
// at once. While it is in a window it is the one the panel's Command-V pastes
// into (current()).
class SlackControls : public QWidget {
    Q_OBJECT
public:
    explicit SlackControls(Model& model, QWidget* parent = nullptr);

    // The masked token field.
    QPointer<QLineEdit> field;
    QPointer<ProminentButton> pasteButton;
    QPointer<ProminentButton> saveButton;
    QPointer<QLabel> feedback;
    // A check or a keychain write is under way.
    bool checking = false;

    // The field's text without white space at either end.
    QString token() const;
    // Validates and stores the token in the field (the "Speichern" button, Return).
    void save();
    // Fills the field from the clipboard.
    virtual void pasteToken();
    // Updates "Speichern" and the feedback from the field's text.
    void refresh();

    // The token view of the panel's page, if one exists.
    static SlackControls* current();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void say(const QString& text, const QColor& colour);
    void idle();
    void saveFailed(const QString& description);

    QPointer<Model> model_;
};

// The feedback colours of the token entry.
namespace SlackColours {
QColor orange();
QColor green();
} // namespace SlackColours
