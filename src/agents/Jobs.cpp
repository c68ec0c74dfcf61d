// Background jobs of the panel: a question with a skill, an image, a message to a
// Quarn session, a plug-in command. They run off the main thread, stay on the
// "jobs" page for the rest of the run and announce their end with a toast.
#include "agents/Jobs.h"

#include "base/Globals.h"
#include "base/Steps.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/PanelPrefs.h"
#include "panel/Seams.h"
#include "platform/Workspace.h"

#include <QFileInfo>
#include <QImageReader>

bool openableImage(const QString& path)
{
    const QString pictures = QFileInfo(picturesFolder()).canonicalFilePath();
    const QFileInfo file(path);
    if (pictures.isEmpty() || !file.isFile())
        return false;
    const QString resolved = file.canonicalFilePath();
    if (!resolved.startsWith(pictures + QLatin1Char('/')) || !QFileInfo(resolved).isFile())
        return false;
    return !QImageReader::imageFormat(resolved).isEmpty();
}

namespace {

Job* findJob(const QUuid& id, QList<Job>& list)
{
    for (Job& entry : list)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

// A text result is shown at once while the user is still looking at the jobs it
// belongs to; anywhere else a toast reports it.
bool showsAtOnce(Model& model, const QUuid& id)
{
    return !model.jobs->isEmpty() && model.jobs->first().id == id && model.route() == QStringLiteral("jobs")
        && model.query().isEmpty() && appShell().panelKey();
}

void finishJob(Model& model, const QUuid& id, Outcome<QString> outcome)
{
    std::optional<Job> finished;
    model.jobs.edit([&](QList<Job>& list) {
        if (Job* entry = findJob(id, list)) {
            entry->running = false;
            entry->output = outcome.value ? *outcome.value : QStringLiteral("Fehler\n\n") + outcome.failure;
            finished = *entry;
        }
    });
    if (!finished)
        return;
    const bool muted = PanelPrefs::jobsMute.value();
    if (!outcome.value) {
        if (!muted)
            appShell().toast(finished->title, QStringLiteral("Fehler · Details anzeigen"), id);
        return;
    }
    // An image that is not ours to open is reported like a text result: its page
    // shows the path the script gave.
    const bool image = finished->isImage && openableImage(finished->output);
    if (image) {
        if (!PanelPrefs::noOpen.value())
            (void)workspace().openFile(finished->output); // a failed open is not reported
    } else if (showsAtOnce(model, id)) {
        Jobs::display(model, *finished);
        return;
    }
    if (!muted)
        appShell().toast(finished->title, QStringLiteral("Abgeschlossen · Ergebnis öffnen"), id);
}

} // namespace

void Jobs::run(Model& model, const QString& title, bool image, std::function<QString()> work)
{
    Job entry;
    entry.id = QUuid::createUuid();
    entry.title = title;
    entry.isImage = image;
    const QUuid id = entry.id;
    model.jobs.edit([&](QList<Job>& list) { list.prepend(entry); });
    model.go(QStringLiteral("jobs"));
    inBackground(
        &model, std::move(work), [id](Model& m, Outcome<QString> outcome) { finishJob(m, id, std::move(outcome)); });
}

void Jobs::display(Model& model, const Job& entry)
{
    if (entry.running) {
        model.notice = QStringLiteral("Auftrag läuft …");
        return;
    }
    if (entry.isImage && openableImage(entry.output)) {
        appShell().hide();
        (void)workspace().openFile(entry.output);
        return;
    }
    model.reset(QStringLiteral("Ergebnis"), true, std::nullopt);
    model.prompt = entry.title;
    model.message = entry.output;
}

namespace {
const Registration jobMembers([] {
    Seams::provide<&Model::job>(&Jobs::run);
    Seams::provide<&Model::displayJob>(&Jobs::display);
});
} // namespace
