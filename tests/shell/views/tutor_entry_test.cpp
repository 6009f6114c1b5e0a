// Every way to the AI tutor, through the application's own wiring of the
// screens: the app bar's action, the overview's card, and the editor's two
// buttons with the lesson and its code.

#include "tests/shell/views/ShellWorld.h"

#include "app/learn/views/EditorScreen.h"
#include "app/online/views/AiTutorScreen.h"
#include "app/shell/views/OverviewTab.h"

#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::test;

namespace {

// Needs a catalogue whose first course has a lesson. The reference points into the state, so it
// must not be used after the state is gone.
const Lesson &firstLesson(AppState &state) { return state.courses().front().lessons.front(); }

} // namespace

TEST(TutorEntry, theAppBarAndTheOverviewOpenTheTutorWithoutLessonOrCode) {
    ShellWorld world(shellScreens());
    AppShell &shell = world.shell();
    ASSERT_TRUE(shell.tutorAction()->isVisible());
    auto *overview = qobject_cast<OverviewTab *>(shell.currentTab());
    ASSERT_NE(overview, nullptr);
    // Action card 0 belongs to the arena, card 1 to the tutor.
    const QList<QWidget *> ways = {shell.tutorAction(), overview->actionCards()[1]};
    for (QWidget *way : ways) {
        click(way);
        world.settle();
        auto *tutor = world.top<AiTutorScreen>();
        ASSERT_NE(tutor, nullptr);
        // Null means the part was not built at all: there is no chip without a lesson and no
        // attach box without code.
        EXPECT_EQ(tutor->lessonChip(), nullptr);
        EXPECT_EQ(tutor->attachBox(), nullptr);
        // Escape in the input closes the tutor, which puts the shell on top again for the next
        // way.
        QTest::keyClick(tutor->input(), Qt::Key_Escape);
        world.settle();
        EXPECT_EQ(world.pages().depth(), 0);
    }
}

TEST(TutorEntry, theEditorsButtonsOpenTheTutorOnTheLessonAndItsDraftAndBackLeadsToTheEditor) {
    ShellWorld world(shellScreens());
    world.shell().openLesson(firstLesson(world.state()));
    world.settle();
    auto *editor = world.top<EditorScreen>();
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->action("Zorvi! AI"), nullptr);
    EXPECT_TRUE(editor->action("Zorvi! AI")->isVisible());
    ASSERT_NE(editor->button("Zeptat se AI"), nullptr);

    // Both widgets are taken once and clicked in turn, so the editor has to stay alive beneath the
    // tutor; the last check of the loop confirms that it is the same one.
    const QList<QWidget *> ways = {editor->action("Zorvi! AI"), editor->button("Zeptat se AI")};
    for (QWidget *way : ways) {
        click(way);
        world.settle();
        auto *tutor = world.top<AiTutorScreen>();
        ASSERT_NE(tutor, nullptr);
        ASSERT_NE(tutor->lessonChip(), nullptr);
        EXPECT_EQ(tutor->lessonChip()->toolTip(), "Aktuální lekce: Nadpis");
        ASSERT_NE(tutor->attachBox(), nullptr);
        // The draft is offered, but it goes along only if the user ticks the box.
        EXPECT_FALSE(tutor->attachBox()->isChecked());
        click(tutor->backButton());
        world.settle();
        EXPECT_EQ(world.top<EditorScreen>(), editor);
    }

    // The next lesson's editor keeps the way to the tutor.
    editor->openNext();
    world.settle();
    auto *next = world.top<EditorScreen>();
    ASSERT_NE(next, nullptr);
    // Moving on puts a different editor on top, so its tutor action had to be connected afresh.
    ASSERT_NE(next, editor);
    EXPECT_TRUE(next->action("Zorvi! AI")->isVisible());
}

TEST(TutorEntry, theFreeEditorOpensTheTutorWithItsCodeButNoLesson) {
    ShellWorld world(shellScreens());
    world.shell().openFiles(world.state().scratch(), QStringLiteral("Volný editor"));
    world.settle();
    auto *editor = world.top<EditorScreen>();
    ASSERT_NE(editor, nullptr);
    // This button comes only with a lesson; in the free editor the app bar's action is the way in.
    EXPECT_EQ(editor->button("Zeptat se AI"), nullptr);
    click(editor->action("Zorvi! AI"));
    world.settle();
    auto *tutor = world.top<AiTutorScreen>();
    ASSERT_NE(tutor, nullptr);
    EXPECT_EQ(tutor->lessonChip(), nullptr);
    // The box depends on the code and the chip on the lesson, so here one is present without the
    // other.
    EXPECT_NE(tutor->attachBox(), nullptr);
}
