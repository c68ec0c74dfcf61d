/*
 * Declares subclasses that override only the calls worth recording; each keeps a reference to the
 * log, which must therefore live longer than the fake, and leaves the rest to its base class.
 */
#pragma once

#include "mail/CalendarStore.h"
#include "mail/MailInbox.h"
#include "support/Fakes.h"

// The fakes of the calendar store and the Mail inbox.

class FakeCalendar : public CalendarStore {
public:
    explicit FakeCalendar(CallLog& log);
    void refresh(Model& model, bool ask, bool localOnly) override;
    void refreshIfNeeded(Model& model) override;

private:
    CallLog& log_;
};

class FakeMail : public MailInbox {
public:
    explicit FakeMail(CallLog& log);
    void load(Model& model, bool accountsOnly, std::optional<QStringList> from) override;
    void clear() override;

private:
    CallLog& log_;
};
