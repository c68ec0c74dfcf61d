// The quick tools' views in the settings: the clipboard plug-in's section and
// the time tracker's part of the general tab.
#include "panel/Model.h"
#include "panel/views/Controls.h"
#include "panel/views/EmbeddedViews.h"
#include "panel/views/Panel.h"
#include "panel/views/SettingsForm.h"
#include "plugins/views/PluginSections.h"
#include "tools/ToolPrefs.h"
#include "tools/Tracker.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

QWidget* clipboardSection(Model& m, const QString&, QWidget* parent)
{
    QWidget* section = PluginSections::group(QStringLiteral("Zwischenablage"), parent);
    ProminentButton* toggle = PluginSections::borderedButton(QString(), section);
    toggle->setObjectName(QStringLiteral("clipRecord"));
    QPointer<ProminentButton> button(toggle);
    PluginSections::follow(toggle, m, { ToolPrefs::clipRecord.key }, [button] {
        if (!button)
            return;
        button->setText(ToolPrefs::clipRecord.value() ? QStringLiteral("Verlauf ausschalten und leeren")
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
    section->layout()->addWidget(captionText(
        QStringLiteral("Bis zu 24 Einträge im Arbeitsspeicher. Kann vertrauliche Daten enthalten."), section));
    return section;
}

// "Zeiterfassung" on the general tab: how the tracker starts, and clearing its
// history after a confirmation.
QWidget* trackerSettings(Model& m, const QString&, QWidget* parent)
{
    auto* tracking = new FormSection(QStringLiteral("Zeiterfassung"), parent);
    tracking->add(
        secondaryText(QStringLiteral("/track ↵ startet den freien Timer. Mit /track und Leertaste wählst du ein "
                                     "Fenster. Ein Klick auf die Zeit in der Menüleiste öffnet die Steuerung.")));
    auto* clear = new QPushButton(tracking);
    clear->setAutoDefault(false);
    clear->setObjectName(QStringLiteral("clearTimer"));
    tracking->add(leadingRow(clear));
    QPointer<Model> model(&m);
    QObject::connect(clear, &QPushButton::clicked, tracking, [model, tracking] {
        auto* dialog = new QMessageBox(QMessageBox::Warning, QString(),
            QStringLiteral("Alle gespeicherten Zeiten löschen?"), QMessageBox::NoButton, tracking);
        dialog->setObjectName(QStringLiteral("clearTimerDialog"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto* confirm = dialog->addButton(QStringLiteral("Verlauf löschen"), QMessageBox::DestructiveRole);
        dialog->addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
        QObject::connect(dialog, &QMessageBox::buttonClicked, tracking, [model, confirm](QAbstractButton* button) {
            if (button == confirm && model) {
                model->tracker->clear();
                model->announce();
            }
        });
        openOverPanel(dialog);
    });
    QPointer<QPushButton> button(clear);
    auto refresh = [model, button] {
        if (!model || !button)
            return;
        const auto entries = model->tracker->history.size();
        button->setText(QStringLiteral("Verlauf löschen (%1)").arg(entries));
        button->setEnabled(entries > 0);
    };
    refresh();
    QObject::connect(&m, &Model::updated, clear, refresh);
    return tracking;
}

const Registration toolViews([] {
    EmbeddedViews::provideSettings(QStringLiteral("clipboard"), clipboardSection);
    EmbeddedViews::provide(Views::trackerSettings, trackerSettings);
});

} // namespace
