/*
 * Drives the start tab inside a real shell and compares its texts, counters, pills and cards with
 * what the state holds. The catalogue goes into the test services before the application starts;
 * after that, lessons are marked completed or projects added, and the tab is read again. Buttons
 * and cards lead to probe pages, whose record tells which lesson was asked for.
 */
#include "tests/shell/views/ShellWorld.h"

#include "app/shell/views/OverviewTab.h"

#include <QAccessible>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::test;

namespace {

// Three open courses (2 + 1 lessons, then 1), one unavailable and one empty.
const char *const catalogue = R"([
  {"id": "html", "name": "HTML", "color": "#e34c26", "available": true, "lessons": [
    {"id": "h1", "title": "Nadpisy", "level": "a", "brief": "b", "task": "t", "hint": "h"},
    {"id": "h2", "title": "Odstavce a velmi dlouhý název lekce", "level": "a", "brief": "b", "task": "t", "hint": "h"}]},
  {"id": "hidden", "name": "Skryté", "available": false, "lessons": [
    {"id": "x1", "title": "X", "level": "a", "brief": "b", "task": "t", "hint": "h"}]},
  {"id": "css", "name": "CSS", "color": "#2563eb", "available": true, "lessons": [
    {"id": "c1", "title": "Barvy", "level": "a", "brief": "b", "task": "t", "hint": "h"}]},
  {"id": "empty", "name": "Prázdný", "available": true, "lessons": []}
])";

// Makes the hook that puts a catalogue into the services. The lambda keeps the pointer and not a
// copy of the text, so `text` must live until the hook has run; string literals and the constant
// above do.
std::function<void(TestServices &)> withCatalogue(const char *text) {
    return [text](TestServices &s) { s.assets->files.insert(catalogueAsset, QString::fromUtf8(text)); };
}

struct Opened {
    std::vector<QString> lessons;
};

struct OverviewWorld : ShellWorld {
    explicit OverviewWorld(const std::function<void(TestServices &)> &prepare = withCatalogue(catalogue))
        : ShellWorld(probeScreens(), {1280, 900}, prepare) {}
    // The cast is not checked, so this may be used only while the start tab is the selected one.
    OverviewTab &tab() { return *qobject_cast<OverviewTab *>(shell().currentTab()); }
    // Tells what the probe on top was opened with and closes it, so that the next click reaches
    // the tab again. The text is copied before the pop, after which the probe is not touched. With
    // no probe on top the result is a null string, and the caller's comparison fails instead of
    // crashing.
    QString openedLesson() {
        auto *probe = dynamic_cast<ProbeScreen *>(pages().top());
        QString what = probe ? probe->what : QString();
        if (probe) {
            pages().pop(probe);
            settle();
        }
        return what;
    }
};

TEST(OverviewTab, greetingDependsOnTheUser) {
    struct Case {
        const char *storedUser; // null: logged out
        const char *greeting;
    };
    // A name that is absent and a name that is null both give the plain "Ahoj!"; the line about
    // every row counting is for nobody logged in.
    const Case cases[] = {{nullptr, "Každý řádek se počítá."},
                          {R"({"name": "Eva", "email": "eva@example.cz"})", "Ahoj, Eva!"},
                          {R"({"email": "eva@example.cz"})", "Ahoj!"},
                          {R"({"name": null})", "Ahoj!"}};
    for (const Case &c : cases) {
        OverviewWorld world([&](TestServices &s) {
            // This hook replaces the default one, so it has to insert the catalogue itself.
            withCatalogue(catalogue)(s);
            if (c.storedUser) {
                // A restored login takes two entries, the token and the user record; the
                // logged-out case writes neither.
                s.secure->values.insert(AppState::tokenKey, "token");
                s.secure->values.insert(AppState::userKey, QString::fromUtf8(c.storedUser));
            }
        });
        EXPECT_EQ(world.tab().greeting(), QString::fromUtf8(c.greeting));
    }
}

TEST(OverviewTab, percentagesCountersAndContinueFollowTheCompletedSet) {
    struct Case {
        std::vector<const char *> completed;
        const char *percent;
        const char *done;
        const char *xp;
        const char *continueText;
    };
    // The shown lessons are h1, h2 and c1, as the unavailable course does not count. One of three
    // is 33 %, two are 66.7 and round to 67 %. Each completed key gives 15 XP, shown or not, so
    // three foreign keys give 45 XP and still 0 %. The order of completion does not matter.
    const Case cases[] = {
        {{}, "0 %", "0", "0", "Pokračovat · Nadpisy"},
        {{"h1"}, "33 %", "1", "15", "Pokračovat · Odstavce a velmi dlouhý název lekce"},
        {{"h1", "h2"}, "67 %", "2", "30", "Pokračovat · Barvy"},
        // Items outside the shown lessons raise XP only.
        {{"x1", "practice-p1", "arena-quick-py-0"}, "0 %", "0", "45", "Pokračovat · Nadpisy"},
        // All done: 100 % and the very first lesson again.
        {{"c1", "h2", "h1"}, "100 %", "3", "45", "Pokračovat · Nadpisy"},
    };
    for (const Case &c : cases) {
        OverviewWorld world;
        // The tab exists before the keys are marked, so its texts have to follow the changes and
        // cannot just be right from the start.
        for (const char *key : c.completed)
            world.state().markCompleted(key);
        OverviewTab &tab = world.tab();
        EXPECT_EQ(tab.percentText(), c.percent);
        EXPECT_EQ(tab.statCards()[0]->value(), c.done);
        EXPECT_EQ(tab.statCards()[1]->value(), c.xp);
        ASSERT_TRUE(tab.continueButton()->isVisible());
        EXPECT_EQ(tab.continueButton()->text(), c.continueText);
    }
}

TEST(OverviewTab, continueButtonOpensTheNextLesson) {
    OverviewWorld world;
    world.state().markCompleted("h1");
    click(world.tab().continueButton());
    EXPECT_EQ(world.openedLesson(), "lesson:h2");
}

TEST(OverviewTab, courseCardsShowOpenCoursesAndOpenTheirFirstUnfinishedLesson) {
    OverviewWorld world;
    world.state().markCompleted("c1");
    OverviewTab &tab = world.tab();
    const auto cards = tab.courseCards();
    // Of the four courses, "hidden" is not available and "empty" has no lessons; HTML and CSS
    // remain, in catalogue order.
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0]->name(), "HTML");
    EXPECT_EQ(cards[0]->progressText(), "0 / 2 lekcí dokončeno");
    EXPECT_EQ(cards[1]->name(), "CSS");
    EXPECT_EQ(cards[1]->progressText(), "1 / 1 lekcí dokončeno");
    EXPECT_DOUBLE_EQ(cards[1]->progress(), 1.0);

    click(cards[1]); // all done: its first lesson
    EXPECT_EQ(world.openedLesson(), "lesson:c1");
    world.state().markCompleted("h1");
    // With h1 completed, the card moves on to h2. The click can reach the card because
    // openedLesson() closed the page opened before.
    click(tab.courseCards()[0]);
    EXPECT_EQ(world.openedLesson(), "lesson:h2");
}

TEST(OverviewTab, anEmptyCatalogueShowsNoContinueButtonAndNoCourseCards) {
    // Two ways to have nothing to show: no courses at all, or one unavailable course and one that
    // lacks the "lessons" key altogether.
    for (const char *text : {"[]", R"([{"id": "a", "name": "A", "available": false, "lessons": [
                                          {"id": "a1", "title": "A", "level": "a", "brief": "b", "task": "t", "hint": "h"}]},
                                        {"id": "b", "name": "B", "available": true}])"}) {
        OverviewWorld world(withCatalogue(text));
        OverviewTab &tab = world.tab();
        EXPECT_FALSE(tab.continueButton()->isVisible());
        // There are zero lessons to divide by, and the text must still be a plain 0 %.
        EXPECT_EQ(tab.percentText(), "0 %");
        EXPECT_EQ(tab.statCards()[0]->value(), "0");
        EXPECT_TRUE(tab.courseCards().isEmpty());
    }
}

TEST(OverviewTab, goalAndStreakPillsCountDays) {
    OverviewWorld world;
    OverviewTab &tab = world.tab();
    EXPECT_EQ(tab.goalText(), "Dnešní cíl 0/1");
    EXPECT_EQ(tab.streakText(), "Série 0 dní");
    world.state().markCompleted("h1");
    EXPECT_EQ(tab.goalText(), "Dnešní cíl splněn");
    EXPECT_EQ(tab.streakText(), "Série 1 dní");
    // A puzzle done today does not meet the daily goal of lessons.
    OverviewWorld puzzle;
    puzzle.state().markCompleted("practice-p1");
    EXPECT_EQ(puzzle.tab().goalText(), "Dnešní cíl 0/1");
}

TEST(OverviewTab, countersShowProjects) {
    OverviewWorld world;
    world.state().addProject("A");
    world.state().addProject("B");
    // The third counter, after completed lessons and XP.
    EXPECT_EQ(world.tab().statCards()[2]->value(), "2");
    EXPECT_EQ(world.tab().statCards()[2]->label(), "Projekty");
}

TEST(OverviewTab, aRefreshKeepsTheScrollPositionAndTheCards) {
    OverviewWorld world;
    world.resize(900);
    // A window only 400 high makes the content overflow, so that there is something to scroll.
    world.boot->resize(900, 400);
    world.settle();
    OverviewTab &tab = world.tab();
    auto *bar = tab.scrollArea()->verticalScrollBar();
    // Setting 100 is clamped to the maximum; with a shorter range the position compared below
    // would not be the one asked for.
    ASSERT_GT(bar->maximum(), 100);
    bar->setValue(100);
    const auto cards = tab.courseCards();
    world.state().markCompleted("h1");
    world.settle();
    EXPECT_EQ(bar->value(), 100);
    // The lists hold pointers, so equality means the same card widgets survived the refresh, not
    // just equal contents.
    EXPECT_EQ(tab.courseCards(), cards);
}

} // namespace

namespace {

TEST(OverviewTab, cardsAreNamedButtonsForAssistiveTechnology) {
    OverviewWorld world;
    auto *card = world.tab().courseCards()[1];
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(card);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->role(), QAccessible::Button);
    EXPECT_EQ(a->text(QAccessible::Name), "CSS");
    // Presses the card through the accessibility interface, as a screen reader would, without any
    // mouse event.
    a->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(world.openedLesson(), "lesson:c1");
    // Keyboard: Tab reaches the card, Enter opens it.
    card->setFocus(Qt::TabFocusReason);
    QTest::keyClick(card, Qt::Key_Return);
    EXPECT_EQ(world.openedLesson(), "lesson:c1");
}

} // namespace
