/*
 * Checks the application's frame: which navigation it shows at a given width, where the body sits,
 * how tabs are built and kept, and how pages open above it. A test builds a ShellWorld with a
 * running shell, its state and its page stack, clicks a widget or changes the state, and reads the
 * result back from the widgets. Screens are handed in as factories; without one, the shell hides
 * or empties what depends on it. ProbeScreen stands in for a real screen and records what it was
 * opened with.
 */
#include "tests/shell/views/ShellWorld.h"

#include "app/shell/views/AccountTab.h"
#include "app/shell/views/OverviewTab.h"
#include "app/shell/views/ProjectsTab.h"
#include "app/ui/views/UiKit.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::test;

namespace {

// One window width and the navigation expected there. `extended` is compared only when `rail` is
// true, so its value in a dock row has no effect.
struct Breakpoint {
    int width;
    bool dock, rail, extended;
};

class ShellBreakpoints : public ::testing::TestWithParam<Breakpoint> {};

TEST_P(ShellBreakpoints, navigationFollowsTheWindowWidth) {
    const Breakpoint b = GetParam();
    ShellWorld world({}, {b.width, 720});
    AppShell &shell = world.shell();
    // Guards the checks below: a window held at some other size would test a width the case does
    // not name.
    ASSERT_EQ(shell.width(), b.width);
    EXPECT_EQ(shell.dock()->isVisible(), b.dock);
    EXPECT_EQ(shell.rail()->isVisible(), b.rail);
    if (b.rail) {
        EXPECT_EQ(shell.rail()->isExtended(), b.extended);
        // The flag could be right while the layout is not, so the real width of a destination must
        // agree with it: above 150 pixels exactly when extended.
        EXPECT_EQ(shell.rail()->destination(0)->width() > 150, b.extended);
    }
    EXPECT_LE(shell.currentTab()->width(), 1120);
}

// The rows sit on both sides of each switch: 849 still has the dock and 850 the rail, 1049 the
// narrow rail and 1050 the extended one. The last argument names the cases width849, width850 and
// so on.
INSTANTIATE_TEST_SUITE_P(Widths, ShellBreakpoints,
                         ::testing::Values(Breakpoint{849, true, false, false}, Breakpoint{850, false, true, false},
                                           Breakpoint{1049, false, true, false}, Breakpoint{1050, false, true, true},
                                           Breakpoint{1600, false, true, true}),
                         [](const auto &info) { return "width" + std::to_string(info.param.width); });

// One shell lives through both changes, so widgets that already exist have to be shown and hidden.
// At 1100 the rail must come back extended, since that is past 1050.
TEST(AppShell, resizingAcrossBreakpointsSwapsDockAndRail) {
    ShellWorld world({}, {1280, 720});
    world.resize(800);
    EXPECT_TRUE(world.shell().dock()->isVisible());
    EXPECT_FALSE(world.shell().rail()->isVisible());
    world.resize(1100);
    EXPECT_FALSE(world.shell().dock()->isVisible());
    EXPECT_TRUE(world.shell().rail()->isExtended());
}

TEST(AppShell, bodyIsLimitedTo1120AndCentred) {
    ShellWorld world({}, {1800, 720});
    QWidget *tab = world.shell().currentTab();
    EXPECT_EQ(tab->width(), 1120);
    const QPoint left = tab->mapTo(&world.shell(), QPoint(0, 0));
    const int rightGap = world.shell().width() - (left.x() + tab->width());
    const int railWidth = world.shell().rail()->width();
    // The left gap starts at the rail's edge, not at the window's, because the body is centred in
    // the space beside the rail. One pixel of tolerance covers an odd remainder.
    EXPECT_NEAR(left.x() - railWidth, rightGap, 1);
}

TEST(AppShell, theBarsBottomLineRunsUnbrokenAcrossRailAndBodyAtEveryWidth) {
    for (const int width : {700, 1280, 1600}) {
        SCOPED_TRACE(width);
        ShellWorld world({}, {width, 720});
        const QImage image = world.shell().grab().toImage();
        const QColor line = world.boot->themes().theme().cardOutline;
        const QWidget *tab = world.shell().currentTab();
        const int bodyLeft = tab->mapTo(&world.shell(), QPoint(0, 0)).x();
        // Rows count from 0, so the bar's lowest row is its height minus one. Widget coordinates
        // serve as image coordinates here, which holds at a device pixel ratio of 1.
        const int y = Theme::appBarHeight - 1;
        for (const int x : {5, bodyLeft + 20, bodyLeft + tab->width() / 2, width - 5})
            EXPECT_EQ(image.pixelColor(x, y), line) << "at x " << x;
    }
}

TEST(AppShell, xpTextStartsAtZeroAndGrowsBy15PerNewItem) {
    ShellWorld world;
    QLabel *xp = world.shell().xpLabel();
    EXPECT_EQ(xp->text(), "0 výukových XP");
    world.state().markCompleted("l1");
    EXPECT_EQ(xp->text(), "15 výukových XP");
    // XP goes by the number of completed keys, whether or not they are lessons: l1 and practice-p1
    // make 2 × 15 = 30.
    world.state().markCompleted("practice-p1");
    world.state().markCompleted("l1"); // already there: no more XP
    EXPECT_EQ(xp->text(), "30 výukových XP");
}

TEST(AppShell, switchingTabsRecreatesTheCoursesPage) {
    ShellScreens screens;
    screens.courses = [](const Ui &ui, std::function<void(const Lesson &)>) {
        auto *page = new ProbeScreen(ui, "courses");
        auto *search = new QLineEdit(page);
        search->setObjectName("search");
        (new QVBoxLayout(page))->addWidget(search);
        return page;
    };
    ShellWorld world(std::move(screens));
    AppShell &shell = world.shell();
    click(shell.rail()->destination(1));
    world.settle();
    // A QPointer turns null when its widget is destroyed, so the check after the switch proves
    // that the old page is gone and not merely hidden.
    QPointer<Screen> first = shell.currentTab();
    auto *search = first->findChild<QLineEdit *>("search");
    ASSERT_NE(search, nullptr);
    QTest::keyClicks(search, "flex");
    EXPECT_EQ(search->text(), "flex");

    click(shell.rail()->destination(0));
    world.settle();
    EXPECT_TRUE(first.isNull());
    EXPECT_NE(qobject_cast<OverviewTab *>(shell.currentTab()), nullptr);

    click(shell.rail()->destination(1));
    world.settle();
    auto *again = shell.currentTab()->findChild<QLineEdit *>("search");
    ASSERT_NE(again, nullptr);
    // The typed "flex" went with the old page; an empty field shows that the factory ran again.
    EXPECT_EQ(again->text(), "");
}

TEST(AppShell, choosingTheSelectedTabKeepsItsView) {
    // At 800 the dock is the visible navigation, so this test clicks dock items where others click
    // the rail.
    ShellWorld world({}, {800, 720});
    AppShell &shell = world.shell();
    click(shell.dock()->item(3));
    world.settle();
    QPointer<Screen> projects = shell.currentTab();
    ASSERT_NE(qobject_cast<ProjectsTab *>(projects.data()), nullptr);
    EXPECT_EQ(shell.dock()->selected(), 3);
    click(shell.dock()->item(3));
    world.settle();
    // If the click had rebuilt the view, the QPointer would be null and differ from the new tab,
    // even if the new one reused the old address.
    EXPECT_EQ(shell.currentTab(), projects.data());
}

TEST(AppShell, tabsOfAreasNotWiredShowAnEmptyBody) {
    ShellWorld world;
    for (int tab : {1, 2}) {
        world.shell().selectTab(tab);
        world.settle();
        Screen *body = world.shell().currentTab();
        EXPECT_TRUE(body->findChildren<QWidget *>().isEmpty()) << tab;
    }
    // The shell's own account tab is always there.
    world.shell().selectTab(4);
    world.settle();
    EXPECT_NE(qobject_cast<AccountTab *>(world.shell().currentTab()), nullptr);
}

TEST(AppShell, hooksWithoutTheirScreenAreHidden) {
    ShellWorld world;
    EXPECT_FALSE(world.shell().tutorAction()->isVisible());
    auto *overview = qobject_cast<OverviewTab *>(world.shell().currentTab());
    ASSERT_NE(overview, nullptr);
    EXPECT_FALSE(overview->continueButton()->isVisible());
    // Only the arena card is left without any screens, because it leads to a tab of the shell
    // itself and needs no page.
    ASSERT_EQ(overview->actionCards().size(), 1);
    EXPECT_EQ(overview->actionCards()[0]->title(), "Zorvi! Arena");
}

// Card 0 is missing from the cases because it selects a tab and pushes nothing.
TEST(AppShell, pagesOpenAboveTheShellAndCloseBackToTheSameTab) {
    ShellWorld world(probeScreens());
    AppShell &shell = world.shell();
    EXPECT_TRUE(shell.tutorAction()->isVisible());
    auto *overview = qobject_cast<OverviewTab *>(shell.currentTab());
    ASSERT_NE(overview, nullptr);

    struct Case {
        int card; // -1: the app bar's AI action
        QString page;
        QString title; // of the titled page, when there is one
    };
    const Case cases[] = {{-1, "tutor", {}},
                          {1, "tutor", {}},
                          {2, "practice", "Trénink"},
                          {3, "files:Volný editor", {}}};
    for (const Case &c : cases) {
        // The app bar's action and a card have different pointer types; the cast gives the
        // conditional one common type.
        click(c.card < 0 ? static_cast<QWidget *>(shell.tutorAction()) : overview->actionCards()[c.card]);
        world.settle();
        ASSERT_EQ(world.pages().depth(), 1) << c.page.toStdString();
        QWidget *top = world.pages().top();
        // A page may come wrapped in a frame with a title. The probe is then the frame's body, so
        // it is unwrapped before its record is read.
        if (auto *titled = qobject_cast<TitledPage *>(top)) {
            EXPECT_EQ(titled->title(), c.title);
            top = titled->body();
        }
        auto *probe = dynamic_cast<ProbeScreen *>(top);
        ASSERT_NE(probe, nullptr);
        EXPECT_EQ(probe->what, c.page);
        world.pages().popTop();
        world.settle();
        EXPECT_EQ(world.pages().depth(), 0);
        // The same object must still be there: the next round clicks a card through this
        // `overview` pointer.
        EXPECT_EQ(shell.currentTab(), overview);
    }
}

TEST(AppShell, arenaCardSelectsTheArenaTab) {
    ShellWorld world;
    auto *overview = qobject_cast<OverviewTab *>(world.shell().currentTab());
    click(overview->actionCards()[0]);
    world.settle();
    EXPECT_EQ(world.shell().selectedTab(), 2);
    EXPECT_EQ(world.shell().rail()->selected(), 2);
}

TEST(AppShell, aNotificationRefreshesPushedPages) {
    ShellWorld world(probeScreens());
    world.shell().openTutor();
    auto *probe = dynamic_cast<ProbeScreen *>(world.pages().top());
    ASSERT_NE(probe, nullptr);
    const int before = probe->refreshes;
    // The state starts dark, so false is a real change. One change must give exactly one refresh
    // of the page on top of the stack.
    world.state().setDarkMode(false);
    EXPECT_EQ(probe->refreshes, before + 1);
}

TEST(AppShell, openLessonCompletesWhenItsPageCloses) {
    ShellWorld world(probeScreens());
    bool closed = false;
    const Lesson &lesson = world.state().courses()[0].lessons[1];
    // A coroutine called on the spot. Its inputs are parameters and not captures, since captures
    // live in the lambda object, which is gone after this statement, while the coroutine is still
    // waiting. The references point to objects that outlive it.
    [](AppShell &shell, const Lesson &l, bool &done) -> QCoro::Task<> {
        co_await shell.openLesson(l);
        done = true;
    }(world.shell(), lesson, closed);
    // No settle() comes before this, so the page has to be pushed before openLesson first
    // suspends.
    auto *probe = dynamic_cast<ProbeScreen *>(world.pages().top());
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(probe->what, "lesson:l2");
    world.settle();
    // Running the event loop must not finish the task while the page is open; only the pop below
    // does.
    EXPECT_FALSE(closed);
    world.pages().pop(probe);
    world.settle();
    EXPECT_TRUE(closed);
}

} // namespace
