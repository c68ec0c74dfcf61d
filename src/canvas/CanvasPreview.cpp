// "--preview Canvas <file>": the card overview, drawn into the file. With
// "--canvas-test" it holds the 48 sample cards.
#include "base/Failure.h"
#include "base/Steps.h"
#include "canvas/CanvasController.h"
#include "panel/Model.h"
#include "plugins/Plugins.h"
#include "selfcheck/Preview.h"
#include "tools/QuickTools.h"

namespace {

// The "canvas" plug-in from the shipped catalogue, installed into the check's own
// registry and switched on.
bool enableCanvas()
{
    const QString id = QStringLiteral("canvas");
    Plugins& registry = plugins();
    if (registry.enabled(id))
        return true;
    for (const PluginInfo& entry : registry.available()) {
        if (entry.id != id)
            continue;
        try {
            registry.install(entry);
        } catch (const Failure&) {
            return false;
        }
    }
    registry.reload();
    if (!registry.enabled(id))
        registry.toggle(id, true);
    return registry.enabled(id);
}

const Registration canvasPreview([] {
    providePagePreview(
        QStringLiteral("Canvas"),
        [](Model& m) {
            if (!m.features || !m.features->canvas || !enableCanvas())
                return false;
            m.features->canvas->open(false);
            return m.features->canvas->board != nullptr;
        },
        [](Model& m) -> QWidget* {
            CanvasController* overview = m.features ? m.features->canvas.get() : nullptr;
            return overview ? overview->board.data() : nullptr;
        });
});

} // namespace
