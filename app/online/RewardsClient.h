#pragma once

// The rewards service below "/api/arena/rewards": one request with its own
// time limit and messages, and the readers of the profile it answers. The
// rewards view keeps no figures of its own; everything it shows is read from
// the last profile here.

#include "app/core/Json.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

namespace zorvi {

class AppState;

namespace rewards {

inline constexpr int timeoutMs = 18000;
inline constexpr const char *basePath = "/api/arena/rewards";

// One exchange ("GET", or a POST of `body`, "{}" without one). The answer
// object of a 2xx status; any failure throws ZorviError with the Czech text.
// Only the session and the address are read from `state`, before anything is sent.
QCoro::Task<Json> request(const AppState &state, QString method, QString path, std::optional<Json> body);

// A member of a profile object read as a whole number (0 when the profile or
// the member is missing or not a number).
qint64 number(const std::optional<Json> &profile, const char *key);
// True exactly when the member is the JSON value true.
bool flag(const std::optional<Json> &profile, const char *key);
// A member that is a list; empty otherwise.
const Json &list(const std::optional<Json> &profile, const char *key);

// Today's task as the view reads it.
struct Daily {
    Json id; // null when missing; sent back unchanged
    QString question;
    QStringList choices;
    qint64 attemptsLeft = 0;
    qint64 reward = 15;
    bool solved = false;
};
Daily daily(const std::optional<Json> &profile);

// The label of a calendar tile: characters 8 and 9 of the entry's "day" (the
// day of the month of "YYYY-MM-DD"), or "–" when that text is shorter or missing.
QString dayLabel(const Json &entry);
bool dayDone(const Json &entry);

// One movement of the history.
struct HistoryEntry {
    qint64 delta = 0;
    QString description;
};
HistoryEntry historyEntry(const Json &entry);
// "+5" for 1 or more; "0" and "-5" as they are.
QString deltaText(qint64 delta);

// The result text of a change answer: its "message", else "Zkus to znovu."
// when "correct" is false, else "Hotovo!".
QString changeMessage(const Json &answer);

} // namespace rewards
} // namespace zorvi
