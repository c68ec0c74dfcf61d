#include "platform/sim/SimAutomation.h"

#include "base/Failure.h"

QByteArray SimAutomation::osascript(const QStringList& arguments, double)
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
