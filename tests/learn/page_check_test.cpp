// The check's lines that need no web engine, and how they join the rules'.

#include "app/learn/Checker.h"
#include "app/learn/PageCheck.h"
#include "app/platform/SystemTime.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

using namespace zorvi;

TEST(PageCheck, withoutAWebEngineOnlyTestsCannotPass) {
    struct Case {
        CodeFiles files;
        std::vector<BehaviourTest> tests;
        QStringList lines;
    };
    const std::vector<Case> cases = {
        {{"<p>x</p>", "p {\n  color: red;\n", "", 0}, {}, {"✕ V CSS chybí uzavírací závorka (řádek 1)"}},
        {{"<p>x</p>", "p { color: red; }", "console.log(1);", 0}, {}, {}},
        {{"<p>x</p>", "", "", 0}, {{"klik", "return true;"}},
         {"✕ Stránku nelze vyzkoušet: webový modul na tomto počítači chybí."}},
    };
    // One object serves all cases, so lines from an earlier run must not turn up in a later one.
    PageCheck page(nullptr, std::make_shared<QtTimerFactory>());
    for (const Case &c : cases) {
        Lesson lesson;
        lesson.tests = c.tests;
        EXPECT_EQ(test::run(page.run(lesson, c.files)), c.lines) << c.files.css.toStdString();
    }
}

TEST(PageCheck, theFallbackLineStaysOnlyForALessonWithNeitherRulesNorTests) {
    // One failed line fails the whole list. So does an empty list, so a check that produced
    // nothing cannot count as passed.
    EXPECT_TRUE(checkLinesPass({"✓ a", "✓ b"}));
    EXPECT_FALSE(checkLinesPass({"✓ a", "✕ b"}));
    EXPECT_FALSE(checkLinesPass({}));
    const QString fallback = QStringLiteral("✕ Toto zadání zatím nemá pravidlo kontroly.");
    const QString tags = QStringLiteral("✕ Zkontroluj uzavírání HTML značek");
    const ValidationRule rule{QStringLiteral("Má nadpis"), Pane::Html, QStringLiteral("<h1")};
    struct Case {
        std::vector<ValidationRule> rules;
        std::vector<BehaviourTest> tests;
        QString html;
        QStringList page;
        QStringList lines;
    };
    // The page's lines are given by hand, so no engine is needed. A test in the lesson removes the
    // fallback line, but a page line alone does not, as the second case shows. Lines from the
    // rules and the tag check come before those of the page: in the last case the passed rule
    // stands first and the failed test after it.
    const std::vector<Case> cases = {
        {{}, {}, "<p>x</p>", {}, {fallback}},
        {{}, {}, "<p>x</p>", {"✕ V CSS chybí uzavírací závorka (řádek 2)"},
         {fallback, "✕ V CSS chybí uzavírací závorka (řádek 2)"}},
        {{}, {{"a", "return true;"}}, "<p>x</p>", {"✓ a"}, {"✓ a"}},
        {{}, {{"a", "return true;"}}, "<p>x", {"✓ a"}, {tags, "✓ a"}},
        {{rule}, {{"a", "return true;"}}, "<h1>x</h1>", {"✕ a"}, {"✓ Má nadpis", "✕ a"}},
    };
    for (const Case &c : cases) {
        Lesson lesson;
        lesson.validation = c.rules;
        lesson.tests = c.tests;
        const CodeFiles files{c.html, "", "", 0};
        EXPECT_EQ(joinCheckLines(lesson, evaluateLesson(lesson, files), c.page), c.lines)
            << c.html.toStdString() << " -> " << joinCheckLines(lesson, evaluateLesson(lesson, files), c.page).join(" / ").toStdString();
    }
}
