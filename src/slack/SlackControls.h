#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

// The Slack token entry view. While it is in a window it registers itself with the
// application (App.slackControls).
class SlackControls : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The secure token field.
    QPointer<QLineEdit> field;
    // Pastes the clipboard's text into the token field.
    virtual void pasteToken();
};
