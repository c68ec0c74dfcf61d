// The "audio" page: the default output's volume in 5 % steps and the devices of
// both directions, read again from the sound system after every action.
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "platform/AudioDevices.h"
#include "platform/Workspace.h"
#include "tools/QuickTools.h"

namespace {

const QUrl soundSettings(QStringLiteral("x-apple.systempreferences:com.apple.Sound-Settings.extension"));
} // namespace

void QuickTools::loadAudio(Model& model)
{
    Model* m = &model;
    AudioDevices& audio = audioDevices();
    QList<Row> rows;
    if (const std::optional<int> level = audio.level(std::nullopt)) {
        for (const float step : { -0.05f, 0.05f })
            rows.append(Row::make("speaker.wave.2", step < 0 ? QStringLiteral("Leiser") : QStringLiteral("Lauter"),
                QStringLiteral("Ausgabe · ") + QString::number(*level) + QStringLiteral(" %"), QStringLiteral("5 %"),
                [m, step] {
                    if (!audioDevices().level(step))
                        m->notice = QStringLiteral("Lautstärke nicht regelbar");
                    m->loadAudio();
                }));
    } else {
        rows.append(Row::make("speaker", QStringLiteral("Lautstärke in macOS anpassen"),
            QStringLiteral("Dieses Gerät meldet keinen Hauptregler"), QString(), [m] {
                // Only a web address opens here: without the system's sound
                // settings the panel stays and says so.
                if (!workspace().openUrl(soundSettings)) {
                    m->notice
                        = QStringLiteral("Die Lautstärke lässt sich nur in den Einstellungen des Desktops ändern");
                    return;
                }
                appShell().hide();
            }));
    }
    for (const bool input : { false, true }) {
        const std::optional<quint32> current = audio.defaultDevice(input);
        for (const AudioDevice& device : audio.devices(input)) {
            const quint32 id = device.id;
            const QString name = device.name;
            rows.append(Row::make(input ? "mic" : "hifispeaker", name,
                input ? QStringLiteral("Eingabe") : QStringLiteral("Ausgabe"),
                current == id ? QStringLiteral("Aktiv") : QStringLiteral("Wechseln"), [m, input, id, name] {
                    m->notice = audioDevices().setDefault(input, id) ? QStringLiteral("Gewählt · ") + name
                                                                     : QStringLiteral("Gerät nicht verfügbar");
                    m->loadAudio();
                }));
        }
    }
    model.audioRows = rows;
    model.announce();
}
