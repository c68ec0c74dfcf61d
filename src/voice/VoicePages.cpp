// What dictation adds: its controller in the tool hub, its page, its hot keys and
// its part of sleep and quit.
#include "panel/Lifecycle.h"
#include "panel/Model.h"
#include "panel/Pages.h"
#include "platform/HotKeys.h"
#include "plugins/Plugins.h"
#include "tools/QuickTools.h"
#include "voice/VoiceController.h"

namespace {

const Registration voiceParts([] {
    QuickTools::creation().provide(QStringLiteral("voice"), [](QuickTools& tools) {
        tools.voice = makeOwned<VoiceController>();
        tools.voice->hub = &tools;
        QObject::connect(tools.voice.get(), &VoiceController::changed, &tools, &QuickTools::changed);
        // The keyboard cleaner's lock ends a running dictation.
        QObject::connect(&tools, &QuickTools::cleanerBeginning, tools.voice.get(), &VoiceController::cancel);
    });
    QuickTools::reconciling().provide(QStringLiteral("voice"),
        [](QuickTools& tools) { tools.voice->configure(plugins().enabled(QStringLiteral("voice"))); });

    NativePage page;
    page.plugin = QStringLiteral("voice");
    page.rows = [](Model& m, const PluginInfo&) { return m.voiceRows(); };
    Pages::addNative(std::move(page));

    // A dictated text on the input page is copied (or, for the word list, saved),
    // and can go on to a destination.
    Pages::inputLook(QStringLiteral("voice"), [](const QString& pageParam) {
        const bool words = pageParam == QStringLiteral("words");
        return InputLook { words ? QStringLiteral("Speichern   ⌘ ↵") : QStringLiteral("Kopieren   ⌘ ↵"), !words };
    });

    // Dictation keys act on press and on release.
    Lifecycle::hotKey(
        hotkey::signature("DVVO"), [](Model& m, quint32 id, bool pressed) { m.features->voice->key(id, pressed); });
    Model::sleeping().provide(QStringLiteral("voice"), [](Model& m) { m.features->voice->cancel(); });
    Lifecycle::shutdown().provide(QStringLiteral("voice"), [](Model& m) { m.features->voice->configure(false); });
});

} // namespace
