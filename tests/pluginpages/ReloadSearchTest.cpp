#include "PagesFixture.h"

#include "panel/views/MainView.h"
#include "panel/views/ResultList.h"
#include "panel/views/SearchBox.h"
#include "plugins/views/PluginOptions.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

class ReloadSearchTest : public PagesTest { };

// A folder of thousands of plug-ins whose commands are indexed off the main thread:
// once "Neu laden" has listed a new plug-in on the page, typing its command in the
// panel's search field finds it at once, not only after a later redraw.
TEST_F(ReloadSearchTest, ACommandFoundByNeuLadenIsFoundByTheNextSearch)
{
    // Long keywords: the catalogue is far too large to index where it is asked for.
    const QString keywords = QString(QStringLiteral("werkzeug liste befehl startseite ")).repeated(14);
    for (int i = 0; i < 2500; ++i) {
        const QString id = QStringLiteral("menge-%1").arg(i);
        writePlugin(folder(), id,
            linkPlugin(id, QStringLiteral("Menge %1").arg(i), { "los", id }, { { "keywords", keywords } }));
    }
    plugins().reload();
    ASSERT_EQ(plugins().installed().size(), 2500) << plugins().issues().join("\n").toStdString();

    MainView panel(*model);
    panel.resize(680, 520);
    panel.show();
    PluginOptions options(*model);
    options.resize(640, 500);
    options.show();
    settle();
    // The launch's index is in before the user reloads.
    model->commandRows(QStringLiteral("los"));
    ASSERT_TRUE(waitUntil([&] { return model->commandsIndexed(); }, 60));

    writePlugin(folder(), "frisch", linkPlugin("frisch", "Frisch", { "frischbefehl" }));
    const auto listed = [&] {
        return options.findChild<QLabel*>(QStringLiteral("header"))->text() == QStringLiteral("Meine Plugins · 2501");
    };
    ASSERT_FALSE(listed());
    button(&options, QStringLiteral("Neu laden"))->click();
    ASSERT_TRUE(waitUntil(listed, 60));

    // The whole command in one keystroke (as a paste or an input method gives it),
    // and the rows the list is drawn from, before anything else has run.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("/frischbefehl"));
    QCoreApplication::sendEvent(panel.searchBox(), &press);
    ASSERT_EQ(model->query(), QStringLiteral("/frischbefehl"));
    const QList<Row> rows = model->rows();
    ASSERT_FALSE(rows.isEmpty());
    EXPECT_EQ(rows.first().tag, QStringLiteral("/frischbefehl"));

    settle();
    ResultList* list = panel.list();
    ASSERT_GT(list->count(), 0) << "the new command is offered";
    ASSERT_NE(list->rowView(0), nullptr);
    EXPECT_EQ(list->rowView(0)->row().tag, QStringLiteral("/frischbefehl"));
    EXPECT_EQ(list->rowView(0)->row().title, QStringLiteral("Frisch"));
}

} // namespace
