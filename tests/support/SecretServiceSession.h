#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

class Subprocess;

// A private session bus with an unlocked gnome-keyring-daemon on it, for tests of the
// Secret Service backend. The environment of the test process points at it while
// the object lives.
class SecretServiceSession {
public:
    SecretServiceSession();
    ~SecretServiceSession();

    bool start();
    const QString& problem() const { return problem_; }

private:
    QTemporaryDir dir_;
    QString problem_;
    int busPid_ = -1;
    int keyringPid_ = -1;
    QByteArray oldBus_, oldRuntime_, oldHome_;
};
