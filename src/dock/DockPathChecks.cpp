// The self-check group of the dock's slot order: tools and applications mixed in
// one saved order, keys moved within it, and the tool folders' editing.
#include "dock/DockGroups.h"
#include "dock/DockPaths.h"
#include "selfcheck/Check.h"
#include "selfcheck/Groups.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

namespace selfcheck {

namespace {

void mixedPositionTests(Run&)
{
    const QStringList tools { QStringLiteral("tool:chat"), QStringLiteral("tool:slack") };
    const QStringList apps { QStringLiteral("/A"), QStringLiteral("/B") };
    const QStringList mixed = DockPaths::sequence(apps, tools, apps);
    ENSURE(mixed == (QStringList { "tool:chat", "tool:slack", "/A", "/B" }));
    const QStringList moved = DockPaths::merged(mixed, { QStringLiteral("tool:chat") }, 3);
    ENSURE(moved == (QStringList { "tool:slack", "/A", "tool:chat", "/B" }));
    ENSURE(DockPaths::sequence(moved, tools, apps) == moved);
    ENSURE(DockPaths::sequence(moved, { QStringLiteral("tool:chat") }, { QStringLiteral("/B") })
        == (QStringList { "tool:chat", "/B" }));
    ENSURE(DockPaths::merged(moved, { QStringLiteral("/B") }, 0)
        == (QStringList { "/B", "tool:slack", "/A", "tool:chat" }));
    say({ QStringLiteral("Mixed app and plugin positions OK") });

    // Folders made and unmade, and pins placed in the order.
    DockGroups groups({ { "a" }, { "b" }, { "c" }, { "c" } });
    groups.group({ QStringLiteral("a") }, QStringLiteral("b"));
    ENSURE(groups.groups == (QList<QStringList> { { "b", "a" }, { "c" } }));
    groups.group({ QStringLiteral("c") }, QStringLiteral("a"));
    ENSURE(groups.groups == (QList<QStringList> { { "b", "a", "c" } }));
    groups.split({ QStringLiteral("a") });
    ENSURE(groups.groups == (QList<QStringList> { { "b", "c" }, { "a" } }));
    groups.remove({ QStringLiteral("c") });
    ENSURE(groups.groups == (QList<QStringList> { { "b" }, { "a" } }));
    ENSURE(DockPaths::merged({ "a", "b", "c" }, { "a", "d", "d" }, 2) == (QStringList { "b", "a", "d", "c" }));

    // The newest downloads: unfinished names left out, newest first, equal dates in
    // listing order, ten at most.
    ENSURE(DockPaths::unfinished(QStringLiteral("a.PART")) && DockPaths::unfinished(QStringLiteral("b.crdownload"))
        && DockPaths::unfinished(QStringLiteral("c.Download")) && !DockPaths::unfinished(QStringLiteral("d.pdf")));
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1700000000);
    QList<DockPaths::Dated> dated;
    for (int i = 0; i < 12; ++i)
        dated.append({ QString::number(i), start.addSecs(i % 3) });
    QStringList ranked;
    for (const DockPaths::Dated& entry : DockPaths::ranked(dated))
        ranked << entry.path;
    ENSURE(ranked == (QStringList { "2", "5", "8", "11", "1", "4", "7", "10", "0", "3" }));

    // The copy guards: an item already in the folder stays as it is, and a folder
    // is never copied into itself or into a folder inside it.
    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/local.delvane.test.")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral("-XXXXXX"));
    ENSURE(scratch.isValid());
    const QString folder = scratch.filePath(QStringLiteral("Ordner"));
    const QString inner = folder + QStringLiteral("/Innen");
    ENSURE(QDir().mkpath(inner));
    QFile kept(folder + QStringLiteral("/Notiz.txt"));
    ENSURE(kept.open(QIODevice::WriteOnly) && kept.write("Notiz") == 5);
    kept.close();
    surely(__FILE__, __LINE__, [&] { DockPaths::copy(kept.fileName(), folder); });
    ENSURE(QDir(folder).entryList(QDir::Files) == QStringList { QStringLiteral("Notiz.txt") });
    for (const QString& into : { folder, inner }) {
        bool refused = false;
        try {
            DockPaths::copy(folder, into);
        } catch (const Failure&) {
            refused = true;
        }
        ENSURE(refused);
    }
    ENSURE(QDir(inner).isEmpty());
    say({ QStringLiteral("Dock · groups, ungroup, pin order, downloads, duplicate and recursion guards OK") });
}
// The first lines of its step: the mail's group follows, as the folders' groups
// register in the order of the folders.
const Group mixedPositions("DockAndPlugins", mixedPositionTests);

} // namespace

} // namespace selfcheck
