#pragma once

// The lesson check: the learner's three texts against the lesson's rules, plus
// the tag-nesting check of HTML lessons. Pure and synchronous.

#include "app/core/Model.h"

#include <QStringList>
#include <vector>

namespace zorvi {

enum class RuleVerdict { Met, NotMet, Invalid };

struct RuleResult {
    QString label;
    RuleVerdict verdict = RuleVerdict::NotMet;
};

// What a check found: each rule's verdict in the lesson's order and, for an
// HTML lesson, whether the tags nest and close.
struct LessonCheck {
    std::vector<RuleResult> rules;
    bool tagsChecked = false;
    bool tagsBalanced = true; // also true when the tags were not checked

    // Every rule met and the tags in order; a lesson without rules never passes.
    bool passed() const;
    // The lines shown to the learner: "✓ " or "✕ " and the rule's label, an
    // invalid rule as "✕ Neplatné pravidlo kontroly: " and its label, then the
    // line of the tag check when it failed. Never empty: without any other
    // line, "✕ Toto zadání zatím nemá pravidlo kontroly.". The lesson passes
    // exactly when every line begins with "✓".
    QStringList lines() const;
};

LessonCheck evaluateLesson(const Lesson &lesson, const CodeFiles &files);
// The same check with each part under a budget of its own, as evaluateLesson
// goes on when its single run over everything fails: for a caller that knows
// that run has overrun on these texts already.
LessonCheck evaluateLessonStepByStep(const Lesson &lesson, const CodeFiles &files);

} // namespace zorvi
