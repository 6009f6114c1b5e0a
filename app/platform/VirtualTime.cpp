/*
 * Simulates a clock and one-shot timers without an event loop. Pending callbacks sit in a map
 * sorted by due time and start order, and advancing takes them from the front, moving the clock
 * along. Each timer handle holds only a weak reference to the shared state, so it may outlive the
 * clock.
 */
#include "app/platform/VirtualTime.h"

#include <cstdint>
#include <map>

namespace zorvi {

namespace {
// Rounds down where plain division rounds towards zero: -1500 / 1000 gives -1, this gives -2.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
using Key = std::pair<qint64, std::uint64_t>; // due time (micros), start order
} // namespace

struct VirtualTime::State {
    qint64 nowMicros = 0;
    // Grows with each start, so keys stay unique and cancelling one timer cannot erase another
    // with the same due time.
    std::uint64_t nextOrder = 0;
    std::map<Key, std::function<void()>> timers;
};

namespace {
class VirtualTimer final : public OneShotTimer {
public:
    VirtualTimer(std::weak_ptr<VirtualTime::State> state, Key key) : m_state(std::move(state)), m_key(key) {}
    ~VirtualTimer() override { cancel(); }
    void cancel() override {
        if (auto state = m_state.lock())
            state->timers.erase(m_key);
        m_state.reset();
    }

private:
    std::weak_ptr<VirtualTime::State> m_state;
    Key m_key;
};
} // namespace

VirtualTime::VirtualTime(qint64 startMs) : m_state(std::make_shared<State>()) { m_state->nowMicros = startMs * 1000; }

qint64 VirtualTime::nowMs() const { return floorDiv(m_state->nowMicros, 1000); }
qint64 VirtualTime::nowMicros() const { return m_state->nowMicros; }
void VirtualTime::setNowMs(qint64 ms) { m_state->nowMicros = ms * 1000; }
int VirtualTime::pendingTimers() const { return int(m_state->timers.size()); }

std::unique_ptr<OneShotTimer> VirtualTime::start(int milliseconds, std::function<void()> onExpiry) {
    // A negative delay counts as 0: the timer is due at once but waits for the next advance. At
    // 1000 ms, a delay of 700 gives the key time 1700000.
    const Key key{m_state->nowMicros + qint64(std::max(milliseconds, 0)) * 1000, m_state->nextOrder++};
    m_state->timers.emplace(key, std::move(onExpiry));
    return std::make_unique<VirtualTimer>(m_state, key);
}

void VirtualTime::advance(qint64 milliseconds) { advanceTo(m_state->nowMicros + milliseconds * 1000); }

void VirtualTime::advanceMicros(qint64 microseconds) { advanceTo(m_state->nowMicros + microseconds); }

void VirtualTime::advanceTo(qint64 targetMicros) {
    auto state = m_state; // a callback may destroy this object
    // The front is looked up anew each round because callbacks may add or cancel timers. Advancing
    // from 0 by 1000 ms, a timer at 300 that starts one of 500 ms sees that one fire at 800.
    while (!state->timers.empty() && state->timers.begin()->first.first <= targetMicros) {
        auto node = state->timers.extract(state->timers.begin());
        // Keeps the clock from going back when setNowMs has already moved it past the due time.
        state->nowMicros = std::max(state->nowMicros, node.key().first);
        // The entry is gone before the callback runs, so a late cancel() is harmless.
        node.mapped()();
    }
    state->nowMicros = std::max(state->nowMicros, targetMicros);
}

std::optional<qint64> VirtualTime::nextDueMs() const {
    if (m_state->timers.empty())
        return std::nullopt;
    return floorDiv(m_state->timers.begin()->first.first, 1000);
}

} // namespace zorvi
