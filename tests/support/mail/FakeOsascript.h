#pragma once

#include "support/TestEnv.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

// The mail script run for real, by Node.js, against a scripted Mail: the test's
// home gets an "osascript" of ours (tests/support/mail/fake-osascript.js) and the
// Mail of `mail` (see there), and the automation serves through the real backend
// started on that program.
class FakeOsascript {
public:
    explicit FakeOsascript(const TestEnv& env);
    // What Mail holds from now on.
    void setMail(const QJsonObject& mail);
    // The draft Mail was given ({"outgoing": […], "activated": bool}); empty when none.
    QJsonObject outgoing() const;
    // The process id of the last run, 0 before any.
    qint64 lastPid() const;

private:
    const TestEnv& env_;
};
