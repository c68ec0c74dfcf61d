#pragma once

#include "canvas/CanvasDesktop.h"
#include "support/Fakes.h"

// The fakes of the canvas desktop and its card overview.

class FakeCanvasDesktop : public CanvasDesktop {
public:
    explicit FakeCanvasDesktop(CallLog& log);
    void stop(bool wait) override;

private:
    CallLog& log_;
};

class FakeCanvasController : public CanvasController {
public:
    explicit FakeCanvasController(CallLog& log);
};
