/*
 * Clicks through the quick-course runner as a learner would, and checks both what the page shows
 * and what lands in the learner's state. A Runner marks some questions as completed, then builds
 * the screen over that state and pushes it, so the opening question follows from the completions
 * already there. The tests choose options, read the feedback, the tints and the next button, and
 * follow that button to the next question or, after the last one, out of the page. Leaving
 * destroys the screen, which shows as a null guarded pointer, while the state lives on and carries
 * the progress into a later visit.
 */
#include "tests/training/views/TrainingWorld.h"

#include "app/training/views/QuickCourseScreen.h"

#include <QPointer>
#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::test;

namespace {

// Three questions; the right answers are 1, 0 and 2.
QuickCourse course() {
    // The "answer" values are zero-based positions in "options"; the questions have 3, 2 and 4
    // options, so a row left over from another question would show in the row count.
    const char *text = R"([{"id": "py", "name": "Python", "subtitle": "s", "initials": "Py", "color": "#0ea5e9",
      "questions": [
        {"question": "Q0", "explain": "E0", "options": ["a", "b", "c"], "answer": 1},
        {"question": "Q1", "explain": "E1", "options": ["a", "b"], "answer": 0},
        {"question": "Q2", "explain": "E2", "options": ["a", "b", "c", "d"], "answer": 2}]}])";
    return parseQuickCourses(QString::fromUtf8(text)).front();
}

// Indexed by question, not by the order of solving, and must agree with the "answer" fields in
// course().
const int answers[] = {1, 0, 2};

struct Runner : TrainingWorld {
    // A guarded pointer, because the page is deleted by its last button or by Back while the test
    // still holds it; a raw pointer would dangle where isNull() is asked.
    QPointer<internal::QuickCourseScreen> screen;

    explicit Runner(std::initializer_list<int> solvedBefore = {}) {
        // The marks go in before the screen is made, so that it opens on a course already partly
        // solved.
        for (int i : solvedBefore)
            state->markCompleted(quickCompletionKey(QStringLiteral("py"), i));
        screen = new internal::QuickCourseScreen(ui(), course());
        pages->push(screen);
        settle();
    }
    // The rows are fetched anew on every call, since they belong to the question now shown; the
    // option must be a valid zero-based index.
    void choose(int option) { click(screen->optionRows().at(option)); }
    void solveCurrent() { choose(answers[screen->currentIndex()]); }
};

TEST(QuickCourseScreen, startsAtTheFirstUnsolvedQuestion) {
    struct Case {
        std::initializer_list<int> solved;
        int start;
        const char *header;
    };
    // The first gap decides, not the number solved: with 0 and 2 done the start is 1. With nothing
    // left unsolved the course begins again at 0.
    const Case cases[] = {
        {{}, 0, "ÚLOHA 1 Z 3"},
        {{0, 1}, 2, "ÚLOHA 3 Z 3"},
        {{0, 2}, 1, "ÚLOHA 2 Z 3"},
        {{0, 1, 2}, 0, "ÚLOHA 1 Z 3"},
    };
    for (const Case &c : cases) {
        Runner r(c.solved);
        EXPECT_EQ(r.screen->currentIndex(), c.start);
        EXPECT_EQ(r.screen->counterText(), QString::fromUtf8(c.header));
        // Progress counts the question on screen, answered or not: a start at 2 gives (2 + 1) / 3
        // = 1.0 before any click.
        EXPECT_DOUBLE_EQ(r.screen->progressValue(), (c.start + 1) / 3.0);
        EXPECT_EQ(r.screen->questionText(), QStringLiteral("Q") + QString::number(c.start));
        EXPECT_EQ(r.screen->optionRows().size(), course().questions[size_t(c.start)].options.size());
    }
}

TEST(QuickCourseScreen, aWrongChoiceKeepsTheOptionsOpenUntilTheRightOne) {
    Runner r;
    r.choose(2);
    EXPECT_EQ(r.screen->feedbackHeading(), QStringLiteral("To ještě není ono."));
    EXPECT_EQ(r.screen->feedbackText(), QStringLiteral("Zkus jinou možnost. Klidně si to promysli."));
    EXPECT_EQ(r.screen->optionRows().at(2)->tint(), QuickOptionRow::Tint::Wrong);
    // While the question is open there is no button to go on with, and the completion key must not
    // have been written.
    EXPECT_EQ(r.screen->nextButton(), nullptr);
    EXPECT_FALSE(r.state->completed().contains(QStringLiteral("arena-quick-py-0")));

    r.choose(0); // another wrong one replaces the selection
    EXPECT_EQ(r.screen->optionRows().at(2)->tint(), QuickOptionRow::Tint::Plain);
    EXPECT_EQ(r.screen->optionRows().at(0)->tint(), QuickOptionRow::Tint::Wrong);

    r.choose(1);
    EXPECT_TRUE(r.screen->solved());
    EXPECT_EQ(r.screen->feedbackHeading(), QStringLiteral("Správně! 🎉"));
    EXPECT_EQ(r.screen->feedbackText(), QStringLiteral("E0"));
    EXPECT_EQ(r.screen->optionRows().at(1)->tint(), QuickOptionRow::Tint::Right);
    EXPECT_EQ(r.screen->optionRows().at(0)->tint(), QuickOptionRow::Tint::Plain);
    ASSERT_NE(r.screen->nextButton(), nullptr);
    EXPECT_EQ(r.screen->nextButton()->text(), QStringLiteral("Další úloha"));
    EXPECT_TRUE(r.state->completed().contains(QStringLiteral("arena-quick-py-0")));

    r.choose(2); // options are closed once solved
    // The late click on option 2 must not move the selection away from the right answer, 1.
    EXPECT_EQ(r.screen->selectedOption(), 1);
    EXPECT_TRUE(r.screen->solved());
}

TEST(QuickCourseScreen, proceedsInOrderAndTheLastButtonClosesThePage) {
    Runner r({0, 2});
    ASSERT_EQ(r.screen->currentIndex(), 1);
    r.solveCurrent();
    click(r.screen->nextButton());
    EXPECT_EQ(r.screen->currentIndex(), 2); // solved before, shown as usual
    EXPECT_FALSE(r.screen->feedbackShown());
    EXPECT_EQ(r.screen->nextButton(), nullptr);
    r.solveCurrent();
    ASSERT_NE(r.screen->nextButton(), nullptr);
    EXPECT_EQ(r.screen->nextButton()->text(), QStringLiteral("Dokončit rychlokurz"));
    // The runner is the one page pushed here, so closing it brings the depth back to 0.
    click(r.screen->nextButton());
    EXPECT_TRUE(r.screen.isNull());
    EXPECT_EQ(r.pages->depth(), 0);
}

TEST(QuickCourseScreen, keysAreRecordedOnceAcrossVisits) {
    Runner r({0, 1, 2});
    const auto before = r.state->completed().size();
    const qint64 xp = r.state->xp();
    // A minute passes, so the repeated answers come at a later time than the first marks and still
    // must add neither a key nor XP.
    r.services.time->advance(60000);
    // With everything solved the screen starts at 0, so three rounds of solving and clicking walk
    // through 0, 1 and 2, and the third click closes the page.
    for (int i = 0; i < 3; ++i) {
        r.solveCurrent();
        click(r.screen->nextButton());
    }
    EXPECT_TRUE(r.screen.isNull());
    EXPECT_EQ(r.state->completed().size(), before);
    EXPECT_EQ(r.state->xp(), xp);
}

TEST(QuickCourseScreen, leavingByBackKeepsWhatWasSolvedAndTheNextVisitGoesOn) {
    Runner r;
    r.solveCurrent();
    click(r.screen->nextButton());
    r.solveCurrent();
    click(r.screen->backButton());
    EXPECT_TRUE(r.screen.isNull());
    // Two questions solved from an empty state, at 15 XP each.
    EXPECT_EQ(r.state->xp(), 30);
    // The first screen is gone, so this one can learn of the earlier answers only from the state:
    // 0 and 1 are solved, and it opens at index 2.
    r.screen = new internal::QuickCourseScreen(r.ui(), course());
    r.pages->push(r.screen);
    r.settle();
    EXPECT_EQ(r.screen->counterText(), QStringLiteral("ÚLOHA 3 Z 3"));
}

} // namespace
