#include "slack/SlackControls.h"

#include "panel/Probe.h"

void SlackControls::pasteToken() { probe::note(QStringLiteral("SlackControls.pasteToken")); }
