#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QObject>
#include <QReadWriteLock>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// A typed settings store, saved as one JSON file per suite. A missing key reads as
// the caller's default, and so does a value of another type: "abc" where an integer
// is expected gives the default, never 0.
//
// Reads are safe from any thread; every write saves the file atomically (0600 in a
// 0700 folder) and then emits changed(key). A write that does not reach the disk
// whole leaves the previous file as it was; the value still holds in memory, and
// the next save that succeeds writes it. A save is never larger than the store
// reads back (64 MB).
//
// Two programs on one file keep each other's changes: each save takes the settings
// folder's lock, reads what another one saved meanwhile and puts the keys it
// changed itself on top.
//
// A file that is there but does not load (cut short, not JSON, too large, not a
// regular file, unreadable) is moved aside under a time-stamped name before
// anything is written, so the next save never replaces what the user had.
class Defaults : public QObject {
    Q_OBJECT
public:
    using StringMap = QMap<QString, QString>;

    // A store backed by the given file (loaded now if it exists).
    explicit Defaults(QString filePath, QObject* parent = nullptr);

    // The standard store ("pref"), and a named suite beside it.
    static Defaults& standard();
    static std::shared_ptr<Defaults> suite(const QString& name);
    static QString suitePath(const QString& name);
    // Deletes a suite's file and forgets the open store.
    static void removeSuite(const QString& name);
    // Points the standard store at another file (tests, the self-check's throw-away
    // suite). An empty path returns to the user's own store.
    static void setStandardPath(const QString& filePath);
    static QString settingsFolder();

    // What the user must hear of: a file that was put aside, a write that failed.
    // Each text is finished German. The reporter runs on the thread that met the
    // problem; problems met before a reporter is installed wait for it. Pointing
    // the standard store elsewhere forgets problems still waiting.
    using ProblemReporter = std::function<void(const QString& text)>;
    static void setProblemReporter(ProblemReporter reporter);

    // The contents of a settings file: a JSON object, else nothing.
    static std::optional<QJsonObject> decode(const QByteArray& bytes);

    QString filePath() const;

    bool contains(const QString& key) const;
    QJsonValue raw(const QString& key) const;

    bool boolean(const QString& key, bool fallback = false) const;
    qint64 integer(const QString& key, qint64 fallback = 0) const;
    double number(const QString& key, double fallback = 0) const;
    QString string(const QString& key, const QString& fallback = {}) const;
    QStringList stringList(const QString& key, const QStringList& fallback = {}) const;
    StringMap stringMap(const QString& key, const StringMap& fallback = {}) const;
    QByteArray data(const QString& key, const QByteArray& fallback = {}) const;

    std::optional<bool> optBoolean(const QString& key) const;
    std::optional<qint64> optInteger(const QString& key) const;
    std::optional<double> optNumber(const QString& key) const;
    std::optional<QString> optString(const QString& key) const;
    std::optional<QStringList> optStringList(const QString& key) const;
    std::optional<StringMap> optStringMap(const QString& key) const;
    std::optional<QByteArray> optData(const QString& key) const;

    void setBoolean(const QString& key, bool value);
    void setInteger(const QString& key, qint64 value);
    void setNumber(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setStringList(const QString& key, const QStringList& value);
    void setStringMap(const QString& key, const StringMap& value);
    // A dictionary of whole numbers (read back with raw()).
    void setIntegerMap(const QString& key, const QMap<QString, qint64>& value);
    // A dictionary whose values keep their JSON types, numbers and Booleans apart
    // (read back with raw()).
    void setDictionary(const QString& key, const QJsonObject& value);
    // A list whose items keep their JSON types (read back with raw()).
    void setArray(const QString& key, const QJsonArray& value);
    void setData(const QString& key, const QByteArray& value);
    void remove(const QString& key);
    // Every key, for tests and the settings clean-up.
    QStringList keys() const;
    // Forgets every key and removes the file.
    void clear();

Q_SIGNALS:
    void changed(const QString& key);

private:
    // What the file was when this store last read or wrote it.
    struct Stamp {
        bool present = false;
        qint64 device = 0, inode = 0, size = 0, modified = 0, changed = 0;
        bool operator==(const Stamp&) const = default;
    };
    static Stamp stampOf(const QString& path);

    void store(const QString& key, const QJsonValue& value);
    // The problems to report; called with the write lock held.
    QStringList save();
    std::optional<QString> merge();
    std::optional<QString> load();
    std::optional<QString> putAside(const QString& reason);

    QString path_;
    mutable QReadWriteLock lock_;
    QJsonObject values_;
    // Keys changed here since the last save that reached the file.
    QSet<QString> dirty_;
    Stamp stamp_;
    // The file did not load and could not be moved aside: it is never written over.
    bool keepFile_ = false;
    // Saves fail until one succeeds again; the user hears once per such streak.
    bool saveFailing_ = false;
};
