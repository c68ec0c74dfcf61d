#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <map>
#include <memory>

class QSocketNotifier;

// Keeps one Delvane per user. The first start holds a lock file and listens on a
// Unix socket in the runtime folder (mode 0600; a peer of another user is turned
// away); a later start finds the lock taken, asks the running one to reopen its
// panel and ends.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        Primary,   // this process is the one instance and listens
        Secondary, // another instance runs and was asked to reopen
        Failed,    // the lock or socket could not be set up; run without
    };

    explicit SingleInstance(QString folder = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    Claim claim();
    QString socketPath() const;
    QString lockPath() const;

Q_SIGNALS:
    // Another start of the program asked for the panel.
    void reopen();

private:
    bool listen();
    void accept();
    void read(int fd);
    void drop(int fd);
    static bool askToReopen(const QString& path);

    QString folder_;
    int lockFd_ = -1;
    int serverFd_ = -1;
    std::unique_ptr<QSocketNotifier> serverNotifier_;
    struct Peer {
        std::unique_ptr<QSocketNotifier> notifier;
        QByteArray buffer;
    };
    std::map<int, Peer> peers_;
};
