#pragma once

#include <QDBusConnection>
#include <QString>

// A connection of our own to the session or system bus that the environment names
// now (the D-Bus library reads the variables only once per process, and tests
// point them at private buses). Without a session bus named, the user's bus at its
// standard place; no bus is ever started for us. `name` must be unique; the caller
// ends it with QDBusConnection::disconnectFromBus.
QDBusConnection openBus(QDBusConnection::BusType type, const QString& name);
// A fresh unique connection name with this prefix.
QString busConnectionName(const char* prefix);
