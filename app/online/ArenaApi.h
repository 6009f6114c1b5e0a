#pragma once

// The client of the arena endpoints (below "/api/arena" on the service). It
// reads the session token and the service address from the AppState anew on
// every call and keeps nothing else: no cache, no retry, no queue. Every
// failure is a ZorviError with the Czech text the screens show.

#include "app/core/Json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace zorvi {

class AppState;

class ArenaApi {
public:
    explicit ArenaApi(AppState &state) : m_state(&state) {}

    // `path` is the part behind "/api/arena" ("/me", "/friends/request").
    QCoro::Task<Json> get(QString path);
    // Without a body, "{}" is sent.
    QCoro::Task<Json> post(QString path, std::optional<Json> body = std::nullopt);
    // "GET" reads; any other method posts.
    QCoro::Task<Json> request(QString method, QString path, std::optional<Json> body = std::nullopt);

    // The whole exchange, up to the last byte of the answer.
    static constexpr int timeoutMs = 16000;

private:
    AppState *m_state; // outlives every client
};

} // namespace zorvi
