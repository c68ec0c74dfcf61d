#pragma once

class Model;
class QWidget;

// The settings of the Quarn questions shown in the dock ("mute" and
// "quarnReplyExternal", agents/AgentPrefs.h), on the notices tab and the "quarn"
// plug-in's page.
namespace QuarnNoticeSettings {
// The view of the two settings (QuarnNoticeView).
QWidget* make(Model& model, QWidget* parent);

// The switch "Quarn · Rückfragen im Dock": on while "mute" is off.
bool questionsShown();
// Stores the inverse of the switch in "mute", reads it back and brings the dock in
// line at once: off drops the pending questions (laying the dock out again when
// there were any), on raises questions for the sessions that wait already,
// without waiting for their next change.
void setQuestionsShown(bool shown, Model& model);
// The choice "Direkt antworten": "Quarn" (true) or "Delvane" (false); it counts
// from the next answer on.
bool answersInQuarn();
void setAnswersInQuarn(bool inQuarn);
} // namespace QuarnNoticeSettings
