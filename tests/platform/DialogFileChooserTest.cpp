// The real open dialog: what it asks in, what it offers and what it answers. The
// dialog is answered from inside its own run, as the user would answer it.
#include "platform/real/DialogFileChooser.h"
#include "support/TestEnv.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs `ask` and, once its dialog is open, hands the dialog to `answer`.
void whenOpen(const std::function<void()>& ask, const std::function<void(QFileDialog&)>& answer)
{
    bool answered = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || answered)
            return;
        answered = true;
        answer(*dialog);
    });
    poll.start(10);
    ask();
    EXPECT_TRUE(answered) << "no dialog opened";
}

TEST(DialogFileChooser, AsksInGermanAboveItsWindow)
{
    TestEnv env;
    QWidget panel;
    panel.show();
    DialogFileChooser chooser;
    struct Seen {
        QString title, accept, reject, lookIn, name;
        QStringList filters;
        QWidget* parent = nullptr;
        bool modal = false;
    } seen;
    auto look = [&](QFileDialog& dialog) {
        seen = { dialog.windowTitle(), dialog.labelText(QFileDialog::Accept), dialog.labelText(QFileDialog::Reject),
            dialog.labelText(QFileDialog::LookIn), dialog.labelText(QFileDialog::FileName), dialog.nameFilters(),
            dialog.parentWidget(), dialog.isModal() };
        dialog.reject();
    };

    std::optional<QString> file = QStringLiteral("(unberührt)");
    whenOpen([&] { file = chooser.chooseFile({ QStringLiteral("Bild auswählen"), true, &panel }); }, look);
    EXPECT_EQ(file, std::nullopt) << "cancelled, nothing is chosen";
    EXPECT_EQ(seen.title, QStringLiteral("Bild auswählen"));
    EXPECT_EQ(seen.accept, QStringLiteral("Öffnen"));
    EXPECT_EQ(seen.reject, QStringLiteral("Abbrechen"));
    EXPECT_EQ(seen.lookIn, QStringLiteral("Suchen in:"));
    EXPECT_EQ(seen.name, QStringLiteral("Dateiname:"));
    EXPECT_EQ(seen.parent, &panel);
    EXPECT_TRUE(seen.modal);
    // Pictures only: one filter of picture names, no catch-all.
    ASSERT_EQ(seen.filters.size(), 1);
    EXPECT_TRUE(seen.filters.first().startsWith(QStringLiteral("Bilder (")));
    for (const char* pattern : { "*.png", "*.jpg", "*.jpeg", "*.gif", "*.bmp" })
        EXPECT_TRUE(seen.filters.first().contains(QString::fromLatin1(pattern))) << pattern;
    EXPECT_FALSE(seen.filters.first().contains(QStringLiteral("(*)")));
    EXPECT_FALSE(seen.filters.first().contains(QStringLiteral(" * ")));

    whenOpen([&] { file = chooser.chooseFile({ QStringLiteral("Datei auswählen"), false, &panel }); }, look);
    EXPECT_EQ(seen.title, QStringLiteral("Datei auswählen"));
    EXPECT_EQ(seen.filters, QStringList { QStringLiteral("Alle Dateien (*)") });

    std::optional<QStringList> folders = QStringList { QStringLiteral("(unberührt)") };
    whenOpen([&] { folders = chooser.chooseFolders({ QStringLiteral("Ordner hinzufügen"), false, &panel }); }, look);
    EXPECT_EQ(folders, std::nullopt);
    EXPECT_EQ(seen.title, QStringLiteral("Ordner hinzufügen"));
    EXPECT_EQ(seen.accept, QStringLiteral("Auswählen"));
    EXPECT_EQ(seen.name, QStringLiteral("Ordner:"));
}

TEST(DialogFileChooser, AnswersTheChosenFile)
{
    TestEnv env;
    env.write("Bilder/foto.png", "png");
    QWidget panel;
    panel.show();
    DialogFileChooser chooser;
    std::optional<QString> file;
    whenOpen(
        [&] {
            file = chooser.chooseFile({ QStringLiteral("Bild auswählen"), true, &panel });
        },
        [&](QFileDialog& dialog) {
            dialog.selectFile(env.path("Bilder/foto.png"));
            QMetaObject::invokeMethod(&dialog, "accept");
        });
    EXPECT_EQ(file, env.path("Bilder/foto.png"));
}

} // namespace
