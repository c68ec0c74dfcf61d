#pragma once

#include "agents/AgentPrefs.h"
#include "base/Setting.h"

#include <functional>

class Model;
class QWidget;

// What the agent terminal's notice settings view is handed.
struct QuarnNoticeFields {
    Setting<bool> mute = AgentPrefs::mute;
    Setting<bool> external = AgentPrefs::quarnReplyExternal;
};

// The settings of the Quarn questions shown in the dock, on the notices tab and
// the "quarn" plug-in's page.
namespace QuarnNoticeSettings {
using View = std::function<QWidget*(const QuarnNoticeFields& fields, QWidget* parent)>;
// Another view in place of the QuarnNoticeView (tests); an empty one restores it.
void provide(View view);
QWidget* make(Model& model, QWidget* parent);

// The switch "Quarn · Rückfragen im Dock": on while "mute" is off.
bool questionsShown(const QuarnNoticeFields& fields);
// Stores the inverse of the switch in "mute", reads it back and brings the dock in
// line at once: off drops the pending questions (laying the dock out again when
// there were any), on raises questions for the sessions that wait already,
// without waiting for their next change.
void setQuestionsShown(const QuarnNoticeFields& fields, bool shown, Model& model);
// The choice "Direkt antworten": "Quarn" (true) or "Delvane" (false); it counts
// from the next answer on.
bool answersInQuarn(const QuarnNoticeFields& fields);
void setAnswersInQuarn(const QuarnNoticeFields& fields, bool inQuarn);
} // namespace QuarnNoticeSettings
