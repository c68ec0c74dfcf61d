#include "panel/Model.h"

#include "base/TextFold.h"
#include "panel/AppShell.h"
#include "panel/Pages.h"
#include "panel/PanelKey.h"
#include "platform/Workspace.h"

bool Model::key(const PanelKey& event)
{
    using K = PanelKey;
    const int code = event.code;

    // The page of a feature's command takes its keys first (a held Return on the
    // keyboard cleaner's page does nothing).
    if (const NativePage* tool = Pages::nativeOf(*this); tool && tool->key)
        if (std::optional<bool> handled = tool->key(*this, event))
            return *handled;

    // The action sheet takes every key while it is open.
    if (actionOpen()) {
        if (code == K::Escape || (code == K::K && event.command)) {
            actionOpen = false;
            return true;
        }
        const QList<Row> list = actionsForSelection();
        const int count = int(list.size());
        if (count == 0)
            return true;
        if (code == K::Down)
            actionIndex = (actionIndex() + count + 1) % count;
        else if (code == K::Up)
            actionIndex = (actionIndex() + count - 1) % count;
        else if (code == K::Return) {
            actionOpen = false;
            const Row& chosen = list[std::clamp(actionIndex(), 0, count - 1)];
            if (chosen.run)
                chosen.run();
        }
        return true;
    }

    // Then the page's own keys (sending in a conversation, reloading a thread).
    const Page* page = Pages::find(route());
    if (page && page->key)
        if (std::optional<bool> handled = page->key(*this, event))
            return *handled;

    auto escape = [this] {
        if (!homeView())
            back();
        else
            appShell().hide();
        return true;
    };
    if (normal()) {
        if (code == K::BracketLeft && event.command) {
            back();
            return true;
        }
        if (code == K::K && event.command) {
            actionIndex = 0;
            actionOpen = true;
            return true;
        }
        if (code == K::Escape)
            return escape();
    } else {
        if (code == K::Escape)
            return escape();
        if (code == K::BracketLeft && event.command) {
            back();
            return true;
        }
    }

    if (route() == QStringLiteral("Eingabe") && code == K::Return && event.command) {
        const QString text = draft().trimmed();
        if (!loading() && !text.isEmpty() && ready() && submit)
            submit(text);
        return true;
    }

    if (!normal())
        return false;

    auto deleteKey = [this] {
        if (!query().isEmpty() || route().isEmpty())
            return false;
        back();
        return true;
    };
    const bool toRows = code == K::Down || code == K::Up || code == K::Return || code == K::Space;
    if (code == K::Delete)
        return deleteKey();
    if (event.command) {
        if (code == K::R) {
            if (page && page->beforeRefresh)
                page->beforeRefresh(*this);
            if (Pages::refreshAnywhere(*this))
                return true;
            if (page && page->refresh)
                page->refresh(*this);
            else
                go(route());
            return true;
        }
        if (code == K::Comma) {
            go(QStringLiteral("settings"));
            return true;
        }
    }
    if (!toRows)
        return false;

    const QList<Row> list = rows();
    const int count = int(list.size());
    if (count == 0)
        return false;
    const int i = std::clamp(selected(), 0, count - 1);
    const Row& row = list[i];
    auto runRow = [&] {
        if (event.command && row.path) {
            workspace().reveal({ *row.path });
            appShell().hide();
            return true;
        }
        if (row.run)
            row.run();
        return true;
    };

    switch (code) {
    case K::Down:
        selected = (i + count + 1) % count;
        return true;
    case K::Up:
        selected = (i + count - 1) % count;
        return true;
    case K::Return:
        // A "/word" of the start page may run itself ("/track" starts a timer).
        if (route().isEmpty() && StartLines::runCommand(*this, query()))
            return true;
        return runRow();
    case K::Space: {
        const QString& text = query();
        if (page && page->space && page->space(*this, row, count)) {
            if (row.run)
                row.run();
            return true;
        }
        if (text.startsWith('/')) {
            if (text.contains(' '))
                return false;
            return runRow();
        }
        return false;
    }
    default:
        return false;
    }
}
