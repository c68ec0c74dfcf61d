#include "plugins/views/PluginSections.h"

#include "base/Defaults.h"
#include "base/Globals.h"
#include "panel/Model.h"
#include "panel/views/Controls.h"
#include "panel/views/EmbeddedViews.h"
#include "panel/views/SettingsForm.h"
#include "panel/views/Theme.h"
#include "plugins/PluginInfo.h"

#include <QLabel>
#include <QVBoxLayout>

namespace PluginSections {

void follow(QWidget* owner, Model& m, const QStringList& keys, const std::function<void()>& update)
{
    update();
    QObject::connect(&m, &Model::updated, owner, update);
    QObject::connect(&pref(), &Defaults::changed, owner, [keys, update](const QString& key) {
        if (keys.contains(key))
            update();
    });
}

ProminentButton* borderedButton(const QString& text, QWidget* parent)
{
    auto* button = new ProminentButton(text, parent);
    button->setBordered(true);
    return button;
}

QWidget* group(const QString& title, QWidget* parent)
{
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("group"));
    section->setProperty("title", title);
    auto* layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(8);
    if (!title.isEmpty()) {
        auto* header = new QLabel(title, section);
        header->setObjectName(QStringLiteral("groupTitle"));
        header->setTextFormat(Qt::PlainText);
        header->setFont(Theme::headline());
        header->setStyleSheet(Theme::css(Theme::secondary()));
        layout->addWidget(header);
    }
    return section;
}

QWidget* notBuilt(const QString& line, QWidget* parent)
{
    QWidget* section = group(QString(), parent);
    section->setObjectName(QStringLiteral("notBuilt"));
    section->layout()->addWidget(secondaryText(line, section));
    return section;
}

QWidget* options(const PluginInfo& plugin, Model& m, QWidget* parent)
{
    return EmbeddedViews::settings(plugin.id, m, parent);
}

} // namespace PluginSections
