/*
 * Solves small code puzzles through the widgets: choose a category, skip to a puzzle, click tiles
 * from the bank into the answer and verify it. Trainer wraps those clicks, and the tests compare
 * what the tab shows with the completions and points kept in the AppState. The matching rule is
 * also tested without widgets, through normalisePuzzleCode and isCorrectAssembly. Tiles are named
 * by their index in the bank throughout, while placedTiles() is ordered by position in the answer.
 */
#include "tests/training/views/TrainingWorld.h"

#include "app/training/Practice.h"
#include "app/training/views/PracticeTab.h"

#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::test;

namespace {

const QString correctText = QStringLiteral("Správně! +15 XP při prvním dokončení.");
const QString wrongText = QStringLiteral("Zatím ne. Odeber nesprávné dílky a zkus to znovu.");

struct Trainer : TrainingWorld {
    // The base class is constructed before this member, so the state and the page stack that ui()
    // refers to already exist.
    PracticeTab *tab = root(new PracticeTab(ui()));

    // The chip starts its category at the first puzzle, so `index` skips lead to the puzzle with
    // that index from 0. An index past the last puzzle would wrap round.
    void goTo(const QString &category, int index) {
        click(tab->chip(category));
        for (int i = 0; i < index; ++i)
            click(tab->skipButton());
    }
    void place(std::initializer_list<int> tiles) {
        for (int i : tiles)
            click(tab->bankTile(i));
    }
};

TEST(PracticeTab, assemblyIsJudgedOnTheTextWithoutWhiteSpace) {
    struct Case {
        const char *category;
        int index;
        std::vector<int> tiles;
        bool correct;
    };
    // Tiles are given in the order they are clicked, which is the order of the answer: {2, 1, 0}
    // uses the right tiles and is still wrong.
    const Case cases[] = {
        {"HTML", 0, {0, 1, 2}, true},     // "<h1> Ahoj! </h1>"
        {"HTML", 0, {0, 1, 2, 3}, false}, // with the distractor "</p>"
        {"HTML", 0, {2, 1, 0}, false},    // wrong order
        {"HTML", 4, {0, 1, 2}, true},     // the link with the example address
        {"JavaScript", 1, {0, 1, 2}, true}, // spaces the solution lacks
        {"CSS", 0, {0, 1, 2, 3, 4}, true},
        {"CSS", 0, {0, 1, 2, 5, 4}, false},
    };
    for (const Case &c : cases) {
        // A new world for each case, as a completion left by an earlier correct answer would spoil
        // the check that a wrong one records nothing.
        Trainer t;
        t.goTo(QString::fromLatin1(c.category), c.index);
        for (int i : c.tiles)
            click(t.tab->bankTile(i));
        click(t.tab->verifyButton());
        // Reading the key after the check works because verifying does not move on to the next
        // puzzle.
        const QString key = practiceCompletionKey(t.tab->puzzle());
        EXPECT_EQ(t.tab->resultText(), c.correct ? correctText : wrongText) << key.toStdString();
        EXPECT_EQ(t.state->completed().contains(key), c.correct) << key.toStdString();
    }
}

TEST(PracticeTab, normalisingRemovesEcmaScriptWhiteSpaceAndKeepsCase) {
    const CodingPuzzle &h1 = codingPuzzles().front();
    struct Case {
        QString code;
        bool matches;
    };
    // Qt's own notion of a space would not do here: QChar::isSpace() accepts U+0085 and refuses
    // U+FEFF, the reverse of what these rows ask for.
    const Case cases[] = {
        {QStringLiteral("<h1>Ahoj!</h1>"), true},
        {QStringLiteral(" <h1>\tAhoj!\n</h1>\r\n"), true},
        {QStringLiteral("<h1>\u00A0Ahoj!\uFEFF</h1>\u2003\u3000"), true},
        {QStringLiteral("<h1>Ahoj!</h1>\u0085"), false}, // NEL is not ECMAScript white space
        {QStringLiteral("<H1>Ahoj!</H1>"), false},
        {QStringLiteral("<h1>ahoj!</h1>"), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(normalisePuzzleCode(c.code) == normalisePuzzleCode(h1.solution), c.matches) << c.code.toStdString();

    // A tile bank differing only in case never assembles the solution.
    CodingPuzzle upper = h1;
    // Only the tiles of the copy change and its solution stays, so the failure below comes from
    // the case of the letters alone.
    upper.tiles = QStringList{QStringLiteral("<H1>"), QStringLiteral("Ahoj!"), QStringLiteral("</H1>")};
    EXPECT_FALSE(isCorrectAssembly(upper, {0, 1, 2}));
    EXPECT_TRUE(isCorrectAssembly(h1, {0, 1, 2}));
}

TEST(PracticeTab, linkPuzzleUsesTheDocumentationDomainThroughout) {
    // The address stands in the task, the solution and the first tile. If one were changed without
    // the others, the tiles could no longer form the solution or the task would name another page.
    const CodingPuzzle &link = *puzzlesOf(QStringLiteral("HTML")).at(4);
    EXPECT_EQ(link.id, QStringLiteral("html-05"));
    EXPECT_EQ(link.task, QStringLiteral("Vytvoř odkaz na stránku example.com."));
    EXPECT_EQ(link.solution, QStringLiteral("<a href=\"https://example.com\">Web</a>"));
    EXPECT_EQ(link.tiles.front(), QStringLiteral("<a href=\"https://example.com\">"));
}

TEST(PracticeTab, verifyIsEnabledOnlyWithATilePlaced) {
    Trainer t;
    EXPECT_FALSE(t.tab->verifyButton()->isEnabled());
    // A click on the disabled button must not judge the empty answer, so no result line appears.
    click(t.tab->verifyButton());
    EXPECT_EQ(t.tab->resultText(), QString());
    t.place({1});
    EXPECT_TRUE(t.tab->verifyButton()->isEnabled());
    click(t.tab->clearButton());
    EXPECT_TRUE(t.tab->placed().empty());
    EXPECT_FALSE(t.tab->verifyButton()->isEnabled());
}

TEST(PracticeTab, placingOrRemovingATileHidesTheResultLine) {
    Trainer t;
    // "<h1>" and "Ahoj!" without the closing tag: an unfinished answer can be verified and counts
    // as wrong.
    t.place({0, 1});
    click(t.tab->verifyButton());
    EXPECT_EQ(t.tab->resultText(), wrongText);
    // The old verdict belongs to the old answer, so it goes with the first change and not only at
    // the next check.
    t.place({2});
    EXPECT_EQ(t.tab->resultText(), QString());
    click(t.tab->verifyButton());
    EXPECT_EQ(t.tab->resultText(), correctText);
    click(t.tab->placedTiles().at(1)); // takes "Ahoj!" back
    EXPECT_EQ(t.tab->resultText(), QString());
    // Position 1 was taken out and the other tiles keep their order; the numbers left are bank
    // indices, so they do not close up to {0, 1}.
    EXPECT_EQ(t.tab->placed(), (std::vector<int>{0, 2}));
}

TEST(PracticeTab, aPlacedTileLeavesItsPlaceInTheBankEmpty) {
    Trainer t;
    // Taken before the click, to show that the tile after the hidden one does not slide into the
    // gap.
    const QRect before = t.tab->bankTile(2)->geometry();
    t.place({1});
    EXPECT_FALSE(t.tab->bankTile(1)->isVisible());
    EXPECT_EQ(t.tab->bankTile(2)->geometry(), before);
    ASSERT_EQ(t.tab->placedTiles().size(), 1);
    EXPECT_EQ(t.tab->placedTiles().front()->text(), QStringLiteral("Ahoj!"));
    click(t.tab->placedTiles().front());
    EXPECT_TRUE(t.tab->bankTile(1)->isVisible());
    EXPECT_TRUE(t.tab->placedTiles().isEmpty());
}

TEST(PracticeTab, skippingTheLastPuzzleWrapsToTheFirst) {
    Trainer t;
    t.goTo(QStringLiteral("HTML"), 4);
    EXPECT_EQ(t.tab->taskCounterText(), QStringLiteral("ÚKOL 5 / 5"));
    // A placed tile and an open hint give the skip something to reset; without them the last two
    // checks would pass by themselves.
    t.place({0});
    click(t.tab->hintButton());
    EXPECT_TRUE(t.tab->hintShown());
    click(t.tab->skipButton());
    EXPECT_EQ(t.tab->taskCounterText(), QStringLiteral("ÚKOL 1 / 5"));
    EXPECT_EQ(t.tab->puzzle().id, QStringLiteral("html-01"));
    EXPECT_TRUE(t.tab->placed().empty());
    EXPECT_FALSE(t.tab->hintShown());
}

TEST(PracticeTab, switchingCategoryStartsItsFirstPuzzleWithItsOwnProgress) {
    Trainer t;
    t.state->markCompleted(QStringLiteral("practice-html-01"));
    t.state->markCompleted(QStringLiteral("practice-html-02"));
    t.state->markCompleted(QStringLiteral("practice-css-04"));
    // The completions were set behind the tab's back, so it has to count them again. The CSS entry
    // must not raise the HTML figure.
    t.tab->refresh();
    EXPECT_EQ(t.tab->progressText(), QStringLiteral("2 z 5 úkolů dokončeno"));
    // Leaves the first puzzle and places tiles, so that the switch has to reset both the position
    // and the answer.
    click(t.tab->skipButton());
    t.place({0, 2});
    click(t.tab->chip(QStringLiteral("CSS")));
    EXPECT_EQ(t.tab->category(), QStringLiteral("CSS"));
    EXPECT_EQ(t.tab->taskCounterText(), QStringLiteral("ÚKOL 1 / 5"));
    EXPECT_EQ(t.tab->puzzle().id, QStringLiteral("css-01"));
    EXPECT_TRUE(t.tab->placedTiles().isEmpty());
    EXPECT_EQ(t.tab->progressText(), QStringLiteral("1 z 5 úkolů dokončeno"));
    // One of five puzzles is 0.2, the same count as in the text above.
    EXPECT_DOUBLE_EQ(t.tab->progressValue(), 0.2);
    EXPECT_TRUE(t.tab->chip(QStringLiteral("CSS"))->isChecked());
    EXPECT_FALSE(t.tab->chip(QStringLiteral("HTML"))->isChecked());
}

TEST(PracticeTab, solvingAPuzzleTwiceRecordsItOnce) {
    Trainer t;
    t.goTo(QStringLiteral("CSS"), 2);
    ASSERT_EQ(t.tab->puzzle().id, QStringLiteral("css-03"));
    for (int round = 0; round < 2; ++round) {
        // The tab stays on the solved puzzle, so the second round must empty the answer before the
        // same tiles can be placed again.
        click(t.tab->clearButton());
        t.place({0, 1, 2, 3, 4});
        click(t.tab->verifyButton());
        EXPECT_EQ(t.tab->resultText(), correctText); // shown on every correct check
    }
    // The points are given for the first completion only: 15 after two correct rounds, not 30.
    EXPECT_EQ(t.state->xp(), 15);
    EXPECT_EQ(t.state->completed().size(), 1);
    EXPECT_EQ(t.tab->progressText(), QStringLiteral("1 z 5 úkolů dokončeno"));
}

} // namespace
