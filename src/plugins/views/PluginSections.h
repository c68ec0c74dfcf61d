#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class Model;
class ProminentButton;
class QWidget;
struct PluginInfo;

// The built-in sections at the top of a plug-in's settings page. Each feature
// provides the section of its plug-in (EmbeddedViews::provideSettings); a
// feature whose settings view is not built yet says so there (notBuilt).
namespace PluginSections {

// One titled group of the plug-in page's form: a caption above its controls.
// The title is the widget's "title" property; an empty title draws none.
QWidget* group(const QString& title, QWidget* parent);

// The section for the plug-in's id; nullptr for a plug-in without one.
QWidget* options(const PluginInfo& plugin, Model& m, QWidget* parent);

// Runs `update` now, after every change the model publishes and after every
// write of one of the settings `keys`, for as long as `owner` lives.
void follow(QWidget* owner, Model& m, const QStringList& keys, const std::function<void()>& update);

// The section of a feature that is not built yet: one line that says so.
QWidget* notBuilt(const QString& line, QWidget* parent);

// A bordered button of the sections.
ProminentButton* borderedButton(const QString& text, QWidget* parent);

} // namespace PluginSections
