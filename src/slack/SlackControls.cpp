#include "slack/SlackControls.h"

namespace {
QPointer<SlackControls>& shown()
{
    static QPointer<SlackControls> controls;
    return controls;
}
} // namespace

SlackControls::SlackControls(QWidget* parent)
    : QWidget(parent)
{
    shown() = this;
}

void SlackControls::pasteToken() { }

SlackControls* SlackControls::current()
{
    return shown();
}
