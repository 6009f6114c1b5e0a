/*
 * Drives the course overview with typed keys and mouse clicks and reads back its sections,
 * counters, tiles and load state. Courses builds the world and the page and lets the event loop
 * run, so the quick-course load has ended before a test body starts, unless the test holds the
 * asset back. Lessons the page wants to open arrive in a callback and are only recorded, whereas a
 * quick course opens as a new page on the stack. The last two tests lay out tiles on their own,
 * without a page.
 */
#include "tests/training/views/TrainingWorld.h"

#include "app/training/views/ArenaLanguagesPage.h"
#include "app/training/views/QuickCourseScreen.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::test;

namespace {

// "HTML" (2 lessons), "CSS" (1 lesson), "JavaScript" (1), an unavailable
// "Skryté" and an available "TypeScript" without lessons.
const char *const catalogue = R"([
  {"id": "html", "name": "HTML", "subtitle": "Stavba stránky", "available": true, "lessons": [
    {"id": "h1", "title": "Nadpisy", "level": "a", "brief": "b", "task": "t", "hint": "h"},
    {"id": "h2", "title": "Odstavce", "level": "a", "brief": "b", "task": "t", "hint": "h"}]},
  {"id": "css", "name": "CSS", "subtitle": "Barvy a rozvržení", "available": true, "lessons": [
    {"id": "c1", "title": "Barvy", "level": "a", "brief": "b", "task": "t", "hint": "h"}]},
  {"id": "js", "name": "JavaScript", "subtitle": "Interaktivita", "available": true, "lessons": [
    {"id": "j1", "title": "Proměnné", "level": "a", "brief": "b", "task": "t", "hint": "h"}]},
  {"id": "hidden", "name": "Skryté", "subtitle": "Nic", "available": false, "lessons": [
    {"id": "x1", "title": "X", "level": "a", "brief": "b", "task": "t", "hint": "h"}]},
  {"id": "ts", "name": "TypeScript", "subtitle": "Brzy", "available": true, "lessons": []}
])";

// "go" differs in case from the announced "Go", has no questions and a colour without a hash; the
// tests on hiding, empty courses and progress depend on that.
const char *const quick = R"([
  {"id": "py", "name": "Python", "subtitle": "Skripty a data", "initials": "Py", "color": "#facc15", "questions": [
    {"question": "Q0", "explain": "E0", "options": ["a", "b"], "answer": 1},
    {"question": "Q1", "explain": "E1", "options": ["a", "b"], "answer": 0}]},
  {"id": "go", "name": "go", "subtitle": "Servery", "initials": "Go", "color": "0ea5e9", "questions": []}
])";

// The page's callback captures this object and appends to `opened`, so a Courses must stay where
// it was built as long as its page lives.
struct Courses : TrainingWorld {
    std::vector<QString> opened;
    ArenaLanguagesPage *page = nullptr;

    // A null quickText adds no quick-course file, and `hold` leaves the load waiting until
    // assets->release(). The stack gets its size before the page becomes the root, so the first
    // layout already uses that width.
    explicit Courses(const char *quickText = quick, bool hold = false, QSize size = {1100, 800})
        : TrainingWorld(catalogue, quickText, hold) {
        pages->resize(size);
        page = root(new ArenaLanguagesPage(ui(), [this](const Lesson &l) { opened.push_back(l.id); }));
    }

    void search(const QString &text) {
        // Typed keys are added to the text already there, so the field is cleared first. This lets
        // one test run several searches in a row.
        page->searchField()->clear();
        QTest::keyClicks(page->searchField(), text);
        settle();
    }
    // Reads the tiles whether or not the section is visible; shown() is the variant that gives an
    // empty list for a hidden section.
    static QStringList names(internal::ResponsiveTiles *tiles) {
        QStringList out;
        for (auto *t : tiles->tiles())
            out << t->data().name;
        return out;
    }
    QStringList shown(internal::ResponsiveTiles *tiles) const { return page->sectionShown(tiles) ? names(tiles) : QStringList(); }
    // Joins the sections in a fixed order, full, quick, soon, so an expected list must follow it
    // too.
    QStringList allShown() const {
        return shown(page->fullSection()) + shown(page->quickSection()) + shown(page->soonSection());
    }
    // Returns null when no tile has exactly this name. click() reports a null widget as a failure,
    // but code that reads the tile directly has to check first.
    internal::CourseTile *tile(internal::ResponsiveTiles *section, const QString &name) {
        for (auto *t : section->tiles())
            if (t->data().name == name)
                return t;
        return nullptr;
    }
};

TEST(ArenaLanguagesPage, searchIgnoresSurroundingSpaceAndCase) {
    Courses c;
    c.search(QStringLiteral("html"));
    const QStringList lower = c.allShown();
    EXPECT_EQ(lower, QStringList{QStringLiteral("HTML")});
    c.search(QStringLiteral("  HTML  "));
    EXPECT_EQ(c.allShown(), lower);
    // Part of a name is enough, and the search reaches the quick courses as well as the catalogue.
    c.search(QStringLiteral("PYT"));
    EXPECT_EQ(c.allShown(), QStringList{QStringLiteral("Python")});
}

TEST(ArenaLanguagesPage, searchMatchesTheSubtitle) {
    Courses c;
    c.search(QStringLiteral(" SYST")); // only in "Systémové programování"
    EXPECT_EQ(c.allShown(), QStringList{QStringLiteral("Rust")});
    // Sections without a match must disappear as a whole, not stay behind empty.
    EXPECT_FALSE(c.page->sectionShown(c.page->fullSection()));
    EXPECT_FALSE(c.page->sectionShown(c.page->quickSection()));
}

TEST(ArenaLanguagesPage, knownNamesHideAnnouncedLanguagesOnceLoaded) {
    Courses c(quick, /*hold=*/true);
    // An available catalogue course hides its namesake even without lessons (and a tile of its own).
    EXPECT_FALSE(Courses::names(c.page->soonSection()).contains(QStringLiteral("TypeScript")));
    EXPECT_FALSE(Courses::names(c.page->fullSection()).contains(QStringLiteral("TypeScript")));
    // While the quick courses load, "Go" is announced and the quick section is missing.
    EXPECT_EQ(c.page->loadState(), ArenaLanguagesPage::LoadState::Loading);
    EXPECT_TRUE(Courses::names(c.page->soonSection()).contains(QStringLiteral("Go")));
    EXPECT_FALSE(c.page->sectionShown(c.page->quickSection()));
    // Entry 1 of the counters is the quick-course count; it reads zero during the load instead of
    // being left out.
    EXPECT_EQ(c.page->counterTexts().at(1), QStringLiteral("0 rychlokurzy"));

    // release() only starts a timer of zero length. The load goes on once the event loop runs, so
    // without settle() the state would still be Loading.
    c.assets->release();
    c.settle();
    ASSERT_EQ(c.page->loadState(), ArenaLanguagesPage::LoadState::Loaded);
    // The loaded course is called "go", so the comparison with the announced "Go" ignores case,
    // while the tile below keeps the spelling of the file.
    EXPECT_FALSE(Courses::names(c.page->soonSection()).contains(QStringLiteral("Go")));
    EXPECT_EQ(Courses::names(c.page->quickSection()), (QStringList{QStringLiteral("Python"), QStringLiteral("go")}));
    // Of the five catalogue entries four are available. TypeScript is counted although it has no
    // lessons and no tile, so this number can exceed the tiles in the full section.
    EXPECT_EQ(c.page->counterTexts(), (QList<QString>{QStringLiteral("4 plné kurzy"), QStringLiteral("2 rychlokurzy"),
                                                      QStringLiteral("Vše bezplatně")}));
    EXPECT_EQ(c.page->soonSection()->tiles().size(), 14); // 16 announced, TypeScript and Go known
}

TEST(ArenaLanguagesPage, aQueryMatchingNothingLeavesOnlyTheNoMatchLineAndFullCounters) {
    Courses c;
    EXPECT_FALSE(c.page->noMatchShown());
    c.search(QStringLiteral("cobol"));
    EXPECT_TRUE(c.page->noMatchShown());
    EXPECT_TRUE(c.allShown().isEmpty());
    EXPECT_FALSE(c.page->failureShown());
    // The counters describe what is loaded, not what the search found, so they stay at 4 and 2
    // with every section hidden.
    EXPECT_EQ(c.page->counterTexts().mid(0, 2),
              (QList<QString>{QStringLiteral("4 plné kurzy"), QStringLiteral("2 rychlokurzy")}));
    ASSERT_NE(c.page->clearSearchButton(), nullptr);
    EXPECT_TRUE(c.page->clearSearchButton()->isVisible());
    // Clearing through the button must undo the whole search state: the text, the no-match line
    // and the button itself.
    click(c.page->clearSearchButton());
    EXPECT_EQ(c.page->searchField()->text(), QString());
    EXPECT_FALSE(c.page->clearSearchButton()->isVisible());
    EXPECT_FALSE(c.page->noMatchShown());
}

TEST(ArenaLanguagesPage, aBrokenOrMissingAssetShowsTheFailureLine) {
    struct Case {
        const char *text; // null: missing
        const char *error; // a part of the kept error text
    };
    // The rows fail at different stages: no file, broken syntax, a valid document that is an
    // object instead of a list, and a list with one bad colour. The kept error text has to tell
    // the last three apart.
    const Case broken[] = {
        {nullptr, ""},
        {"{ not json", "není platný JSON"},
        {R"({"id": "py"})", "musí obsahovat seznam kurzů"},
        {R"([{"id": "py", "name": "P", "subtitle": "s", "initials": "P", "color": "#zz0000", "questions": []}])",
         "barva „#zz0000“ není ve tvaru #RRGGBB"},
    };
    for (const auto &[text, error] : broken) {
        Courses c(text);
        EXPECT_EQ(c.page->loadState(), ArenaLanguagesPage::LoadState::Failed) << (text ? text : "missing");
        EXPECT_TRUE(c.page->failureShown());
        EXPECT_FALSE(c.page->loadError().isEmpty());
        EXPECT_TRUE(c.page->loadError().contains(QString::fromUtf8(error))) << c.page->loadError().toStdString();
        // A failed load costs only the quick section. The catalogue and the announced languages do
        // not depend on that file and must stay usable.
        EXPECT_FALSE(c.page->sectionShown(c.page->quickSection()));
        EXPECT_EQ(c.page->counterTexts().at(1), QStringLiteral("0 rychlokurzy"));
        EXPECT_TRUE(c.page->sectionShown(c.page->fullSection()));
        EXPECT_TRUE(c.page->sectionShown(c.page->soonSection()));
    }
}

TEST(ArenaLanguagesPage, tilesShowMonogramsFootersAndProgress) {
    Courses c;
    // One of the two HTML lessons and one of the two Python questions are done, hence the progress
    // of 0.5 for both below. The question is marked under the key that quickCompletionKey builds.
    c.state->markCompleted(QStringLiteral("h1"));
    c.state->markCompleted(quickCompletionKey(QStringLiteral("py"), 1));
    // The marks were set after the page was built, so the tiles are brought up to date before they
    // are read.
    c.page->refresh();
    struct Case {
        internal::ResponsiveTiles *section;
        const char *name, *monogram, *footer, *badge;
        std::optional<double> progress;
        bool enabled;
    };
    // Progress 0.0 and no progress are different things: a course that can be opened has a value
    // even with nothing done, while an announced one has none. "go" has zero questions and must
    // still give 0.0, not the result of dividing by zero.
    const Case cases[] = {
        {c.page->fullSection(), "HTML", "HTML", "2 lekcí", "DOSTUPNÉ", 0.5, true},
        {c.page->fullSection(), "CSS", "CSS", "1 lekcí", "DOSTUPNÉ", 0.0, true},
        {c.page->fullSection(), "JavaScript", "JS", "1 lekcí", "DOSTUPNÉ", 0.0, true},
        {c.page->quickSection(), "Python", "Py", "2 úkolů", "KVÍZY", 0.5, true},
        {c.page->quickSection(), "go", "Go", "0 úkolů", "KVÍZY", 0.0, true},
        {c.page->soonSection(), "React Native", "RN", "Připravujeme", "COMING SOON", std::nullopt, false},
        {c.page->soonSection(), "Assembly", "ASM", "Připravujeme", "COMING SOON", std::nullopt, false},
    };
    for (const Case &k : cases) {
        internal::CourseTile *t = c.tile(k.section, QString::fromUtf8(k.name));
        // Stops the test here when a tile is missing, as the next lines dereference it.
        ASSERT_NE(t, nullptr) << k.name;
        EXPECT_EQ(t->data().monogram, QString::fromUtf8(k.monogram)) << k.name;
        EXPECT_EQ(t->data().footer, QString::fromUtf8(k.footer)) << k.name;
        EXPECT_EQ(t->data().badge, QString::fromUtf8(k.badge)) << k.name;
        EXPECT_EQ(t->data().progress, k.progress) << k.name;
        EXPECT_EQ(t->isEnabled(), k.enabled) << k.name;
    }
    EXPECT_EQ(c.tile(c.page->soonSection(), QStringLiteral("React Native"))->data().subtitle,
              QStringLiteral("Mobilní aplikace pro více platforem"));
    // Four characters and more take the smaller monogram size.
    const int html = c.tile(c.page->fullSection(), QStringLiteral("HTML"))->monogramPixelSize();
    const int css = c.tile(c.page->fullSection(), QStringLiteral("CSS"))->monogramPixelSize();
    EXPECT_LT(html, css);
    // "ASM" has three characters and so shares the size of "CSS", although its full name is
    // longer: the monogram decides, not the name.
    EXPECT_EQ(c.tile(c.page->soonSection(), QStringLiteral("Assembly"))->monogramPixelSize(), css);
}

TEST(ArenaLanguagesPage, tilesAreTappableOnlyWhenEnabled) {
    Courses c;
    // Nothing refreshes the page in this test, so the click must choose by the completions at that
    // moment: with h1 done, HTML opens h2.
    c.state->markCompleted(QStringLiteral("h1"));
    click(c.tile(c.page->fullSection(), QStringLiteral("HTML")));
    c.state->markCompleted(QStringLiteral("c1"));
    click(c.tile(c.page->fullSection(), QStringLiteral("CSS"))); // all done: the first lesson
    click(c.tile(c.page->soonSection(), QStringLiteral("Rust")));
    // The disabled Rust tile added nothing. The depth stays 0 because lessons go to the callback
    // and the page pushes nothing for them.
    EXPECT_EQ(c.opened, (std::vector<QString>{QStringLiteral("h2"), QStringLiteral("c1")}));
    EXPECT_EQ(c.pages->depth(), 0);

    click(c.tile(c.page->quickSection(), QStringLiteral("go"))); // no questions: a notice instead
    EXPECT_EQ(c.pages->depth(), 0);
    EXPECT_EQ(c.pages->noticeText(), QStringLiteral("Tento rychlokurz zatím nemá žádné úlohy."));
    // The notice runs on the virtual clock of the services, so it expires without any real
    // waiting.
    c.services.time->advance(4000);
    EXPECT_FALSE(c.pages->noticeShown());

    click(c.tile(c.page->quickSection(), QStringLiteral("Python")));
    ASSERT_EQ(c.pages->depth(), 1);
    // The cast gives null if the page on top is of another class, which the next check reports
    // before the title is read.
    auto *runner = qobject_cast<internal::QuickCourseScreen *>(c.pages->top());
    ASSERT_NE(runner, nullptr);
    EXPECT_EQ(runner->title(), QStringLiteral("Python · Rychlokurz"));
}

TEST(ArenaLanguagesPage, columnsFollowTheAvailableWidth) {
    struct Case {
        int width;
        int columns;
    };
    // The widths sit on both sides of each switch: 649 and 650 for the second column, 969 and 970
    // for the third. 1200 shows that more room does not bring a fourth.
    const Case cases[] = {{649, 1}, {650, 2}, {969, 2}, {970, 3}, {1200, 3}};
    for (const Case &k : cases) {
        internal::ResponsiveTiles tiles;
        QList<internal::CourseTile *> list;
        for (int i = 0; i < 4; ++i) {
            auto *t = new internal::CourseTile;
            CourseTileData d;
            d.name = QString::number(i);
            d.subtitle = QStringLiteral("Krátký popis");
            // Only odd tiles carry progress. With equal heights, the check of the second row could
            // not tell the tallest tile from the first one.
            d.progress = i % 2 ? std::optional<double>(0.5) : std::nullopt; // heights differ
            t->setData(d);
            list << t;
        }
        tiles.setTiles(list);
        // The height is asked for after setTiles(), since it depends on the tiles and on how many
        // fit side by side.
        tiles.resize(k.width, tiles.heightForWidth(k.width));
        tiles.show();
        TrainingWorld::settle();
        // The gaps of 12 come off first, and the integer division drops the remainder: at 970 that
        // is (970 - 24) / 3 = 315, so the third column starts at 2 * 327 = 654.
        const int tileW = (k.width - 12 * (k.columns - 1)) / k.columns;
        EXPECT_EQ(tiles.columns(), k.columns) << k.width;
        for (int i = 0; i < 4; ++i) {
            const QRect g = list[i]->geometry();
            EXPECT_EQ(g.width(), tileW) << k.width << " tile " << i;
            EXPECT_EQ(g.x(), (i % k.columns) * (tileW + 12)) << k.width << " tile " << i;
            EXPECT_EQ(g.height(), list[i]->heightForWidth(tileW)) << "tiles keep their own heights";
        }
        // The second row starts 12 below the tallest tile of the first.
        if (k.columns < 4) {
            int firstRow = 0;
            // QRect::bottom() is the last row inside the rectangle, hence the + 1 to get the first
            // free one.
            for (int i = 0; i < k.columns; ++i)
                firstRow = std::max(firstRow, list[i]->geometry().bottom() + 1);
            // With four tiles and at most three columns, the tile at this index exists and opens
            // the second row.
            EXPECT_EQ(list[k.columns]->geometry().y(), firstRow + 12) << k.width;
        }
    }
}

TEST(ArenaLanguagesPage, subtitleIsCutAfterTwoLines) {
    internal::CourseTile tile;
    CourseTileData d;
    d.name = QStringLiteral("Dlouhý");
    d.subtitle = QStringLiteral("Velmi dlouhý popis kurzu, který se nevejde ani na dva řádky, protože pokračuje a "
                                "pokračuje a pokračuje dál a dál");
    tile.setData(d);
    // At 240 pixels the text needs more than two lines; the width has to be set before the lines
    // are read, as it decides where they break.
    tile.resize(240, tile.heightForWidth(240));
    const QStringList lines = tile.subtitleLines();
    ASSERT_EQ(lines.size(), 2);
    // U+2026 is the ellipsis, the sign that text was cut and did not merely end here.
    EXPECT_TRUE(lines.at(1).endsWith(QChar(0x2026))) << lines.at(1).toStdString();
}

} // namespace
