#include "tests/shell/views/ShellWorld.h"

#include "app/shell/views/OverviewTab.h"
#include "app/training/views/ArenaLanguagesPage.h"
#include "app/training/views/PracticeTab.h"

#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::test;

namespace {

// The application's own wiring, with the editor replaced by a probe.
ShellScreens wiring() {
    ShellScreens s = shellScreens();
    s.lessonEditor = [](const Ui &ui, const Lesson &lesson) { return new ProbeScreen(ui, "lesson:" + lesson.id); };
    return s;
}

TEST(TrainingWiring, quickTrainingCardOpensTheTrainerTitledTrenink) {
    ShellWorld world(wiring());
    auto *overview = qobject_cast<OverviewTab *>(world.shell().currentTab());
    ASSERT_NE(overview, nullptr);
    overview::ActionCard *card = nullptr;
    for (auto *c : overview->actionCards())
        if (c->title() == QStringLiteral("Rychlý trénink"))
            card = c;
    ASSERT_NE(card, nullptr);
    click(card);
    world.settle();
    auto *page = world.top<TitledPage>();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), QStringLiteral("Trénink"));
    EXPECT_NE(qobject_cast<PracticeTab *>(page->body()), nullptr);
}

TEST(TrainingWiring, coursesTabOpensTheNextLessonThroughTheShell) {
    ShellWorld world(wiring());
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

} // namespace
