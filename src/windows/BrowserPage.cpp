// The browser-tab page of the panel: two rows that list a browser's tabs, then the
// tabs listed last, narrowed by the query.
#include "windows/internal/TabSearch.h"

#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/Pages.h"
#include "panel/Seams.h"

#include <QPointer>

// Turns the model's data into rows and splits them by kind. Running a listing row replaces that
// data, so the next call here produces the tab rows.
QList<Row> BrowserPage::rows(Model& model)
{
    QList<Row> fixed;
    QList<Row> tabs;
    for (const BrowserRow& source : browserRows(model.data)) {
        Row row;
        row.icon = source.icon;
        row.title = source.title;
        row.sub = source.subtitle;
        row.tag = source.tag;
        // The row's action can be run after the model has gone, so the model is tested at the
        // start and again when the result arrives.
        QPointer<Model> self(&model);
        if (source.kind == BrowserRow::Kind::ListTabs) {
            const bool safari = source.safari;
            row.run = [self, source, safari] {
                if (!self)
                    return;
                self->runTool<QList<Record>>(
                    BrowserRow::command(), [source] { return source.run(); },
                    [self, safari](QList<Record> listed) {
                        if (!self)
                            return;
                        // Counted before the move, which leaves the list without its records.
                        const int count = int(listed.size());
                        self->data = std::move(listed);
                        self->notice = browserTabsNotice(count, safari);
                    });
            };
            fixed.append(row);
        } else {
            // The list handed back is not used for a tab row: the callback resets the model and
            // then hides the shell.
            row.run = [self, source] {
                if (!self)
                    return;
                self->runTool<QList<Record>>(
                    BrowserRow::command(), [source] { return source.run(); },
                    [self](QList<Record>) {
                        if (!self)
                            return;
                        self->reset(QString(), true, std::nullopt);
                        appShell().hide();
                    });
            };
            tabs.append(row);
        }
    }
    // Only the tabs go through the filter. With two listing rows and five tabs of which one
    // matches, three rows remain, the listing rows first.
    return fixed + model.filterRows(tabs);
}

namespace {
const Registration browserPage([] {
    Seams::provide<&Model::browserPluginRows>(&BrowserPage::rows);
    NativePage page;
    page.plugin = QStringLiteral("browser");
    page.rows = [](Model& m, const PluginInfo&) { return m.browserPluginRows(); };
    Pages::addNative(std::move(page));
});
} // namespace
