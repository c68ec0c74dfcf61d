#pragma once

#include "support/TestEnv.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <utility>

// A "bridge" script of the test's own in a resource folder of its own. Each call
// takes the next answer of its method from "bridge-replies.json" in the home
// folder, records its method and options, and may wait for the test to release it
// (so that replies can arrive in any order).
class FakeBridge {
public:
    explicit FakeBridge(const TestEnv& env);
    ~FakeBridge();
    FakeBridge(const FakeBridge&) = delete;
    FakeBridge& operator=(const FakeBridge&) = delete;

    struct Answer {
        Answer(QJsonValue value, QString failure = {}, QString hold = {})
            : reply(std::move(value))
            , error(std::move(failure))
            , holdUntil(std::move(hold))
        {
        }
        QJsonValue reply; // printed as JSON
        QString error; // when set: printed on standard error, exit status 1
        QString holdUntil; // when set: waits until release(holdUntil)
    };
    // The answers of a method's calls, in call order; the last one repeats.
    void answer(const QString& method, const QList<Answer>& answers);
    void release(const QString& name) const;
    // The options of each finished or started call of a method, in call order.
    QList<QJsonObject> calls(const QString& method) const;
    // Whether the method's call with that index has printed its reply and ended.
    bool finished(const QString& method, int index) const;
    bool started(const QString& method, int index) const;

private:
    void store() const;

    const TestEnv& env_;
    QByteArray oldResources_;
    QJsonObject replies_;
};
