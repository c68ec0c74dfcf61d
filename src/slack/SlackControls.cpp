#include "slack/SlackControls.h"

#include "base/Probe.h"

void SlackControls::pasteToken() { probe::note(QStringLiteral("SlackControls.pasteToken")); }
