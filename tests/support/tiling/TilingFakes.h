/*
 * Declares the recording tiling session, which refers to a log that must outlive it.
 */
#pragma once

#include "support/Fakes.h"
#include "tiling/TilingSession.h"

// The tiling session's fake.

class FakeTiling : public TilingSession {
public:
    explicit FakeTiling(CallLog& log);
    void key(quint32 id) override;
    void stop(bool wait) override;

private:
    CallLog& log_;
};
