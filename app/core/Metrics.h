#pragma once

// Figures derived from the completed-items set, on the local calendar.

#include "app/core/OrderedMap.h"

#include <QString>

namespace zorvi {

inline constexpr qint64 xpPerItem = 15;
inline const QString practicePrefix = QStringLiteral("practice-");

// The local calendar day of an instant, as a Julian day number.
qint64 localDay(qint64 ms);

// Completions dated today (local calendar), trainer items excluded.
int countTodayLessons(const OrderedMap<qint64> &completed, qint64 nowMs);

// Consecutive local calendar days with a completion, ending today or, while
// today has none yet, yesterday. Days are calendar days (23 or 25 hours long
// across daylight-saving changes), never multiples of 24 hours.
int countStreakDays(const OrderedMap<qint64> &completed, qint64 nowMs);

} // namespace zorvi
