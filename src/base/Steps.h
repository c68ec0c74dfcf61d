#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <vector>

// A fixed order of named steps that other folders fill in. The owner names the
// steps once, in the order they must run; each step is provided by the folder of
// the feature it belongs to, so the order lives in one place while the work lives
// with its feature. A step nobody provided is skipped.
template <class... Args> class Steps {
public:
    Steps(std::initializer_list<const char*> order)
    {
        for (const char* name : order)
            slots_.push_back({ QString::fromUtf8(name), {} });
    }
    Steps(const Steps&) = delete;
    Steps& operator=(const Steps&) = delete;

    // Provides the step `name`; a name outside the order is a programming error.
    void provide(const QString& name, std::function<void(Args...)> work)
    {
        for (Slot& slot : slots_)
            if (slot.name == name) {
                slot.work = std::move(work);
                return;
            }
        qFatal("Unknown step \"%s\"", qPrintable(name));
    }

    // The work of the step `name` (empty while nobody provided it), so that whoever
    // provides it again for a while can put it back.
    std::function<void(Args...)> provided(const QString& name) const
    {
        for (const Slot& slot : slots_)
            if (slot.name == name)
                return slot.work;
        qFatal("Unknown step \"%s\"", qPrintable(name));
    }

    void run(Args... args) const
    {
        for (const Slot& slot : slots_)
            if (slot.work)
                slot.work(args...);
    }

    // The names of the steps provided, in their order.
    QStringList provided() const
    {
        QStringList names;
        for (const Slot& slot : slots_)
            if (slot.work)
                names << slot.name;
        return names;
    }

private:
    struct Slot {
        QString name;
        std::function<void(Args...)> work;
    };
    std::vector<Slot> slots_;
};

// Runs a folder's registrations once, while the program starts (before main):
//     const Registration pages([] { Pages::add(...); });
// The registries it fills are function-local statics, so the order in which the
// folders register does not matter.
struct Registration {
    explicit Registration(void (*add)()) { add(); }
};
