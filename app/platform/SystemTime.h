#pragma once

// The real clock and one-shot timers on the Qt event loop.

#include "app/platform/Services.h"

namespace zorvi {

class SystemClock : public Clock {
public:
    qint64 nowMs() const override;
    qint64 nowMicros() const override;
};

// Timers run on the event loop of the thread that starts them.
class QtTimerFactory : public TimerFactory {
public:
    std::unique_ptr<OneShotTimer> start(int milliseconds, std::function<void()> onExpiry) override;
};

} // namespace zorvi
