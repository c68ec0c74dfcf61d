#pragma once

#include <functional>

class MailInbox;
class Model;
class QWidget;

// What the mail settings view is handed.
struct MailSettingsFields {
    Model* m = nullptr;
    MailInbox* mail = nullptr;
};

// The settings view at the top of the "email" plug-in's page. Until the view
// exists nobody provides one and its place stays empty.
namespace MailSettings {
using View = std::function<QWidget*(const MailSettingsFields& fields, QWidget* parent)>;
void provide(View view);
QWidget* make(Model& m, QWidget* parent);
} // namespace MailSettings
