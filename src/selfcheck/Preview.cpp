#include "selfcheck/Preview.h"

#include "agents/api/Chat.h"
#include "base/CheckedFile.h"
#include "base/Clock.h"
#include "base/LaunchOptions.h"
#include "panel/AppShell.h"
#include "panel/Model.h"
#include "panel/views/Panel.h"
#include "plugins/Plugins.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QWidget>

#include <cstdio>
#include <map>
#include <optional>

namespace {

struct PagePreview {
    std::function<bool(Model&)> show;
    std::function<QWidget*(Model&)> view;
};

std::map<QString, PagePreview>& pagePreviews()
{
    static std::map<QString, PagePreview> previews;
    return previews;
}

void say(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Ends the program through its shutdown order with `status`.
void finish(int status)
{
    std::fflush(stdout);
    appShell().terminate(status);
}

// A failed expectation: the line names this check's source and where it stopped.
void fatal(int line, const QString& what)
{
    say(QStringLiteral("Fatal error: main:%1: %2").arg(line).arg(what));
    finish(2);
}

// The one session the check puts on the list.
Chat previewSession()
{
    Chat chat;
    chat.address = QStringLiteral("test");
    chat.agent = QStringLiteral("codex");
    chat.cwd = QStringLiteral("/demo");
    chat.status = QStringLiteral("done");
    chat.turn = 1;
    chat.location = QStringLiteral("Vorschau");
    chat.name = QString();
    chat.depth = 0;
    chat.childCount = 0;
    return chat;
}

// Installs the "quarn" plug-in from the catalogue into the registry and switches
// it on, unless it is on; why not, when it cannot.
std::optional<QString> enableAgentTerminal()
{
    const QString id = QStringLiteral("quarn");
    Plugins& registry = plugins();
    if (registry.enabled(id))
        return std::nullopt;
    for (const PluginInfo& entry : registry.available()) {
        if (entry.id != id)
            continue;
        try {
            registry.install(entry);
        } catch (const Failure& failure) {
            return failure.message();
        }
    }
    registry.reload();
    if (!registry.enabled(id))
        registry.toggle(id, true);
    if (!registry.enabled(id))
        return QStringLiteral("Das Plugin „%1“ lässt sich nicht einschalten.").arg(id);
    return std::nullopt;
}

// Draws the view's whole bounds and encodes them as PNG; empty when it cannot.
QByteArray picture(QWidget* view)
{
    const QPixmap pixmap = view->grab(QRect(QPoint(0, 0), view->size()));
    if (pixmap.isNull())
        return {};
    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly) || !pixmap.toImage().save(&buffer, "PNG"))
        return {};
    return data;
}

bool write(const QString& path, const QByteArray& data)
{
    // A picture, for anyone to look at.
    return CheckedFile::replace(path, data, { 0644, 0 }) == 0;
}

// "--preview <page> <file>": the page with sample content, drawn into the file.
void runPagePreview(AppShell& shell, Model& m, const LaunchOptions& options)
{
    const auto found = pagePreviews().find(options.previewPage);
    if (found == pagePreviews().end() || !found->second.show(m)) {
        fatal(__LINE__, QStringLiteral("Für die Seite „%1“ gibt es keine Vorschau.").arg(options.previewPage));
        return;
    }
    // Once the page has been laid out with its content.
    QPointer<Model> weak(&m);
    const std::function<QWidget*(Model&)> own = found->second.view;
    appClock().after(0.3, &m, [weak, &shell, options, own] {
        if (!weak)
            return;
        auto* panel = qobject_cast<Panel*>(shell.panelWindow());
        QWidget* view = own ? own(*weak) : panel ? panel->contentView() : nullptr;
        const QByteArray png = view ? picture(view) : QByteArray();
        if (png.isEmpty() || !write(options.previewPath, png)) {
            fatal(__LINE__,
                QStringLiteral("Die Vorschau konnte nicht nach „%1“ geschrieben werden.").arg(options.previewPath));
            return;
        }
        say(QStringLiteral("Page %1 OK").arg(options.previewPage));
        finish(0);
    });
}

} // namespace

void runPreviewCheck(AppShell& shell, Model& m, const LaunchOptions& options, bool shortcutRegistered)
{
    if (!options.previewPage.isEmpty()) {
        runPagePreview(shell, m, options);
        return;
    }
    // 2. The panel's content view, drawn and encoded.
    auto* panel = qobject_cast<Panel*>(shell.panelWindow());
    QWidget* view = panel ? panel->contentView() : nullptr;
    if (!view) {
        finish(1);
        return;
    }
    const QByteArray png = picture(view);
    if (png.isEmpty()) {
        finish(1);
        return;
    }

    // 3. Into the file named by the last argument.
    const QString& path = options.previewPath;
    if (path.isEmpty() || !write(path, png)) {
        fatal(__LINE__, QStringLiteral("Die Vorschau konnte nicht nach „%1“ geschrieben werden.").arg(path));
        return;
    }

    // 4. and 5. The shortcut and the search field's focus.
    const int status = shortcutRegistered ? 0 : -1;
    QLineEdit* field = shell.searchField();
    const bool editing = field && field->isVisible() && field->hasFocus();
    say(QStringLiteral("hotkey %1 focus %2")
            .arg(status)
            .arg(editing ? QStringLiteral("true") : QStringLiteral("false")));
    if (status != 0 || !editing) {
        finish(1);
        return;
    }

    // 6. One agent-terminal session, and no listener that would replace the list.
    const Chat session = previewSession();
    m.listener = true;
    // A session's row opens its chat while the agent terminal's plug-in is on: on a
    // fresh install it is not, and the check puts it into its own throw-away
    // registry from the shipped catalogue (no event stream starts for it).
    if (const std::optional<QString> problem = enableAgentTerminal()) {
        fatal(__LINE__, *problem);
        return;
    }
    m.chats = QList<Chat> { session };

    // 7. "/ask", then the first row twice: the command opens the page, the
    // session's row opens its chat.
    m.query = QStringLiteral("/ask");
    m.selected = 0;
    QList<Row> rows = m.rows();
    if (rows.isEmpty() || !rows.first().run) {
        fatal(__LINE__, QStringLiteral("„/ask“ liefert keine Zeile."));
        return;
    }
    rows.first().run();
    rows = m.rows();
    if (rows.isEmpty() || !rows.first().run) {
        fatal(__LINE__, QStringLiteral("Die Seite „ask“ hat keine Zeile."));
        return;
    }
    rows.first().run();

    // 8. The toast.
    shell.toast(session.label() + QStringLiteral("  ·  ") + QStringLiteral("test"), session.state());

    // 9. Once the toast and the route change have settled.
    QPointer<Model> weak(&m);
    appClock().after(0.55, &m, [weak, &shell] {
        if (!weak)
            return;
        Model& model = *weak;
        if (model.route() == QStringLiteral("Chat") && shell.cardCount() == 1) {
            model.back();
            say(QStringLiteral("Chat selection and notification OK"));
            finish(0);
        } else {
            say(QStringLiteral("Chat test failed"));
            finish(1);
        }
    });
}

void providePagePreview(const QString& page, std::function<bool(Model&)> show, std::function<QWidget*(Model&)> view)
{
    pagePreviews()[page] = PagePreview { std::move(show), std::move(view) };
}
