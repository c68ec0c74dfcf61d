#include "plugins/views/PluginPreferences.h"

#include "base/Defaults.h"
#include "base/Globals.h"
#include "base/Steps.h"
#include "base/TextFold.h"
#include "panel/Model.h"
#include "panel/views/Controls.h"
#include "panel/views/EmbeddedViews.h"
#include "panel/views/Theme.h"
#include "plugins/Plugins.h"
#include "plugins/views/PluginOptions.h"
#include "plugins/views/PluginSections.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

void openPluginSettings(Model& m, const PluginInfo& plugin)
{
    m.reset(QStringLiteral("pluginSettings"), true, std::nullopt);
    m.pageParam = plugin.id;
    m.pageTitle = plugin.name;
    m.announce();
}

PluginPreferences::PluginPreferences(Model& m, QWidget* parent)
    : QWidget(parent)
    , m_(m)
{
    setObjectName(QStringLiteral("PluginPreferences"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    layout_ = new QVBoxLayout(body);
    layout_->setContentsMargins(16, 10, 16, 10);
    layout_->setSpacing(10);
    layout_->addStretch(1);
    scroll->setWidget(body);
    outer->addWidget(scroll);

    connect(&m_, &Model::changed, this, &PluginPreferences::scheduleRedraw);
    load();
    redraw();
}

void PluginPreferences::provide()
{
    EmbeddedViews::provide(Views::pluginPreferences,
        [](Model& model, const QString&, QWidget* parent) -> QWidget* { return new PluginPreferences(model, parent); });
}

std::optional<PluginInfo> PluginPreferences::plugin() const
{
    for (const PluginInfo& candidate : plugins().installed())
        if (candidate.id == m_.pageParam)
            return candidate;
    return std::nullopt;
}

void PluginPreferences::load()
{
    const std::optional<PluginInfo> shown = plugin();
    values_ = shown ? shown->values(pref()) : QMap<QString, QString>();
    loadedKey_ = shown ? shown->settingsKey() : QString();
    loaded_ = true;
}

QString PluginPreferences::field(const PluginSetting& setting) const
{
    const auto it = values_.constFind(setting.key);
    return it != values_.constEnd() ? *it : setting.fallback();
}

void PluginPreferences::write(const PluginSetting& setting, const QString& text)
{
    const std::optional<PluginInfo> shown = plugin();
    if (!shown)
        return;
    // Values read for another manifest would land under this one's key.
    if (shown->settingsKey() != loadedKey_)
        load();
    values_.insert(setting.key, graphemePrefix(text, valueLimit));
    pref().setStringMap(shown->settingsKey(), values_);
}

void PluginPreferences::restoreDefaults()
{
    const std::optional<PluginInfo> shown = plugin();
    if (!shown)
        return;
    pref().remove(shown->settingsKey());
    load();
    syncControls();
}

void PluginPreferences::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!loaded_)
        load();
    redraw();
}

void PluginPreferences::scheduleRedraw()
{
    if (pending_)
        return;
    pending_ = true;
    QMetaObject::invokeMethod(
        this, [this] { redraw(); }, Qt::QueuedConnection);
}

void PluginPreferences::redraw()
{
    pending_ = false;
    const std::optional<PluginInfo> shown = plugin();
    const bool active = shown && plugins().enabled(shown->id);
    if (shown && shown->settingsKey() != loadedKey_)
        load();
    // A page is built again only when what it shows changes; otherwise the
    // controls keep their focus and just show the values.
    const QString shape = !shown
        ? QStringLiteral("missing")
        : (active ? QStringLiteral("on ") : QStringLiteral("off ")) + shown->id + " " + shown->revision;
    if (shape != shape_) {
        shape_ = shape;
        rebuild(shown, active);
    }
    syncControls();
}

void PluginPreferences::rebuild(const std::optional<PluginInfo>& shown, bool active)
{
    if (content_) {
        // Out of the tree at once; deleted once the events in flight are done.
        content_->hide();
        content_->setParent(nullptr);
        content_->deleteLater();
    }
    content_ = new QWidget(layout_->parentWidget());
    content_->setObjectName(QStringLiteral("form"));
    auto* form = new QVBoxLayout(content_);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(14);
    layout_->insertWidget(0, content_);

    if (!shown) {
        auto* missing = new QLabel(QStringLiteral("Plugin nicht installiert."), content_);
        missing->setTextFormat(Qt::PlainText);
        missing->setStyleSheet(Theme::css(Theme::primary()));
        form->addWidget(missing);
        return;
    }
    const QString id = shown->id;
    if (!active) {
        auto* activate = new ProminentButton(QStringLiteral("Plugin aktivieren"), content_);
        activate->setBordered(true);
        QPointer<Model> model(&m_);
        connect(activate, &QAbstractButton::clicked, this, [model, id] {
            if (model)
                model->reloadPlugins(id, true);
        });
        form->addWidget(activate, 0, Qt::AlignLeft);
        return;
    }

    if (QWidget* section = PluginSections::options(*shown, m_, content_))
        form->addWidget(section);

    const QList<PluginSetting> declared = shown->settings.value_or(QList<PluginSetting>());
    if (declared.isEmpty())
        return;
    QWidget* group = PluginSections::group(QStringLiteral("Einstellungen"), content_);
    group->setObjectName(QStringLiteral("settings"));
    for (const PluginSetting& setting : declared)
        group->layout()->addWidget(control(setting, group));
    auto* restore = new ProminentButton(QStringLiteral("Standardwerte wiederherstellen"), group);
    restore->setBordered(true);
    connect(restore, &QAbstractButton::clicked, this, &PluginPreferences::restoreDefaults);
    group->layout()->addWidget(restore);
    group->layout()->setAlignment(restore, Qt::AlignLeft);
    form->addWidget(group);
}

QWidget* PluginPreferences::control(const PluginSetting& setting, QWidget* parent)
{
    if (setting.type == QStringLiteral("toggle")) {
        // The manifest's title is shown as written.
        auto* box = new QCheckBox(withoutMnemonics(setting.title), parent);
        box->setObjectName(QStringLiteral("setting.") + setting.key);
        connect(box, &QCheckBox::toggled, this,
            [this, setting](bool on) { write(setting, on ? QStringLiteral("true") : QStringLiteral("false")); });
        return box;
    }

    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    auto* label = new QLabel(setting.title, row);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(Theme::css(Theme::primary()));
    line->addWidget(label);

    if (setting.type == QStringLiteral("choice")) {
        auto* picker = new QComboBox(row);
        picker->setObjectName(QStringLiteral("setting.") + setting.key);
        // Choices are shown as the manifest writes them and stand for themselves.
        for (const QString& choice : setting.choices.value_or(QStringList()))
            picker->addItem(choice, choice);
        connect(picker, &QComboBox::activated, this, [this, setting, picker](int index) {
            if (index >= 0)
                write(setting, picker->itemData(index).toString());
        });
        line->addWidget(picker, 1);
        return row;
    }

    auto* text = new QLineEdit(row);
    text->setObjectName(QStringLiteral("setting.") + setting.key);
    connect(text, &QLineEdit::textEdited, this, [this, setting, text](const QString& typed) {
        write(setting, typed);
        // A cut text shows as it was kept.
        const QString kept = field(setting);
        if (kept != typed)
            text->setText(kept);
    });
    line->addWidget(text, 1);
    return row;
}

void PluginPreferences::syncControls()
{
    const std::optional<PluginInfo> shown = plugin();
    if (!content_ || !shown)
        return;
    for (const PluginSetting& setting : shown->settings.value_or(QList<PluginSetting>())) {
        const QString name = QStringLiteral("setting.") + setting.key;
        const QString value = field(setting);
        if (auto* box = content_->findChild<QCheckBox*>(name)) {
            const QSignalBlocker quiet(box);
            box->setChecked(value == QStringLiteral("true"));
        } else if (auto* picker = content_->findChild<QComboBox*>(name)) {
            const QSignalBlocker quiet(picker);
            picker->setCurrentIndex(picker->findData(value));
        } else if (auto* text = content_->findChild<QLineEdit*>(name)) {
            if (text->text() != value) {
                const QSignalBlocker quiet(text);
                text->setText(value);
            }
        }
    }
}

namespace {
// The plug-in pages: one plug-in's settings (route "pluginSettings") and the
// installed and catalogue plug-ins (the settings tab "Plugins").
const Registration pluginPages([] {
    PluginPreferences::provide();
    EmbeddedViews::provide(Views::pluginOptions,
        [](Model& model, const QString&, QWidget* parent) -> QWidget* { return new PluginOptions(model, parent); });
});
} // namespace
