#pragma once

#include "base/UniqueFd.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <map>
#include <memory>

class QSocketNotifier;

// Keeps one Delvane per user and per home folder. The first start holds a lock
// file and listens on a Unix socket in the runtime folder (mode 0600; a peer of
// another user is turned away), and holds a lock file in the settings folder that
// names that socket; a later start finds either lock taken, asks the running one
// to reopen its panel and ends. So two sessions of one home folder with runtime
// folders of their own still run one Delvane.
//
// Only a few connections are held at once and each only briefly: a flood of
// connections that never say anything cannot use up our descriptors, keep the
// event loop busy or stand between a later start and its answer.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        Primary, // this process is the one instance and listens
        Secondary, // another instance runs and was asked to reopen
        Failed, // the lock or socket could not be set up; run without
    };

    // At most this many connections are open at once; a new one pushes out the oldest.
    static constexpr int maxPeers = 8;
    // A connection that has not sent its request by then is closed.
    static constexpr int idleMilliseconds = 2000;

    explicit SingleInstance(QString folder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    Claim claim();
    QString socketPath() const;
    QString lockPath() const;
    QString homeLockPath() const;
    int openConnections() const { return int(peers_.size()); }

Q_SIGNALS:
    // Another start of the program asked for the panel.
    void reopen();

private:
    struct Peer {
        UniqueFd fd;
        std::unique_ptr<QSocketNotifier> notifier;
        QByteArray buffer;
        QElapsedTimer age;
    };

    Claim reopenRunning(int homeLock);
    bool listen();
    void accept();
    void pauseAccepting();
    void read(int fd);
    void handle(int fd);
    void drop(int fd);
    void dropOldest();
    void dropIdle();
    static bool askToReopen(const QString& path);

    QString folder_;
    UniqueFd lockFd_;
    UniqueFd homeLockFd_;
    UniqueFd serverFd_;
    std::unique_ptr<QSocketNotifier> serverNotifier_;
    std::map<int, Peer> peers_;
    QTimer idleSweep_;
};
