#pragma once

#include "panel/AppShell.h"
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

// The application seam as the agents see it: a visible panel that takes the keys
// unless a test says otherwise; toasts and hides are recorded.
class AgentShell : public AppShell {
public:
    struct Toast {
        QString title;
        QString info;
        std::optional<QUuid> job;
    };
    QList<Toast> toasts;
    QStringList calls;
    bool visible = true;
    bool key = true;

    void show() override { calls << QStringLiteral("show"); }
    void hide() override { calls << QStringLiteral("hide"); }
    void orderOut() override { calls << QStringLiteral("orderOut"); }
    void focus() override { }
    bool panelVisible() const override { return visible; }
    bool active() const override { return key; }
    bool panelKey() const override { return key; }
    void toast(const QString& title, const QString& info, std::optional<QUuid> job, std::optional<QString>,
        std::optional<QString>, const QImage&) override
    {
        toasts.append(Toast { title, info, job });
    }
    ShelfController* shelf() override { return nullptr; }
    PinController* pin() override { return nullptr; }
};
