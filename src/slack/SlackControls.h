#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

// The Slack token entry view. While it is in a window it is the one the panel's
// Command-V pastes into (current()).
class SlackControls : public QWidget {
    Q_OBJECT
public:
    explicit SlackControls(QWidget* parent = nullptr);

    // The secure token field.
    QPointer<QLineEdit> field;
    // Pastes the clipboard's text into the token field.
    virtual void pasteToken();

    // The token view of the panel's page, if one exists.
    static SlackControls* current();
};
