#include "platform/Automation.h"

#include "platform/Platform.h"
#include "base/Execute.h"
#include "base/Failure.h"

namespace {
// There is no osascript on Linux; the program is still asked for by its path, so a
// machine that has one runs it and any other reports that it cannot start it.
class SystemAutomation : public Automation {
public:
    QByteArray osascript(const QStringList& arguments) override
    {
        return execute(QStringLiteral("/usr/bin/osascript"), arguments);
    }
};

ServiceSlot<Automation>& slot()
{
    static ServiceSlot<Automation> instance([](Backend backend) -> std::unique_ptr<Automation> {
        if (backend == Backend::Real)
            return std::make_unique<SystemAutomation>();
        return std::make_unique<SimAutomation>();
    });
    return instance;
}
} // namespace

Automation& automation() { return slot().get(); }

SimAutomation& simAutomation()
{
    if (auto* sim = dynamic_cast<SimAutomation*>(&slot().get()))
        return *sim;
    auto fresh = std::make_unique<SimAutomation>();
    SimAutomation& ref = *fresh;
    slot().install(std::move(fresh));
    return ref;
}

QByteArray SimAutomation::osascript(const QStringList& arguments)
{
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        calls_.append(arguments);
        const int script = arguments.indexOf(QStringLiteral("-e"));
        if (script >= 0 && script + 1 < arguments.size()) {
            auto it = handlers_.find(arguments[script + 1]);
            if (it != handlers_.end())
                handler = it->second;
        }
    }
    if (!handler)
        throw Failure(QStringLiteral("Aufruf fehlgeschlagen: /usr/bin/osascript"));
    const int script = arguments.indexOf(QStringLiteral("-e"));
    return handler(arguments.mid(script + 2));
}

void SimAutomation::answer(const QString& script, Handler handler)
{
    std::lock_guard lock(mutex_);
    handlers_[script] = std::move(handler);
}

void SimAutomation::answer(const QString& script, const QByteArray& output)
{
    answer(script, [output](const QStringList&) { return output; });
}

QList<QStringList> SimAutomation::calls() const
{
    std::lock_guard lock(mutex_);
    return calls_;
}
