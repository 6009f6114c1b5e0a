#pragma once

// Time that moves only when told to: a Clock and a TimerFactory in one, for
// tests and tools. advance() fires every timer that falls due, in order of
// its due time (ties in start order), with the clock set to that due time, so
// "700 ms after the last change" is checked exactly and without sleeping.

#include "app/platform/Services.h"

#include <memory>
#include <optional>

namespace zorvi {

class VirtualTime final : public Clock, public TimerFactory {
public:
    explicit VirtualTime(qint64 startMs = 0);

    qint64 nowMs() const override;
    qint64 nowMicros() const override;

    std::unique_ptr<OneShotTimer> start(int milliseconds, std::function<void()> onExpiry) override;

    // Moves time forward, firing due timers on the way (also ones that a
    // firing timer starts, when they fall due within the same advance).
    void advance(qint64 milliseconds);
    void advanceMicros(qint64 microseconds);
    // Sets the clock without firing anything (for fixtures before any timer exists).
    void setNowMs(qint64 ms);

    int pendingTimers() const;
    // Due time (ms) of the earliest pending timer.
    std::optional<qint64> nextDueMs() const;

    struct State; // shared with the timers, which may outlive this object

private:
    void advanceTo(qint64 targetMicros);
    std::shared_ptr<State> m_state;
};

} // namespace zorvi
