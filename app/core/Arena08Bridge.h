#pragma once

// The bridge to a home-screen companion (panels, local reminders). This
// platform has none: every call completes at once and does nothing. Callers
// still wait for each call, so a companion that takes time keeps their order
// of steps.

#include "app/core/Json.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace zorvi {

class Arena08Bridge {
public:
    // The league summary (the arena's "/me" answer).
    static QCoro::Task<> updateLeague(Json league);
    // The rewards profile, or none (no session).
    static QCoro::Task<> updateRewards(std::optional<Json> profile);
    // {"daily", "weekly", "hour", "permission"}.
    static QCoro::Task<Json> settings();
};

} // namespace zorvi
