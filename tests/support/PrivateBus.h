#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

// A dbus-daemon of the test's own. Pointed at by an environment variable while the
// object lives ("DBUS_SESSION_BUS_ADDRESS", or "DBUS_SYSTEM_BUS_ADDRESS" for a
// stand-in of the system bus); it ends with the object.
class PrivateBus {
public:
    explicit PrivateBus(const char* variable = "DBUS_SESSION_BUS_ADDRESS");
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool start();
    const QByteArray& address() const { return address_; }
    const QString& problem() const { return problem_; }

private:
    QTemporaryDir dir_;
    const char* variable_;
    QByteArray address_, old_;
    QString problem_;
    int pid_ = -1;
};
