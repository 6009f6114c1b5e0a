#pragma once

// The one way the screens run a lesson check: evaluateLesson on a thread of
// its own, so that a slow or runaway rule never holds up the window. The
// result comes back on the thread that asked.

#include "app/learn/Checker.h"

#include <QCoro/QCoroTask>

namespace zorvi {

// Checks a copy of the lesson and the texts; the caller may change or drop
// its own meanwhile. Checks run one after another, each within the regex step
// budget of the thread that asked for it.
QCoro::Task<LessonCheck> checkInBackground(Lesson lesson, CodeFiles files);

} // namespace zorvi
