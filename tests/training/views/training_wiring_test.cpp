/*
 * Runs the shell with the application's own screen factories and checks that a click on a card or
 * tile ends on the right page. Each test builds a ShellWorld, prepares the state or the assets
 * where it needs to, clicks, lets the world settle and then looks at the top page or the current
 * tab. The lesson editor is swapped for a probe that keeps the id of the lesson it was opened
 * with. The last test goes there and back: what is solved in the runner has to appear on the tile
 * of the tab page underneath.
 */
#include "tests/shell/views/ShellWorld.h"

#include "app/shell/views/OverviewTab.h"
#include "app/training/views/ArenaLanguagesPage.h"
#include "app/training/views/PracticeTab.h"
#include "app/training/views/QuickCourseScreen.h"

#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::test;

namespace {

// The application's own wiring, with the editor replaced by a probe.
ShellScreens wiring() {
    ShellScreens s = shellScreens();
    // The probe's text carries the lesson's id, so a test can tell which lesson was opened, not
    // merely that an editor came up.
    s.lessonEditor = [](const Ui &ui, const Lesson &lesson) { return new ProbeScreen(ui, "lesson:" + lesson.id); };
    return s;
}

TEST(TrainingWiring, quickTrainingCardOpensTheTrainerTitledTrenink) {
    ShellWorld world(wiring());
    auto *overview = qobject_cast<OverviewTab *>(world.shell().currentTab());
    ASSERT_NE(overview, nullptr);
    overview::ActionCard *card = nullptr;
    // The card is found by its title, so the order of the cards on the overview may change without
    // breaking this test.
    for (auto *c : overview->actionCards())
        if (c->title() == QStringLiteral("Rychlý trénink"))
            card = c;
    ASSERT_NE(card, nullptr);
    click(card);
    world.settle();
    auto *page = world.top<TitledPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), QStringLiteral("Trénink"));
    // The trainer is the body inside the titled page, not the page on the stack itself.
    EXPECT_NE(qobject_cast<PracticeTab *>(page->body()), nullptr);
}

TEST(TrainingWiring, coursesTabOpensTheNextLessonThroughTheShell) {
    ShellWorld world(wiring());
    // With l1 completed the course's next lesson is l2, which is the id the probe must report;
    // opening the course's first lesson would give l1.
    world.state().markCompleted(QStringLiteral("l1"));
    world.shell().selectTab(1);
    world.settle();
    auto *page = qobject_cast<ArenaLanguagesPage *>(world.shell().currentTab());
    ASSERT_NE(page, nullptr);
    ASSERT_FALSE(page->fullSection()->tiles().isEmpty());
    click(page->fullSection()->tiles().front()); // "HTML" of the small catalogue
    world.settle();
    auto *probe = dynamic_cast<ProbeScreen *>(world.pages().top());
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->what, QStringLiteral("lesson:l2"));
}

TEST(TrainingWiring, aQuickCourseTileShowsTheProgressMadeInTheRunner) {
    // The asset is put in place by the setup callback, before the courses tab is opened. One
    // course with one question means a single right answer takes the tile's progress from 0.0 to
    // 1.0.
    ShellWorld world(wiring(), {1280, 800}, [](TestServices &s) {
        s.assets->files.insert(QString::fromLatin1(quickCoursesAsset), QStringLiteral(R"([
          {"id": "py", "name": "Python", "subtitle": "s", "initials": "Py", "color": "#facc15", "questions": [
            {"question": "Q0", "explain": "E0", "options": ["a", "b"], "answer": 1}]}])"));
    });
    world.shell().selectTab(1);
    world.settle();
    auto *page = qobject_cast<ArenaLanguagesPage *>(world.shell().currentTab());
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->quickSection()->tiles().size(), 1);
    EXPECT_EQ(page->quickSection()->tiles().front()->data().progress, 0.0);
    click(page->quickSection()->tiles().front());
    world.settle();
    auto *runner = world.top<internal::QuickCourseScreen>();
    ASSERT_NE(runner, nullptr);
    // Option 1 is the right answer, and without it there would be no next button to click.
    click(runner->optionRows().at(1));
    click(runner->nextButton()); // "Dokončit rychlokurz"
    world.settle();
    EXPECT_EQ(world.pages().depth(), 0);
    // The tab must still be the same page object, so its tile has to pick up the new progress
    // while the page lives on, not through a page built anew.
    ASSERT_EQ(world.shell().currentTab(), page);
    EXPECT_EQ(page->quickSection()->tiles().front()->data().progress, 1.0);
    EXPECT_EQ(world.state().xp(), 15);
}

} // namespace
