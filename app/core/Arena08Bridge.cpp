/*
 * Answers settings with a freshly built object of fixed values, all switches off and hour 19, and
 * drops whatever the updates receive.
 */
#include "app/core/Arena08Bridge.h"

namespace zorvi {

QCoro::Task<> Arena08Bridge::updateLeague(Json) { co_return; }

QCoro::Task<> Arena08Bridge::updateRewards(std::optional<Json>) { co_return; }

QCoro::Task<Json> Arena08Bridge::settings() {
    Json record = Json::object();
    record["daily"] = false;
    record["weekly"] = false;
    record["hour"] = 19;
    record["permission"] = false;
    co_return record;
}

} // namespace zorvi
