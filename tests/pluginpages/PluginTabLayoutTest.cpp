// The settings tab "Plugins" as the panel shows it: inset like the other tabs, its
// rows' switches and buttons whole and clear of the scroll bar (also of one that
// lies over the content), long names and descriptions cut with an ellipsis.
#include "PagesFixture.h"
#include "views/Screens.h"

#include "panel/views/Controls.h"
#include "panel/views/MainView.h"
#include "panel/views/Preferences.h"
#include "panel/views/Symbols.h"
#include "plugins/views/PluginOptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProxyStyle>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>

#include <algorithm>

namespace {

// A style whose scroll bars lie over the content, as many desktops draw them; set
// for the whole application while it lives.
class OverlayScrollBars : public QProxyStyle {
public:
    OverlayScrollBars()
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
    {
    }
    int styleHint(
        StyleHint hint, const QStyleOption* option, const QWidget* widget, QStyleHintReturn* returned) const override
    {
        if (hint == SH_ScrollBar_Transient)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

class StyleForTheTest {
public:
    explicit StyleForTheTest(QStyle* style)
        : before_(QApplication::style()->name())
    {
        QApplication::setStyle(style);
    }
    ~StyleForTheTest() { QApplication::setStyle(QStyleFactory::create(before_)); }

private:
    QString before_;
};

// The longest description and name a manifest may have.
const QString longSummary
    = QStringLiteral("Fasst die Nachrichten des Tages zusammen, sortiert sie nach Absender und Dringlichkeit, "
                     "schlägt passende Antworten vor, legt Erinnerungen für offene Punkte an und meldet sich am "
                     "Abend mit einer kurzen Übersicht über alles, was noch zu erledigen ist.");
const QString longName = QStringLiteral("MESSENGER-ÜBERWACHUNG WÄHREND MEETINGS, WORKSHOPS UND WOCHENENDE");

class PluginTabLayoutTest : public PagesTest {
protected:
    // Enough plug-ins that the tab scrolls; some with a long name and description,
    // some with settings (a gear beside the switch).
    void installMany()
    {
        for (int i = 0; i < 14; ++i) {
            const QString id = QStringLiteral("plugin-%1").arg(i);
            QJsonObject extra { { "summary", i % 2 ? longSummary : QStringLiteral("Kurz") } };
            if (i % 3 == 0)
                extra.insert("settings",
                    QJsonArray { QJsonObject { { "key", "an" }, { "title", "An" }, { "type", "toggle" } } });
            const QString name = i == 1 ? longName : QStringLiteral("Plugin %1").arg(i);
            writePlugin(folder(), id, linkPlugin(id, name, { QStringLiteral("befehl%1").arg(i) }, extra));
        }
        for (int i = 0; i < 3; ++i) {
            const QString id = QStringLiteral("neu-%1").arg(i);
            writePlugin(catalogue(), id,
                linkPlugin(id, QStringLiteral("Neu %1").arg(i), { QStringLiteral("neu%1").arg(i) },
                    { { "summary", longSummary } }));
        }
        plugins().reload();
        ASSERT_TRUE(plugins().issues().isEmpty()) << plugins().issues().join("\n").toStdString();
    }

    // The panel on the settings page, at the tab `tab`.
    void open(const QString& tab)
    {
        if (!view) {
            view = std::make_unique<MainView>(*model);
            view->show();
        }
        model->preferencesTab = tab;
        model->go(QStringLiteral("settings"));
        settle();
        view->refresh();
        settle();
    }

    Preferences* preferences() const { return view->findChild<Preferences*>(); }
    // The scroll area of the settings page (the tab's own content scrolls in it).
    QScrollArea* page() const { return preferences()->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly); }
    // `widget`'s rectangle in the page's visible area.
    QRect inPage(QWidget* widget) const
    {
        return QRect(widget->mapTo(page()->viewport(), QPoint(0, 0)), widget->size());
    }

    // A control is clipped when some widget it sits in is narrower than it needs.
    static bool clipped(QWidget* control)
    {
        const QRect own(control->mapToGlobal(QPoint(0, 0)), control->size());
        for (QWidget* outer = control->parentWidget(); outer; outer = outer->parentWidget()) {
            const QRect room(outer->mapToGlobal(QPoint(0, 0)), outer->size());
            if (own.left() < room.left() || own.right() > room.right())
                return true;
            if (outer == control->window())
                break;
        }
        return false;
    }

    std::unique_ptr<MainView> view;
};

} // namespace

TEST_F(PluginTabLayoutTest, InsetLikeTheOtherTabsWithWholeControlsClearOfTheScrollBar)
{
    const StyleForTheTest overlay(new OverlayScrollBars);
    installMany();
    open(QStringLiteral("Bilder"));
    QWidget* field = view->findChild<QLineEdit*>(QStringLiteral("imageModel"));
    ASSERT_NE(field, nullptr);
    const QRect pictureRow = inPage(field->parentWidget());

    for (const bool store : { false, true }) {
        model->storeOpen = store;
        open(QStringLiteral("Plugins"));
        auto* options = view->findChild<PluginOptions*>();
        ASSERT_NE(options, nullptr);
        const QList<QScrollBar*> bars = preferences()->findChildren<QScrollBar*>();
        if (!store) {
            ASSERT_TRUE(std::any_of(bars.begin(), bars.end(), [](QScrollBar* bar) { return bar->isVisible(); }))
                << "the tab is meant to scroll";
        }
        saveScreenshot(*view, store ? QStringLiteral("store") : QStringLiteral("installed"));

        // The search row starts where the rows of the other tabs start.
        QWidget* search = options->findChild<QLineEdit*>(QStringLiteral("needle"))->parentWidget();
        EXPECT_EQ(inPage(search).left(), pictureRow.left());

        const QList<QWidget*> rows = options->findChildren<QWidget*>(QStringLiteral("pluginRow"));
        ASSERT_EQ(rows.size(), store ? 3 : 14);
        for (QWidget* row : rows) {
            const QString id = row->property("pluginId").toString();
            EXPECT_EQ(inPage(row).left(), pictureRow.left()) << id.toStdString();
            EXPECT_LE(inPage(row).right(), pictureRow.right()) << id.toStdString();
            for (QAbstractButton* control : row->findChildren<QAbstractButton*>()) {
                const std::string what = id.toStdString() + " " + control->objectName().toStdString() + " "
                    + control->text().toStdString();
                EXPECT_GE(control->width(), control->sizeHint().width()) << what;
                EXPECT_FALSE(clipped(control)) << what;
                const QRect own(control->mapToGlobal(QPoint(0, 0)), control->size());
                for (QScrollBar* bar : bars) {
                    const QRect covered(bar->mapToGlobal(QPoint(0, 0)), bar->size());
                    EXPECT_FALSE(bar->isVisible() && own.intersects(covered)) << what;
                }
            }
        }
    }
}

TEST_F(PluginTabLayoutTest, LongNamesAndDescriptionsEndInAnEllipsis)
{
    installMany();
    open(QStringLiteral("Plugins"));
    auto* options = view->findChild<PluginOptions*>();
    ASSERT_NE(options, nullptr);
    for (QWidget* row : options->findChildren<QWidget*>(QStringLiteral("pluginRow"))) {
        const QString id = row->property("pluginId").toString();
        auto* name = row->findChild<LinesLabel*>(QStringLiteral("name"));
        auto* detail = row->findChild<LinesLabel*>(QStringLiteral("detail"));
        ASSERT_TRUE(name && detail) << id.toStdString();
        ASSERT_EQ(name->shownLines().size(), 1) << id.toStdString();
        const QStringList lines = detail->shownLines();
        if (name->text() == longName) {
            ASSERT_GT(QFontMetricsF(name->font()).horizontalAdvance(longName), name->width()) << "it fits";
            EXPECT_TRUE(name->shownLines().first().endsWith(QStringLiteral("…")));
            EXPECT_EQ(shownTip(name->toolTip()), longName);
        }
        if (detail->text() == longSummary) {
            ASSERT_EQ(lines.size(), 2) << id.toStdString();
            EXPECT_TRUE(lines.last().endsWith(QStringLiteral("…"))) << lines.last().toStdString();
            EXPECT_EQ(shownTip(detail->toolTip()), longSummary);
            // Two lines of the caption font, not a cut third one.
            EXPECT_EQ(detail->height(), detail->heightForWidth(detail->width()));
        } else {
            EXPECT_EQ(lines, QStringList { detail->text() }) << id.toStdString();
            EXPECT_TRUE(detail->toolTip().isEmpty());
        }
    }
}

// The store over the catalogue that ships with the program: every entry drawn with
// an icon of the set, none with the letter of the fallback glyph.
TEST_F(PluginTabLayoutTest, TheShippedCatalogueShowsItsIcons)
{
    plugins().catalogFolder = resourcePath(QStringLiteral("Catalog"));
    plugins().reload();
    model->storeOpen = true;
    open(QStringLiteral("Plugins"));
    auto* options = view->findChild<PluginOptions*>();
    ASSERT_NE(options, nullptr);
    const QList<QWidget*> rows = options->findChildren<QWidget*>(QStringLiteral("pluginRow"));
    EXPECT_EQ(
        rows.size(), QDir(resourcePath(QStringLiteral("Catalog"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    for (QWidget* row : rows) {
        auto* icon = row->findChild<SymbolView*>(QStringLiteral("icon"));
        ASSERT_NE(icon, nullptr);
        EXPECT_TRUE(Symbols::known(icon->symbol()))
            << row->property("pluginId").toString().toStdString() << ": " << icon->symbol().toStdString();
    }
    saveScreenshot(*view);
    auto* page = preferences()->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
    page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum() / 2);
    saveScreenshot(*view, QStringLiteral("middle"));
    page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum());
    saveScreenshot(*view, QStringLiteral("end"));
}
