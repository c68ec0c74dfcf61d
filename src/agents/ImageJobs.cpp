// Image generation from the "generate" page: a Codex profile with one of its
// models, or Gemini's image model with the user's key from the keychain. Each
// prompt runs as an image job whose script answers with the picture's path.
#include "agents/Jobs.h"

#include "base/Failure.h"
#include "base/Steps.h"
#include "panel/Bridge.h"
#include "panel/Model.h"
#include "panel/PanelPrefs.h"
#include "panel/Seams.h"
#include "platform/Secret.h"

namespace {

// The key must never reach a row, a toast or the result page, whatever the
// script or Node.js put into their words.
QString withoutKey(QString text, const QString& key)
{
    if (!key.isEmpty())
        text.replace(key, QStringLiteral("…"));
    return text;
}

QString generateWithGemini(const QString& model, const QString& text)
{
    const QString key = secret(QStringLiteral("gemini"));
    try {
        return withoutKey(
            bridgeText(QStringLiteral("generate"), { { "id", model }, { "text", text }, { "key", key } }), key);
    } catch (const std::exception& thrown) {
        throw Failure(withoutKey(errorText(thrown), key));
    }
}

} // namespace

void Jobs::codexImage(Model& m, const Record& profile, const Record& model)
{
    m.reset(QStringLiteral("Eingabe"), true, std::nullopt);
    m.prompt = QStringLiteral("Bild generieren");
    m.detail = profile.title + QStringLiteral(" · ") + model.title + QStringLiteral(" · Codex CLI");
    m.currentChat.reset();
    m.submit = [&m, profile, model](const QString& text) {
        run(m, QStringLiteral("Bild · ") + model.title, true, [profile, model, text] {
            return bridgeText(
                QStringLiteral("codexImage"), { { "id", profile.id }, { "model", model.id }, { "text", text } });
        });
    };
}

void Jobs::imagePrompt(Model& m)
{
    const QString model = PanelPrefs::model.value();
    m.reset(QStringLiteral("Eingabe"), true, std::nullopt);
    m.prompt = QStringLiteral("Bild generieren");
    m.detail = QStringLiteral("Nano Banana · ") + model + QStringLiteral(" · API-Kosten möglich");
    m.currentChat.reset();
    m.submit = [&m, model](const QString& text) {
        run(m, QStringLiteral("Bild generieren"), true, [model, text] { return generateWithGemini(model, text); });
    };
}

namespace {
const Registration imageMembers([] {
    Seams::provide<&Model::codexImage>(&Jobs::codexImage);
    Seams::provide<&Model::imagePrompt>(&Jobs::imagePrompt);
});
} // namespace
