#include "base/Defaults.h"

#include "base/BoundedFile.h"

#include "base/CheckedFile.h"
#include "base/Globals.h"
#include "base/UniqueFd.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QThread>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {
// Binary values are kept as {"$data": base64} so they stay apart from text.
const QString dataKey = QStringLiteral("$data");
constexpr qint64 maximumFileSize = 64 * 1024 * 1024;
// A save takes milliseconds; a temporary file this old belongs to a write that
// was killed, not to one still running in another process.
constexpr qint64 staleTemporarySeconds = 10;
// Every store of a folder takes this lock around reading, merging and writing its
// file, so that two programs on one settings file keep each other's changes.
const QString lockName = QStringLiteral(".settings.lock");
// A holder that does not let go by then (a stopped process) is not waited for.
constexpr int lockWaitMilliseconds = 2000;

QMutex reporterLock;
Defaults::ProblemReporter& installedReporter()
{
    static Defaults::ProblemReporter reporter;
    return reporter;
}
QStringList& waitingProblems()
{
    static QStringList problems;
    return problems;
}

void report(const QString& text)
{
    Defaults::ProblemReporter reporter;
    {
        QMutexLocker lock(&reporterLock);
        if (!installedReporter()) {
            waitingProblems().append(text);
            return;
        }
        reporter = installedReporter();
    }
    reporter(text);
}

struct FileContents {
    enum class State { Missing, Read, Unusable };
    State state = State::Missing;
    QByteArray bytes;
    QString reason; // with Unusable
};

// The settings file through the bounded reader; what keeps it from being read is
// said in the words of the settings message.
FileContents readSettingsFile(const QString& path)
{
    using State = FileContents::State;
    using Problem = BoundedFile::Problem;
    BoundedFile file = BoundedFile::read(path, maximumFileSize);
    switch (file.problem) {
    case Problem::None:
        return { State::Read, std::move(file.bytes), {} };
    case Problem::Missing:
        return { State::Missing, {}, {} };
    case Problem::Link:
        return { State::Unusable, {}, QStringLiteral("ein symbolischer Link") };
    case Problem::NotRegular:
        return { State::Unusable, {}, QStringLiteral("keine reguläre Datei") };
    case Problem::TooLarge:
    case Problem::Grew:
        return { State::Unusable, {}, QStringLiteral("größer als %1 MB").arg(maximumFileSize >> 20) };
    case Problem::System:
        break;
    }
    return { State::Unusable, {}, systemText(file.error) };
}

// Holds the settings folder's lock while it lives, or nothing when the lock file
// cannot be had: a save without the lock is still whole, only not merged.
class FolderLock {
public:
    explicit FolderLock(const QString& folder)
        : fd_(::open(QFile::encodeName(folder + QLatin1Char('/') + lockName).constData(),
            O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600))
    {
        for (int waited = 0; fd_ && ::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0; waited += 5) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || waited >= lockWaitMilliseconds) {
                fd_.reset();
                break;
            }
            QThread::msleep(5);
        }
    }

private:
    UniqueFd fd_;
};

QMutex registryLock;
std::unique_ptr<Defaults>& standardStore()
{
    static std::unique_ptr<Defaults> store;
    return store;
}
QString& standardOverride()
{
    static QString path;
    return path;
}
QHash<QString, std::shared_ptr<Defaults>>& suites()
{
    static QHash<QString, std::shared_ptr<Defaults>> open;
    return open;
}

bool isStringArray(const QJsonValue& value)
{
    if (!value.isArray())
        return false;
    for (const QJsonValue& item : value.toArray())
        if (!item.isString())
            return false;
    return true;
}

bool isStringObject(const QJsonValue& value)
{
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    if (object.size() == 1 && object.contains(dataKey))
        return false;
    for (auto it = object.begin(); it != object.end(); ++it)
        if (!it.value().isString())
            return false;
    return true;
}

bool isData(const QJsonValue& value)
{
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    return object.size() == 1 && object.value(dataKey).isString();
}
} // namespace

Defaults::Stamp Defaults::stampOf(const QString& path)
{
    struct stat info { };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return { true, qint64(info.st_dev), qint64(info.st_ino), qint64(info.st_size),
        qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
        qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec };
}

Defaults::Defaults(QString filePath, QObject* parent)
    : QObject(parent)
    , path_(std::move(filePath))
{
    std::optional<QString> problem;
    {
        QWriteLocker lock(&lock_);
        problem = load();
    }
    if (problem)
        report(*problem);
}

void Defaults::setProblemReporter(ProblemReporter reporter)
{
    QStringList waiting;
    {
        QMutexLocker lock(&reporterLock);
        installedReporter() = reporter;
        if (reporter)
            waiting.swap(waitingProblems());
    }
    for (const QString& text : std::as_const(waiting))
        reporter(text);
}

std::optional<QJsonObject> Defaults::decode(const QByteArray& bytes)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QString Defaults::settingsFolder()
{
    return home() + "/.config/Delvane";
}

QString Defaults::suitePath(const QString& name)
{
    QString safe = name;
    safe.replace('/', '_');
    return settingsFolder() + "/" + safe + ".json";
}

Defaults& Defaults::standard()
{
    QMutexLocker lock(&registryLock);
    std::unique_ptr<Defaults>& store = standardStore();
    if (!store) {
        QString path = standardOverride().isEmpty() ? suitePath(QStringLiteral("local.delvane")) : standardOverride();
        store = std::make_unique<Defaults>(path);
    }
    return *store;
}

void Defaults::setStandardPath(const QString& filePath)
{
    QMutexLocker lock(&registryLock);
    standardOverride() = filePath;
    // Readers may still hold the old store; it is kept alive until the next switch.
    static std::unique_ptr<Defaults> retired;
    retired = std::move(standardStore());
    suites().clear();
    QMutexLocker problems(&reporterLock);
    waitingProblems().clear();
}

std::shared_ptr<Defaults> Defaults::suite(const QString& name)
{
    QMutexLocker lock(&registryLock);
    auto& open = suites();
    auto it = open.find(name);
    if (it != open.end())
        return it.value();
    auto store = std::make_shared<Defaults>(suitePath(name));
    open.insert(name, store);
    return store;
}

void Defaults::removeSuite(const QString& name)
{
    QMutexLocker lock(&registryLock);
    if (auto it = suites().find(name); it != suites().end()) {
        it.value()->clear();
        suites().erase(it);
    }
    QFile::remove(suitePath(name));
}

QString Defaults::filePath() const
{
    return path_;
}

std::optional<QString> Defaults::load()
{
    CheckedFile::removeLeftovers(path_, staleTemporarySeconds);
    // Taken before the read: a file replaced in between is read again at the next save.
    stamp_ = stampOf(path_);
    FileContents file = readSettingsFile(path_);
    if (file.state == FileContents::State::Missing)
        return std::nullopt;
    if (file.state == FileContents::State::Read) {
        if (std::optional<QJsonObject> object = decode(file.bytes)) {
            values_ = std::move(*object);
            return std::nullopt;
        }
        file.reason = QStringLiteral("unvollständig oder kein gültiges JSON");
    }
    return putAside(file.reason);
}

std::optional<QString> Defaults::putAside(const QString& reason)
{
    const CheckedFile::Aside aside = CheckedFile::moveAside(path_, QStringLiteral(".defekt-"));
    if (aside.error != 0) {
        keepFile_ = true;
        return QStringLiteral("Die Einstellungen in %1 sind nicht lesbar (%2) und konnten nicht beiseitegelegt "
                              "werden (%3). Es gelten die Standardwerte; Änderungen werden nicht gespeichert.")
            .arg(path_, reason, systemText(aside.error));
    }
    // The new place comes last: where the text is cut to fit, its end stays.
    return QStringLiteral("Die Einstellungen waren nicht lesbar (%1); es gelten die Standardwerte. Die Datei liegt "
                          "jetzt unter %2")
        .arg(reason, aside.path);
}

// What another program saved since this store last read or wrote the file comes
// in first; the keys this store changed since its last save go on top.
std::optional<QString> Defaults::merge()
{
    const Stamp now = stampOf(path_);
    if (now == stamp_)
        return std::nullopt;
    FileContents file = readSettingsFile(path_);
    std::optional<QJsonObject> saved;
    if (file.state == FileContents::State::Missing) {
        saved = QJsonObject();
    } else if (file.state == FileContents::State::Read) {
        saved = decode(file.bytes);
        if (!saved)
            file.reason = QStringLiteral("unvollständig oder kein gültiges JSON");
    }
    if (!saved) {
        // Someone left a file that does not load: it is kept, and this store's
        // settings are what gets written.
        std::optional<QString> problem = putAside(file.reason);
        stamp_ = stampOf(path_);
        return problem;
    }
    for (const QString& key : std::as_const(dirty_)) {
        if (const auto it = values_.constFind(key); it != values_.constEnd())
            saved->insert(key, it.value());
        else
            saved->remove(key);
    }
    values_ = std::move(*saved);
    stamp_ = now;
    return std::nullopt;
}

QStringList Defaults::save()
{
    if (keepFile_)
        return {};
    QStringList problems;
    const auto failed = [this, &problems](const QString& reason) {
        if (!std::exchange(saveFailing_, true))
            problems.append(QStringLiteral("Einstellungen konnten nicht gespeichert werden: %1. Die zuvor "
                                           "gespeicherten bleiben erhalten.")
                                .arg(reason.isEmpty() ? QStringLiteral("unbekannter Fehler") : reason));
        return problems;
    };
    const QString folder = QFileInfo(path_).absolutePath();
    if (!QFileInfo(folder).isDir() && !makePrivateFolder(folder)) {
        const QString problem = homeProblem();
        return failed(problem.isEmpty() ? QStringLiteral("der Ordner %1 lässt sich nicht anlegen").arg(folder)
                                        : problem.chopped(1));
    }
    const FolderLock lock(folder);
    if (std::optional<QString> problem = merge())
        problems.append(*problem);
    if (keepFile_)
        return problems;
    const QByteArray bytes = QJsonDocument(values_).toJson(QJsonDocument::Compact);
    // Never a file the next start would refuse to read.
    if (bytes.size() > maximumFileSize)
        return failed(QStringLiteral("sie wären größer als %1 MB").arg(maximumFileSize >> 20));
    if (const int error = CheckedFile::replace(path_, bytes))
        return failed(systemText(error));
    stamp_ = stampOf(path_);
    dirty_.clear();
    saveFailing_ = false;
    return problems;
}

void Defaults::store(const QString& key, const QJsonValue& value)
{
    QStringList problems;
    {
        QWriteLocker lock(&lock_);
        if (value.isUndefined())
            values_.remove(key);
        else
            values_.insert(key, value);
        dirty_.insert(key);
        problems = save();
    }
    for (const QString& problem : std::as_const(problems))
        report(problem);
    Q_EMIT changed(key);
}

bool Defaults::contains(const QString& key) const
{
    QReadLocker lock(&lock_);
    return values_.contains(key);
}

QJsonValue Defaults::raw(const QString& key) const
{
    QReadLocker lock(&lock_);
    return values_.value(key);
}

std::optional<bool> Defaults::optBoolean(const QString& key) const
{
    const QJsonValue value = raw(key);
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<qint64> Defaults::optInteger(const QString& key) const
{
    const QJsonValue value = raw(key);
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::floor(number) != number || std::fabs(number) > 9.007199254740992e15)
        return std::nullopt;
    return static_cast<qint64>(number);
}

std::optional<double> Defaults::optNumber(const QString& key) const
{
    const QJsonValue value = raw(key);
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

std::optional<QString> Defaults::optString(const QString& key) const
{
    const QJsonValue value = raw(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<QStringList> Defaults::optStringList(const QString& key) const
{
    const QJsonValue value = raw(key);
    if (!isStringArray(value))
        return std::nullopt;
    QStringList list;
    for (const QJsonValue& item : value.toArray())
        list << item.toString();
    return list;
}

std::optional<Defaults::StringMap> Defaults::optStringMap(const QString& key) const
{
    const QJsonValue value = raw(key);
    if (!isStringObject(value))
        return std::nullopt;
    StringMap map;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it)
        map.insert(it.key(), it.value().toString());
    return map;
}

std::optional<QByteArray> Defaults::optData(const QString& key) const
{
    const QJsonValue value = raw(key);
    if (!isData(value))
        return std::nullopt;
    return QByteArray::fromBase64(value.toObject().value(dataKey).toString().toLatin1());
}

bool Defaults::boolean(const QString& key, bool fallback) const
{
    return optBoolean(key).value_or(fallback);
}
qint64 Defaults::integer(const QString& key, qint64 fallback) const
{
    return optInteger(key).value_or(fallback);
}
double Defaults::number(const QString& key, double fallback) const
{
    return optNumber(key).value_or(fallback);
}
QString Defaults::string(const QString& key, const QString& fallback) const
{
    return optString(key).value_or(fallback);
}
QStringList Defaults::stringList(const QString& key, const QStringList& fallback) const
{
    return optStringList(key).value_or(fallback);
}
Defaults::StringMap Defaults::stringMap(const QString& key, const StringMap& fallback) const
{
    return optStringMap(key).value_or(fallback);
}
QByteArray Defaults::data(const QString& key, const QByteArray& fallback) const
{
    return optData(key).value_or(fallback);
}

void Defaults::setBoolean(const QString& key, bool value)
{
    store(key, value);
}
void Defaults::setInteger(const QString& key, qint64 value)
{
    store(key, static_cast<double>(value));
}
void Defaults::setNumber(const QString& key, double value)
{
    store(key, value);
}
void Defaults::setString(const QString& key, const QString& value)
{
    store(key, value);
}
void Defaults::setStringList(const QString& key, const QStringList& value)
{
    store(key, QJsonArray::fromStringList(value));
}
void Defaults::setStringMap(const QString& key, const StringMap& value)
{
    QJsonObject object;
    for (auto it = value.begin(); it != value.end(); ++it)
        object.insert(it.key(), it.value());
    store(key, object);
}
void Defaults::setIntegerMap(const QString& key, const QMap<QString, qint64>& value)
{
    QJsonObject object;
    for (auto it = value.begin(); it != value.end(); ++it)
        object.insert(it.key(), it.value());
    store(key, object);
}
void Defaults::setDictionary(const QString& key, const QJsonObject& value)
{
    store(key, value);
}
void Defaults::setArray(const QString& key, const QJsonArray& value)
{
    store(key, value);
}
void Defaults::setData(const QString& key, const QByteArray& value)
{
    store(key, QJsonObject { { dataKey, QString::fromLatin1(value.toBase64()) } });
}
void Defaults::remove(const QString& key)
{
    store(key, QJsonValue(QJsonValue::Undefined));
}

QStringList Defaults::keys() const
{
    QReadLocker lock(&lock_);
    return values_.keys();
}

void Defaults::clear()
{
    QStringList removed;
    {
        QWriteLocker lock(&lock_);
        removed = values_.keys();
        values_ = {};
        dirty_.clear();
        if (!keepFile_) {
            const FolderLock folder(QFileInfo(path_).absolutePath());
            QFile::remove(path_);
            stamp_ = stampOf(path_);
        }
    }
    for (const QString& key : removed)
        Q_EMIT changed(key);
}
