#include "plugins/views/PluginSections.h"

#include "panel/views/SettingsForm.h"

#include "dock/ShelfController.h"
#include "panel/Model.h"
#include "panel/views/Controls.h"
#include "panel/views/EmbeddedViews.h"
#include "panel/views/SettingsForm.h"
#include "panel/views/Theme.h"
#include "platform/Accessibility.h"
#include "plugins/PluginInfo.h"
#include "panel/AppShell.h"
#include "base/Defaults.h"
#include "base/Globals.h"
#include "tools/QuickTools.h"
#include "windows/PreviewAccess.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

// --- bound settings ------------------------------------------------------------

bool FlagSetting::value() const
{
    return pref().boolean(key, fallback);
}

void FlagSetting::set(bool on) const
{
    pref().setBoolean(key, on);
}

double NumberSetting::value() const
{
    if (whole)
        return double(pref().integer(key, qint64(fallback)));
    return pref().number(key, fallback);
}

void NumberSetting::set(double number) const
{
    if (whole)
        pref().setInteger(key, qint64(std::llround(number)));
    else
        pref().setNumber(key, number);
}

namespace PluginSections {

namespace {

template <class Fields> View<Fields>& slot()
{
    static View<Fields> view;
    return view;
}

template <class Fields> QWidget* build(const Fields& fields, QWidget* parent)
{
    const View<Fields>& view = slot<Fields>();
    return view ? view(fields, parent) : nullptr;
}

ProminentButton* borderedButton(const QString& text, QWidget* parent)
{
    auto* button = new ProminentButton(text, parent);
    button->setBordered(true);
    return button;
}

QLabel* caption(const QString& text, QWidget* parent) { return captionText(text, parent); }

// Runs `update` now, after every change the model publishes and after every
// write of one of the settings `keys`, for as long as `owner` lives.
void follow(QWidget* owner, Model& m, const QStringList& keys, const std::function<void()>& update)
{
    update();
    QObject::connect(&m, &Model::changed, owner, update);
    QObject::connect(&pref(), &Defaults::changed, owner, [keys, update](const QString& key) {
        if (keys.contains(key))
            update();
    });
}

QWidget* slackSection(Model& m, QWidget* parent)
{
    QWidget* section = group(QStringLiteral("Slack"), parent);
    for (const QString& name :
        { QStringLiteral("SlackOptions"), QStringLiteral("CheckSlack"), QStringLiteral("SlackSetup") }) {
        QWidget* view = EmbeddedViews::make(name, m, QString(), section);
        if (name == QStringLiteral("SlackSetup")) {
            view->setFixedHeight(70);
            view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        }
        section->layout()->addWidget(view);
    }
    return section;
}

QWidget* quarnSection(Model& m, QWidget* parent)
{
    QWidget* section = group(QStringLiteral("Quarn"), parent);
    if (QWidget* notices = quarnNoticeSettings(section))
        section->layout()->addWidget(notices);

    // The same key as the "Allgemein" tab's switch: a change there shows here.
    auto* cliFirst = new QCheckBox(QStringLiteral("CLI-Profile zuerst anzeigen"), section);
    cliFirst->setObjectName(QStringLiteral("cliFirst"));
    const FlagSetting binding { QStringLiteral("cliFirst") };
    QPointer<QCheckBox> box(cliFirst);
    follow(cliFirst, m, { binding.key }, [box, binding] {
        if (box && box->isChecked() != binding.value()) {
            const QSignalBlocker quiet(box);
            box->setChecked(binding.value());
        }
    });
    QObject::connect(cliFirst, &QCheckBox::toggled, cliFirst, [binding](bool on) { binding.set(on); });
    section->layout()->addWidget(cliFirst);

    ProminentButton* notices = borderedButton(QStringLiteral("Hinweise anpassen"), section);
    QPointer<Model> model(&m);
    QObject::connect(notices, &QAbstractButton::clicked, notices, [model] {
        if (!model)
            return;
        model->preferencesTab = QStringLiteral("Hinweise");
        model->go(QStringLiteral("settings"));
    });
    section->layout()->addWidget(notices);
    return section;
}

QWidget* clipboardSection(Model& m, QWidget* parent)
{
    QWidget* section = group(QStringLiteral("Zwischenablage"), parent);
    ProminentButton* toggle = borderedButton(QString(), section);
    toggle->setObjectName(QStringLiteral("clipRecord"));
    QPointer<ProminentButton> button(toggle);
    follow(toggle, m, { QStringLiteral("clipRecord") }, [button] {
        if (!button)
            return;
        button->setText(pref().boolean(QStringLiteral("clipRecord")) ? QStringLiteral("Verlauf ausschalten und leeren")
                                                                     : QStringLiteral("Verlauf aktivieren"));
        button->updateGeometry();
    });
    QPointer<Model> model(&m);
    QObject::connect(toggle, &QAbstractButton::clicked, toggle, [model] {
        if (!model)
            return;
        // The clipboard page's first row switches the recording; the page here
        // offers the same switch.
        const QList<Row> rows = model->clipboardPluginRows();
        if (!rows.isEmpty() && rows.first().run)
            rows.first().run();
    });
    section->layout()->addWidget(toggle);
    section->layout()->addWidget(
        caption(QStringLiteral("Bis zu 24 Einträge im Arbeitsspeicher. Kann vertrauliche Daten enthalten."), section));
    return section;
}

QWidget* voiceSection(Model& m, QWidget* parent)
{
    QWidget* section = group(QStringLiteral("Diktat"), parent);
    QList<QPointer<PlainButton>> buttons;
    QPointer<Model> model(&m);
    for (const QString& choice : voiceChoices()) {
        auto* button = new PlainButton(section);
        button->setObjectName(QStringLiteral("voice") + choice);
        button->setLabel(choice, QStringLiteral("circle"));
        button->setPadding(QMargins(10, 4, 10, 4));
        button->setFill(Fill::rounded(6, Theme::primary(0.09)));
        QObject::connect(button, &QAbstractButton::clicked, button, [model, choice] {
            pref().setString(QStringLiteral("voiceProcessing"), choice);
            if (model)
                model->announce();
        });
        section->layout()->addWidget(button);
        buttons.append(button);
    }
    follow(section, m, { QStringLiteral("voiceProcessing") }, [buttons] {
        const QString current = voiceProcessing();
        for (const QPointer<PlainButton>& button : buttons)
            if (button)
                button->setSymbol(
                    button->text() == current ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"));
    });

    ProminentButton* more = borderedButton(QStringLiteral("Mikrofon, Sprache und Tastenkürzel"), section);
    QObject::connect(more, &QAbstractButton::clicked, more, [model] {
        if (model)
            model->go(QStringLiteral("voice"));
    });
    section->layout()->addWidget(more);
    return section;
}

} // namespace

void provideTilingOptions(View<TilingOptionsFields> view)
{
    slot<TilingOptionsFields>() = std::move(view);
}
void provideShelfOptions(View<ShelfOptionsFields> view)
{
    slot<ShelfOptionsFields>() = std::move(view);
}
void provideMailSettings(View<MailSettingsFields> view)
{
    slot<MailSettingsFields>() = std::move(view);
}
void provideQuarnNoticeSettings(View<QuarnNoticeFields> view)
{
    slot<QuarnNoticeFields>() = std::move(view);
}

TilingOptionsFields tilingOptionsFields(Model& m)
{
    TilingOptionsFields fields;
    fields.session = m.features ? m.features->tiling.get() : nullptr;
    fields.m = &m;
    return fields;
}

ShelfOptionsFields shelfOptionsFields()
{
    ShelfOptionsFields fields;
    fields.controller = appShell().shelf();
    fields.ax = accessibility().trusted();
    fields.capture = &PreviewAccess::shared();
    return fields;
}

MailSettingsFields mailSettingsFields(Model& m)
{
    MailSettingsFields fields;
    fields.m = &m;
    fields.mail = m.mail.get();
    return fields;
}

QWidget* tilingOptions(Model& m, QWidget* parent)
{
    if (!slot<TilingOptionsFields>())
        return nullptr;
    return build(tilingOptionsFields(m), parent);
}

QWidget* shelfOptions(QWidget* parent)
{
    // The accessibility question is asked only when there is a view to hand it to.
    if (!slot<ShelfOptionsFields>())
        return nullptr;
    return build(shelfOptionsFields(), parent);
}

QWidget* mailSettings(Model& m, QWidget* parent)
{
    return build(mailSettingsFields(m), parent);
}

QWidget* quarnNoticeSettings(QWidget* parent)
{
    return build(QuarnNoticeFields {}, parent);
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

QWidget* options(const PluginInfo& plugin, Model& m, QWidget* parent)
{
    const QString& id = plugin.id;
    if (id == QStringLiteral("tiling"))
        return tilingOptions(m, parent);
    if (id == QStringLiteral("dock"))
        return shelfOptions(parent);
    if (id == QStringLiteral("slack"))
        return slackSection(m, parent);
    if (id == QStringLiteral("quarn"))
        return quarnSection(m, parent);
    if (id == QStringLiteral("email"))
        return mailSettings(m, parent);
    if (id == QStringLiteral("clipboard"))
        return clipboardSection(m, parent);
    if (id == QStringLiteral("voice"))
        return voiceSection(m, parent);
    return nullptr;
}

const QStringList& voiceChoices()
{
    static const QStringList choices { QStringLiteral("Original"), QStringLiteral("Clean"), QStringLiteral("Smart") };
    return choices;
}

QString voiceProcessing()
{
    const QString stored = pref().string(QStringLiteral("voiceProcessing"));
    return voiceChoices().contains(stored) ? stored : QStringLiteral("Clean");
}

} // namespace PluginSections
