#pragma once

// The one way the screens run a lesson check: evaluateLesson away from the
// window's thread, so that a slow or runaway rule never holds up the window.
// The result comes back on the thread that asked.
//
// The checks run in a helper process (app/learn/CheckHelper.h): one per
// asking thread, kept warm between checks. A check that gave a runaway rule
// up ends its helper, and so every thread of that rule, and a fresh helper
// takes over; one that does not answer in time is killed. Where no helper
// program can run, checks run on a thread of this process instead.

#include "app/learn/Checker.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace zorvi {

// Checks a copy of the lesson and the texts; the caller may change or drop
// its own meanwhile. Checks run one after another, each within the regex step
// budget of the thread that asked for it.
QCoro::Task<LessonCheck> checkInBackground(Lesson lesson, CodeFiles files);

// Starts the helper ahead of the first check (nothing when it runs already).
void prepareChecks();

// The helper program; by default zorvi-check-helper in the folder of the
// running program. An empty path runs checks on a thread of this process.
// Takes effect for the next helper started.
void setCheckHelperProgram(const QString &path);

} // namespace zorvi
