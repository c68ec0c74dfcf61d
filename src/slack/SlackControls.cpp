#include "slack/SlackControls.h"

#include "base/Probe.h"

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

void SlackControls::pasteToken()
{
    probe::note(QStringLiteral("SlackControls.pasteToken"));
}

SlackControls* SlackControls::current()
{
    return shown();
}
