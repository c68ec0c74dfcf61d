#include "platform/real/DialogFileChooser.h"

#include "platform/FloatingWindows.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QImageReader>

namespace {

// Every picture the program can read, by its file name.
QString imageFilter()
{
    QStringList patterns;
    for (const QByteArray& format : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format).toLower());
    patterns.removeDuplicates();
    return QStringLiteral("Bilder (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

// The toolkit's own dialog (the same on every desktop, and the only one that lets
// several folders be chosen), in German, owned by the window it was opened from
// and stacked above it: that window may float above all others.
void prepare(QFileDialog& dialog, const FileRequest& request, bool folders)
{
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setWindowTitle(request.title);
    // The user's own folder, not wherever the program happened to be started.
    dialog.setDirectory(QDir::homePath());
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Suchen in:"));
    dialog.setLabelText(QFileDialog::FileName, folders ? QStringLiteral("Ordner:") : QStringLiteral("Dateiname:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("Dateityp:"));
    dialog.setLabelText(QFileDialog::Accept, folders ? QStringLiteral("Auswählen") : QStringLiteral("Öffnen"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("Abbrechen"));
    if (folders) {
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
        for (auto* view : dialog.findChildren<QAbstractItemView*>())
            view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    } else {
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(request.images ? imageFilter() : QStringLiteral("Alle Dateien (*)"));
    }
    dialog.setWindowModality(request.over ? Qt::WindowModal : Qt::ApplicationModal);
    floatAbove(&dialog, request.over);
}

// Runs the dialog; once it is closed the window it belongs to has the keyboard
// again (the window manager gives it to none of ours by itself).
bool run(QFileDialog& dialog, const FileRequest& request)
{
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (QWidget* owner = request.over ? request.over->window() : nullptr; owner && owner->isVisible()) {
        owner->raise();
        owner->activateWindow();
    }
    return accepted;
}

} // namespace

std::optional<QString> DialogFileChooser::chooseFile(const FileRequest& request)
{
    QFileDialog dialog(request.over ? request.over->window() : nullptr);
    prepare(dialog, request, false);
    if (!run(dialog, request) || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QStringList> DialogFileChooser::chooseFolders(const FileRequest& request)
{
    QFileDialog dialog(request.over ? request.over->window() : nullptr);
    prepare(dialog, request, true);
    if (!run(dialog, request))
        return std::nullopt;
    return dialog.selectedFiles();
}
