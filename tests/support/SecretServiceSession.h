#pragma once

#include <QString>
#include <QTemporaryDir>

#include <memory>

class Subprocess;

// A private session bus with an unlocked gnome-keyring-daemon on it, for tests of the
// Secret Service backend. The test process's session bus address points at it while
// the object lives; both programs have a home and runtime folder of their own.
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
    QByteArray oldBus_;
};
