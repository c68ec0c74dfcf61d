#include "platform/real/DialogFileChooser.h"

#include <QAbstractItemView>
#include <QFileDialog>

std::optional<QString> DialogFileChooser::chooseFile()
{
    const QString path = QFileDialog::getOpenFileName(nullptr);
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

std::optional<QStringList> DialogFileChooser::chooseFolders()
{
    QFileDialog dialog;
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // The toolkit's own dialog, because the native one allows only one folder.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    for (auto* view : dialog.findChildren<QAbstractItemView*>())
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedFiles();
}
