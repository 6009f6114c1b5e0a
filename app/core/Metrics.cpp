/*
 * Counts today's lessons and the current run of active days by scanning the whole completed map on
 * each call.
 */
#include "app/core/Metrics.h"

#include <QDateTime>
#include <QSet>

namespace zorvi {

qint64 localDay(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).date().toJulianDay(); }

int countTodayLessons(const OrderedMap<qint64> &completed, qint64 nowMs) {
    // Today is the half-open span between two local midnights; comparing against
    // it needs no calendar conversion per entry.
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs, Qt::LocalTime).date();
    const qint64 start = today.startOfDay(Qt::LocalTime).toMSecsSinceEpoch();
    // Adding a calendar day, not 24 hours, keeps the span right when a clock change makes today 23
    // or 25 hours long.
    const qint64 end = today.addDays(1).startOfDay(Qt::LocalTime).toMSecsSinceEpoch();
    int count = 0;
    for (const auto &[key, time] : completed)
        if (time >= start && time < end && !key.startsWith(practicePrefix))
            ++count;
    return count;
}

int countStreakDays(const OrderedMap<qint64> &completed, qint64 nowMs) {
    if (completed.empty())
        return 0;
    // Being a set, it counts several completions on one day once. Practice entries count here too.
    QSet<qint64> days;
    days.reserve(completed.size());
    for (const auto &[key, time] : completed)
        days.insert(localDay(time));
    qint64 day = localDay(nowMs);
    // With days 10, 11 and 13 and today 14, the walk starts at 13, finds no 12 and returns 1.
    if (!days.contains(day))
        --day;
    int count = 0;
    while (days.contains(day)) {
        ++count;
        --day;
    }
    return count;
}

} // namespace zorvi
