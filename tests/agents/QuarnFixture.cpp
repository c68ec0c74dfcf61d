#include "QuarnFixture.h"

#include "base/Globals.h"
#include "plugins/Plugins.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QJsonObject terminal(const QString& address, const QString& status, std::optional<int> turn, const QJsonObject& extra)
{
    QJsonObject object { { "address", address }, { "agent", "codex" }, { "cwd", "/work/" + address },
        { "status", status }, { "state", "live" } };
    if (turn)
        object.insert("turn", *turn);
    // The extra entries go in last, so one named "state" or "cwd" replaces the default from above
    // instead of standing beside it.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        object.insert(it.key(), it.value());
    return object;
}

QuarnTest::QuarnTest()
{
    QDir().mkpath(quarn(""));
    QDir().mkpath(env.path(".local/bin"));
    // QFile::copy creates no folders and overwrites nothing, hence the mkpath of .local/bin before
    // it.
    QFile::copy(QStringLiteral(DELVANE_SOURCE_DIR "/tests/agents/fixtures/quarnctl"), QuarnClient::path());
    QFile(QuarnClient::path()).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    listSessions({});

    // The shipped plug-in, so that its module serves "send", "focus" and "peek".
    Plugins& registry = plugins();
    registry.folder = env.path("Plugins");
    registry.catalogFolder = env.path("Catalog");
    registry.modulesTable.clear();
    const QString source = resourcePath("Catalog/quarn.delvane");
    const QString target = registry.folder + "/quarn.delvane";
    QDir().mkpath(target);
    QDir().mkpath(registry.catalogFolder);
    for (const QString& name : QDir(source).entryList(QDir::Files))
        QFile::copy(source + "/" + name, target + "/" + name);
    // The reload follows the copying because the registry has to find the plug-in's files in its
    // folder before "quarn" can be switched on.
    registry.reload();
    if (!registry.enabled("quarn"))
        registry.toggle("quarn", true);

    setAppShell(&shell);
    dock.active = true;
    model->quarnStream = makeOwned<QuarnUpdates>(*model);
    QuarnClient::setTimeout(std::nullopt);
}

QuarnTest::~QuarnTest()
{
    // The order matters: the stream ends first, so the FIFO can close without waiting for a
    // reader, and the look-ups end and their queued events run while dock and model still exist.
    model->quarnStream->stop();
    closeEvents(false);
    dock.questions->waitForLookUps();
    drainEvents();
    QuarnClient::setTimeout(std::nullopt);
    setAppShell(nullptr);
    Plugins& registry = plugins();
    registry.setTablesForTesting({});
    registry.catalogFolder.clear();
}

void QuarnTest::listSessions(const QJsonArray& terminals) const
{
    env.write("quarn/ls.json", QJsonDocument(QJsonObject { { "terminals", terminals } }).toJson());
}

QStringList QuarnTest::clientCalls() const
{
    // Skipping empty parts drops the piece after the final line break, and a log without calls
    // gives an empty list.
    return QString::fromUtf8(readAll(quarn("calls"))).split('\n', Qt::SkipEmptyParts);
}

int QuarnTest::callsOf(const QString& command) const
{
    int count = 0;
    for (const QString& call : clientCalls())
        if (call.section(' ', 0, 0) == command)
            ++count;
    return count;
}

void QuarnTest::openEvents()
{
    ::mkfifo(quarn("events").toLocal8Bit().constData(), 0600);
    // Read and write: the open does not wait for a reader, and the reader sees
    // the end only when the test closes it.
    events_ = ::open(quarn("events").toLocal8Bit().constData(), O_RDWR | O_CLOEXEC);
    // The open has no O_CREAT, so it also fails here when mkfifo left nothing at that path.
    ASSERT_GE(events_, 0);
}

void QuarnTest::sendEvents(const QByteArray& bytes)
{
    ASSERT_EQ(::write(events_, bytes.constData(), size_t(bytes.size())), bytes.size());
}

namespace {
// Whether a process other than this one holds the FIFO open.
bool openedElsewhere(const QString& fifo)
{
    // The links in /proc name the resolved path, so a symbolic link in the test home's path would
    // otherwise never match.
    const QString target = QFileInfo(fifo).canonicalFilePath();
    const QString own = QString::number(::getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // This process holds the FIFO itself through events_ and would always be found.
        if (pid == own || !pid.front().isDigit())
            continue;
        const QDir fds(QStringLiteral("/proc/") + pid + QStringLiteral("/fd"));
        for (const QString& fd : fds.entryList(QDir::Files | QDir::System))
            if (QFile::symLinkTarget(fds.filePath(fd)) == target)
                return true;
    }
    return false;
}
} // namespace

void QuarnTest::closeEvents(bool toAReader)
{
    // -1 stands for closed, so the destructor may call this after a test has already closed the
    // stream.
    if (events_ < 0)
        return;
    // The reader sees the end only if it opened the FIFO before the last writer
    // went; a reader still starting would wait for a writer for ever.
    if (toAReader)
        waitUntil([&] { return openedElsewhere(quarn("events")); }, 10);
    ::close(events_);
    events_ = -1;
}

QByteArray QuarnTest::statusEvent(const QString& address, const QJsonObject& status)
{
    const QJsonObject event { { "params",
        QJsonObject {
            { "type", "status" }, { "terminal", address }, { "data", QJsonObject { { "status", status } } } } } };
    // Compact JSON has no line breaks of its own, so the one added here marks the end of the
    // event.
    return QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
}

bool QuarnTest::refreshed(double seconds)
{
    return waitUntil([this] { return !model->listener; }, seconds);
}

void QuarnTest::pass(double seconds)
{
    env.clock().advance(seconds);
    refreshed();
}

QStringList QuarnTest::listed() const
{
    QStringList out;
    for (const Chat& chat : model->chats())
        out << QStringLiteral("%1:%2:%3").arg(chat.address).arg(chat.depth).arg(chat.childCount);
    return out;
}
