/*
 * Checks how AppState hands out and changes drafts and projects. draft and scratch return
 * references to objects the state keeps, edit writes through such a reference, and addProject
 * returns a shared handle to the entry at the front of the list. Creating a draft is silent,
 * whereas an edit notifies listeners and schedules a save, which the tests release by moving the
 * clock.
 */
#include "app/core/AppState.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

namespace zorvi {
using namespace zorvi::test;

TEST(DraftsAndProjects, aLessonDraftIsCreatedOnceFromTheStarterTextsAndShared) {
    TestServices s;
    auto state = readyState(s);
    int notified = 0;
    state->addListener([&] { ++notified; });
    const Lesson &withTexts = state->courses()[0].lessons[0];
    const Lesson &empty = state->courses()[0].lessons[1];
    CodeFiles &first = state->draft(withTexts);
    EXPECT_EQ(first.html, "<h1>");
    EXPECT_EQ(first.css, "h1 {}");
    EXPECT_EQ(first.updatedAt, s.time->nowMs());
    state->edit(first, Pane::Html, "<h2>");
    CodeFiles &second = state->draft(withTexts);
    // The addresses are compared because equal content would not be enough: the edit made through
    // the first reference has to show through the second.
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(second.html, "<h2>");
    const CodeFiles &blank = state->draft(empty);
    EXPECT_TRUE(blank.html.isEmpty() && blank.css.isEmpty() && blank.js.isEmpty());
    EXPECT_EQ(notified, 1) << "only the edit notifies";
}

TEST(DraftsAndProjects, creatingADraftSchedulesNothingButTheNextChangeSavesIt) {
    TestServices s;
    auto state = readyState(s);
    CodeFiles &scratch = state->scratch();
    EXPECT_EQ(scratch.html, "<h1>Ahoj!</h1>");
    EXPECT_EQ(scratch.css, "h1 { color: #2563eb; }");
    EXPECT_EQ(scratch.js, "");
    EXPECT_EQ(&state->scratch(), &scratch);
    // Creating the draft starts no timer, so it reaches the store only along with the save that
    // the next change causes.
    EXPECT_EQ(s.time->pendingTimers(), 0);
    state->markCompleted("x");
    s.time->advance(700);
    EXPECT_TRUE(s.storedRecord().contains(R"("drafts":{"scratch":{"html":"<h1>Ahoj!</h1>")"));
}

TEST(DraftsAndProjects, editReplacesTheNamedPaneAndAlwaysStampsAndSaves) {
    struct Case { Pane pane; QString html, css, js; };
    const Case cases[] = {
        {Pane::Html, "new", "c", "j"}, {Pane::Css, "h", "new", "j"}, {Pane::Js, "h", "c", "new"},
    };
    for (const auto &c : cases) {
        TestServices s;
        auto state = readyState(s);
        auto project = state->addProject("P");
        CodeFiles &files = project->files;
        files = CodeFiles{"h", "c", "j", 1};
        // Lets a save left over from addProject run first, so that the count taken next is a
        // baseline and the edit alone accounts for the one further write.
        s.time->advance(700);
        const int writes = s.preferences->writeCount;
        s.time->advance(5);
        state->edit(files, c.pane, "new");
        EXPECT_EQ(files.html, c.html) << paneKey(c.pane).toStdString();
        EXPECT_EQ(files.css, c.css) << paneKey(c.pane).toStdString();
        EXPECT_EQ(files.js, c.js) << paneKey(c.pane).toStdString();
        EXPECT_EQ(files.updatedAt, s.time->nowMs()) << paneKey(c.pane).toStdString();
        s.time->advance(700);
        EXPECT_EQ(s.preferences->writeCount, writes + 1) << paneKey(c.pane).toStdString();
    }
    TestServices s;
    auto state = readyState(s);
    CodeFiles &files = state->scratch();
    const qint64 before = files.updatedAt;
    s.time->advance(10);
    // Unchanged text must not be a shortcut: edit stamps and schedules without regard to whether
    // old and new differ.
    state->edit(files, Pane::Html, files.html);
    EXPECT_EQ(files.updatedAt, before + 10) << "the same text still moves the time";
    EXPECT_EQ(s.time->pendingTimers(), 1);
}

TEST(DraftsAndProjects, newProjectsGoFirstWithATrimmedNameOrTheDefault) {
    struct Case { const char *typed; const char *name; };
    // Spaces, tabs and line breaks at the ends are trimmed, while those inside the name stay; a
    // name left empty becomes the default.
    const Case cases[] = {{"   ", "Můj projekt"}, {"", "Můj projekt"}, {"  Web  ", "Web"}, {"\tA b\n", "A b"}};
    TestServices s;
    auto state = readyState(s);
    for (const auto &c : cases) {
        auto project = state->addProject(QString::fromUtf8(c.typed));
        EXPECT_EQ(project->name, QString::fromUtf8(c.name)) << c.typed;
        EXPECT_EQ(project->files.html, QString::fromUtf8("<h1>Můj projekt</h1>"));
        EXPECT_EQ(project->files.css, "");
        EXPECT_EQ(project->files.js, "");
        EXPECT_EQ(state->projects().front(), project);
    }
    EXPECT_EQ(state->projects().size(), 4u);
}

TEST(DraftsAndProjects, projectIdsCountMicrosecondsAndNeverRepeat) {
    TestServices s;
    auto state = readyState(s);
    const qint64 micros = s.time->nowMicros();
    auto a = state->addProject("a");
    s.time->advanceMicros(1);
    auto b = state->addProject("b");
    // Ids come from the clock in microseconds, so a and b differ by one although their millisecond
    // is the same. For c the clock gives b's value again, and the state has to pick another.
    auto c = state->addProject("c"); // the clock has not moved
    EXPECT_EQ(a->id, QStringLiteral("p-%1").arg(micros));
    EXPECT_EQ(b->id, QStringLiteral("p-%1").arg(micros + 1));
    EXPECT_EQ(a->files.updatedAt, b->files.updatedAt) << "the same millisecond";
    EXPECT_NE(c->id, b->id);
    EXPECT_NE(c->id, a->id);
}

TEST(DraftsAndProjects, deleteRemovesThatVeryProjectAndAlwaysNotifies) {
    TestServices s;
    auto state = readyState(s);
    auto kept = state->addProject("Stejný");
    auto removed = state->addProject("Stejný");
    int notified = 0;
    state->addListener([&] { ++notified; });
    // The copy has the same id, name and files as kept but another address. Deletion goes by
    // address, so the list stays at two, and listeners are told even then.
    UserProject copy = *kept; // equal content, not in the list
    state->deleteProject(copy);
    EXPECT_EQ(state->projects().size(), 2u);
    EXPECT_EQ(notified, 1);
    state->deleteProject(*removed);
    ASSERT_EQ(state->projects().size(), 1u);
    EXPECT_EQ(state->projects()[0], kept);
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(removed->name, QString::fromUtf8("Stejný")) << "a holder keeps its object";
}

} // namespace zorvi
