#pragma once

#include "agents/AgentPrefs.h"
#include "base/Setting.h"

#include <functional>

class QWidget;

// What the agent terminal's notice settings view is handed.
struct QuarnNoticeFields {
    Setting<bool> mute = AgentPrefs::mute;
    Setting<bool> external = AgentPrefs::quarnReplyExternal;
};

// The settings of the Quarn questions shown in the dock, on the notices tab and
// the "quarn" plug-in's page. Until the view exists nobody provides one and its
// places stay empty.
namespace QuarnNoticeSettings {
using View = std::function<QWidget*(const QuarnNoticeFields& fields, QWidget* parent)>;
void provide(View view);
QWidget* make(QWidget* parent);
} // namespace QuarnNoticeSettings
