#pragma once

// The lesson check: the learner's three texts against the lesson's rules, plus
// the tag-nesting check of HTML lessons. Pure and synchronous.

#include "app/core/Model.h"

#include <QStringList>

namespace zorvi {

// Result lines, each beginning with "✓" (met) or "✕" (not met, or a message);
// never empty. The lesson passes when every line begins with "✓".
QStringList evaluateLesson(const Lesson &lesson, const CodeFiles &files);

// Whether a result of evaluateLesson passes.
bool lessonPassed(const QStringList &lines);

} // namespace zorvi
