// The editor screen driven by real input events on a real AppState.

#include "app/learn/CheckRunner.h"
#include "app/learn/EcmaRegex.h"
#include "app/learn/views/CodePreview.h"
#include "app/learn/views/SymbolKeys.h"
#include "app/learn/views/QuizWidget.h"
#include "app/ui/views/Widgets.h"
#include "tests/learn/views/EditorWorld.h"
#include "tests/support/PlainText.h"
#include "tests/support/ScrollBars.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <Qsci/qscilexer.h>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::test;

// Tests the widths on both sides of the breakpoint: 849 still shows one pane with the switcher,
// 850 already shows code and preview side by side without it.
TEST(EditorScreen, breakpointAt850SwitchesBetweenOnePaneAndTwo) {
    struct Case {
        int width;
        bool switcher, code, preview;
    };
    for (const Case &c : {Case{849, true, true, false}, Case{850, false, true, true}, Case{1280, false, true, true}}) {
        EditorWorld world({c.width, 800});
        EditorScreen *editor = world.open(world.lesson("h1"));
        EXPECT_EQ(editor->viewSwitcher()->isVisible(), c.switcher) << c.width;
        EXPECT_EQ(editor->codePane()->isVisible(), c.code) << c.width;
        EXPECT_EQ(editor->previewPane()->isVisible(), c.preview) << c.width;
        // The preview must be missing altogether, not just hidden, when its pane is not shown. The
        // two panes otherwise share the width evenly, with one pixel allowed because an odd width
        // cannot be halved.
        EXPECT_EQ(editor->preview() != nullptr, c.preview) << "a hidden pane holds no web view";
        if (c.preview)
            EXPECT_NEAR(editor->codePane()->width(), editor->previewPane()->width(), 1) << c.width;
    }
}

// The preview number counts fresh previews. Showing the preview makes it 1, and going back to the
// code makes it 2, although the narrow screen then holds no preview at all.
TEST(EditorScreen, narrowSwitcherShowsThePreviewFreshAndBack) {
    EditorWorld world({849, 800});
    EditorScreen *editor = world.open(world.lesson("h1"));
    click(editor->viewSwitcher()->segment(1));
    world.settle();
    EXPECT_TRUE(editor->showPreview());
    EXPECT_EQ(editor->previewNumber(), 1);
    EXPECT_TRUE(editor->previewPane()->isVisible());
    EXPECT_FALSE(editor->codePane()->isVisible());
    ASSERT_NE(editor->preview(), nullptr);
    click(editor->viewSwitcher()->segment(0));
    world.settle();
    EXPECT_EQ(editor->previewNumber(), 2);
    EXPECT_TRUE(editor->codePane()->isVisible());
    EXPECT_EQ(editor->preview(), nullptr);
}

TEST(EditorScreen, lessonPanelTakesAtMostItsShareOfTheWindowAndScrolls) {
    struct Case {
        QSize size;
        qreal share;
        bool codeLimits; // the share would leave the code fewer than its lines
    };
    // The shares in pixels are 0.48 × 800 = 384, 0.38 × 1000 = 380 and 0.48 × 700 = 336. In the
    // last case 336 would squeeze the code below its kept lines, so the panel has to stay lower
    // than that.
    for (const Case &c : {Case{{1280, 800}, 0.48, false}, Case{{849, 1000}, 0.38, false}, Case{{1000, 700}, 0.48, true}}) {
        EditorWorld world(c.size);
        Lesson lesson = world.lesson("h1");
        // 400 copies of 19 characters give 7,600, enough to overflow the panel at each of the
        // sizes. The text only shows after "Vysvětlit téma" is pressed, so the height measured
        // before that is the short one.
        lesson.brief = QString("Dlouhé vysvětlení. ").repeated(400);
        EditorScreen *editor = world.open(lesson);
        const int shortPanel = editor->lessonScroll()->height();
        EXPECT_LT(shortPanel, int(c.share * c.size.height())) << "a short panel keeps its own height";
        click(editor->button(QStringLiteral("Vysvětlit téma")));
        world.settle();
        const int share = int(std::floor(c.share * c.size.height()));
        const int lines = int(editor->currentEditor()->SendScintilla(QsciScintilla::SCI_LINESONSCREEN));
        EXPECT_GE(lines, EditorScreen::codeLinesKept) << "the code keeps its lines";
        // When the code is the limit, the line count must be exactly the kept number: more lines
        // would mean the panel gave up room it could have used.
        if (c.codeLimits) {
            EXPECT_LT(editor->lessonScroll()->height(), share);
            EXPECT_EQ(lines, EditorScreen::codeLinesKept) << "the panel takes the rest";
        } else {
            EXPECT_EQ(editor->lessonScroll()->height(), share);
        }
        EXPECT_GT(editor->lessonScroll()->verticalScrollBar()->maximum(), 0);
        EXPECT_NE(editor->button(QStringLiteral("Skrýt vysvětlení")), nullptr);
    }
}

TEST(EditorScreen, theLessonPanelCodePanesAndConsoleScrollWithSlimBarsWithoutArrowButtons) {
    EditorWorld world;
    EditorScreen *editor = world.open(world.lesson("h1"));
    struct Case {
        const char *name;
        QWidget *area;
    };
    const Case cases[] = {
        {"lesson panel", editor->findChild<QScrollArea *>()},
        {"HTML pane", editor->editor(Pane::Html)},
        {"JS pane", editor->editor(Pane::Js)},
        {"console", editor->findChild<QPlainTextEdit *>()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.area, nullptr);
        // The number of bars looked at. Without it an area that has no scroll bars would pass the
        // arrow check with nothing tested.
        int bars = 0;
        EXPECT_EQ(scrollBarsWithArrows(c.area, &bars), 0);
        EXPECT_GT(bars, 0);
    }
}

TEST(EditorScreen, freeEditorShowsTheSameScratchDraftOnEveryVisit) {
    EditorWorld world;
    EditorScreen *first = world.open(std::nullopt, &world.state->scratch(), QStringLiteral("Volný editor"));
    EXPECT_EQ(first->title(), QStringLiteral("Volný editor"));
    EXPECT_EQ(first->lessonScroll(), nullptr);
    // Typing at the very start lets the later check look at the beginning of the text, whatever
    // the scratch draft already held.
    first->currentEditor()->setCursorPosition(0, 0);
    type(world, first->currentEditor(), "<p>moje</p>");
    world.close(first);

    EditorScreen *second = world.open(std::nullopt, &world.state->scratch(), QStringLiteral("Volný editor"));
    // The addresses are compared, not the contents: the screen works on the scratch files of the
    // state themselves, so closing it has nothing to copy back.
    EXPECT_EQ(&second->files(), &world.state->scratch());
    EXPECT_TRUE(second->editor(Pane::Html)->text().startsWith("<p>moje</p>"));
    EXPECT_EQ(second->editor(Pane::Html)->text(), world.state->scratch().html);
}

TEST(EditorScreen, lessonStartsFromItsStartingCodeAndKeepsTheEdits) {
    EditorWorld world;
    EditorScreen *first = world.open(world.lesson("h1"));
    EXPECT_EQ(first->editor(Pane::Html)->text(), QStringLiteral("<h1>Ahoj</h1>"));
    EXPECT_EQ(first->editor(Pane::Css)->text(), QStringLiteral("h1 { color: red; }"));
    // Column 13 is the end of the line: "<h1>" and "Ahoj" take four each and "</h1>" five.
    first->editor(Pane::Html)->setCursorPosition(0, 13);
    type(world, first->editor(Pane::Html), "<p>dál</p>");
    world.close(first);

    // A lesson is fetched anew and still opens with the edits, so they are kept in the draft of
    // the state and the lesson's own starting code does not overwrite them.
    EditorScreen *again = world.open(world.lesson("h1"));
    EXPECT_EQ(again->editor(Pane::Html)->text(), QStringLiteral("<h1>Ahoj</h1><p>dál</p>"));
    EXPECT_EQ(world.state->draft(world.lesson("h1")).html, QStringLiteral("<h1>Ahoj</h1><p>dál</p>"));
}

TEST(EditorScreen, everyKeystrokeGoesThroughEditButACursorMoveAloneDoesNot) {
    EditorWorld world;
    EditorScreen *editor = world.open(world.lesson("h1"));
    // A reference to the live files, so each step reads the text and the time of change as the
    // edit left them.
    CodeFiles &files = editor->files();
    int notifications = 0;
    world.state->addListener([&] { ++notifications; });

    struct Step {
        const char *what;
        std::function<void()> act;
        QString html;
        bool edits; // else the time of the last change stays
    };
    // The steps depend on their order. End puts the cursor behind the text, Shift+Home selects the
    // whole line from there, and Delete then removes it in one edit, which leaves the empty
    // string.
    const std::vector<Step> steps = {
        {"keystroke", [&] { type(world, editor->editor(Pane::Html), "x"); }, "x<h1>Ahoj</h1>", true},
        {"cursor move", [&] { QTest::keyClick(editor->editor(Pane::Html), Qt::Key_End); }, "x<h1>Ahoj</h1>", false},
        {"selection", [&] { QTest::keyClick(editor->editor(Pane::Html), Qt::Key_Home, Qt::ShiftModifier); },
         "x<h1>Ahoj</h1>", false},
        {"deletion", [&] { QTest::keyClick(editor->editor(Pane::Html), Qt::Key_Delete); }, "", true},
    };
    editor->editor(Pane::Html)->setCursorPosition(0, 0);
    world.settle();
    qint64 lastEdit = files.updatedAt;
    for (const Step &step : steps) {
        // The test clock moves on before each step, so a wrongly renewed time of change would
        // differ from the last one. Without this a cursor move that counted as an edit would go
        // unnoticed.
        world.services.time->advance(1000);
        const qint64 now = world.services.time->nowMs();
        const int before = notifications;
        step.act();
        world.settle();
        if (step.edits)
            lastEdit = now;
        EXPECT_EQ(files.html, step.html) << step.what;
        EXPECT_EQ(files.updatedAt, lastEdit) << step.what;
        EXPECT_EQ(notifications, before + (step.edits ? 1 : 0)) << step.what << ": one edit per change of the text";
    }
    // The deletion came after the clock was last moved, so its save is still waiting. Exactly one
    // timer means that the earlier keystroke left none of its own behind.
    EXPECT_EQ(world.services.time->pendingTimers(), 1) << "the save is scheduled";
}

TEST(EditorScreen, theSavedIconShowsAFailedSaveUntilASaveSucceeds) {
    EditorWorld world;
    EditorScreen *editor = world.open(world.lesson("h1"));
    // The icon is recognised by its accessible name and tooltip being the same text and one of the
    // two known ones. It is looked up again for each check, so no pointer is held while the screen
    // settles.
    const auto savedIcon = [&]() -> QWidget * {
        for (QWidget *w : editor->findChildren<QWidget *>())
            if (w->accessibleName() == w->toolTip() &&
                (w->toolTip() == QString::fromUtf8("Práce se ukládá automaticky") ||
                 w->toolTip().startsWith(QString::fromUtf8("Poslední změny se nepodařilo uložit"))))
                return w;
        return nullptr;
    };
    ASSERT_NE(savedIcon(), nullptr);
    EXPECT_EQ(savedIcon()->toolTip(), QString::fromUtf8("Práce se ukládá automaticky"));
    // From here each write fails with this message until the reset below. The edit stays in memory
    // in the meantime, which is what the last check relies on.
    world.services.preferences->failWrites = "Disk je plný.";
    type(world, editor->editor(Pane::Html), "x");
    // Moving the test clock by 700 ms is enough for the scheduled save to run; no real time is
    // waited.
    world.services.time->advance(700);
    world.settle();
    EXPECT_TRUE(savedIcon()->toolTip().startsWith(QString::fromUtf8("Poslední změny se nepodařilo uložit")));
    world.services.preferences->failWrites.reset();
    // The cursor stands behind the "x" that could not be saved, so the text now has "xy". Finding
    // both letters in the stored record shows that the failed edit went out with the next save.
    type(world, editor->editor(Pane::Html), "y");
    world.services.time->advance(700);
    world.settle();
    EXPECT_EQ(savedIcon()->toolTip(), QString::fromUtf8("Práce se ukládá automaticky"));
    EXPECT_TRUE(world.services.storedRecord().contains("xy")) << "what failed to save is in the next save";
}

TEST(EditorScreen, typingKeepsThePreviewUntilAFreshOneIsAskedFor) {
    EditorWorld world;
    EditorScreen *editor = world.open(world.lesson("h1"));
    editor->setCurrentPane(Pane::Css);
    // Kept to compare objects: the same pointer after typing means that the preview was neither
    // reloaded nor rebuilt.
    CodePreview *shown = editor->preview();
    ASSERT_NE(shown, nullptr);
    type(world, editor->editor(Pane::Css), "p{}");
    EXPECT_EQ(editor->preview(), shown);
    EXPECT_EQ(editor->previewNumber(), 0);

    struct Fresh {
        const char *what;
        // A function and not a pointer, so each button is looked up when its turn comes, after the
        // refresh before it has settled.
        std::function<QAbstractButton *()> control;
    };
    int number = 0;
    for (const Fresh &f : {Fresh{"Obnovit", [&] { return editor->button(QStringLiteral("Obnovit")); }},
                           Fresh{"Spustit náhled", [&] { return (QAbstractButton *)editor->action("Spustit náhled"); }}}) {
        // A QPointer turns null when its object is destroyed. That tells a discarded preview from
        // one that is merely hidden, and it stays valid to ask after the deletion.
        QPointer<CodePreview> previous = editor->preview();
        click(f.control());
        world.settle();
        EXPECT_EQ(editor->previewNumber(), ++number) << f.what;
        EXPECT_TRUE(previous.isNull()) << f.what << ": the old preview is discarded";
        EXPECT_NE(editor->preview(), nullptr) << f.what;
    }
}

TEST(EditorScreen, passingCheckTwiceShowsTheNoticeTwiceAndRecordsOnce) {
    EditorWorld world;
    EditorScreen *editor = world.open(world.lesson("h1"));
    // The test clock stands still until it is advanced, so the completion recorded by the first
    // check carries exactly this time.
    const qint64 firstTime = world.services.time->nowMs();
    click(editor->button(QStringLiteral("Zkontrolovat")));
    awaitCheck(world, editor);
    EXPECT_EQ(world.pages->noticeText(), QStringLiteral("Výborně! Lekce dokončena. Můžeš pokračovat dál."));
    EXPECT_TRUE(world.state->completed().contains("h1"));
    const qint64 xp = world.state->xp();

    // Five seconds take the first notice away. Otherwise the text read after the second check
    // could be left over from the first.
    world.services.time->advance(5000);
    EXPECT_FALSE(world.pages->noticeShown());
    click(editor->button(QStringLiteral("Zkontrolovat")));
    awaitCheck(world, editor);
    EXPECT_EQ(world.pages->noticeText(), QStringLiteral("Výborně! Lekce dokončena. Můžeš pokračovat dál."));
    // A repeated pass must not pay again: the points stay the same and the completion keeps the
    // time of the first pass, not the one five seconds later.
    EXPECT_EQ(world.state->xp(), xp);
    EXPECT_EQ(*world.state->completed().find("h1"), firstTime);

    const QStringList texts = editor->lessonPanelTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Splněno")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Skvěle! Úkol splněn.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("✓ Nadpis h1")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Další lekce: Odstavec")));
    EXPECT_EQ(editor->resultsBox()->fill(), withOpacity(QColor(0x249D7D), 0.12));
}

TEST(EditorScreen, failingCheckRecordsNothingAndTellsWhatIsMissing) {
    EditorWorld world;
    EditorScreen *editor = world.open(world.lesson("p1"));
    click(editor->button(QStringLiteral("Zkontrolovat")));
    awaitCheck(world, editor);
    EXPECT_FALSE(world.pages->noticeShown());
    EXPECT_FALSE(world.state->completed().contains("p1"));
    const QStringList texts = editor->lessonPanelTexts();
    EXPECT_TRUE(texts.contains(QStringLiteral("Ještě to trochu uprav.")));
    EXPECT_TRUE(texts.contains(QStringLiteral("✕ Odstavec")));
    EXPECT_EQ(editor->button(QStringLiteral("Další lekce: Konec kurzu")), nullptr);
    // The box behind the results is tinted by outcome, with another colour than after a pass, both
    // at 12 % opacity.
    EXPECT_EQ(editor->resultsBox()->fill(), withOpacity(QColor(0xC78C32), 0.12));

    // Fixed by typing, the same screen passes.
    editor->editor(Pane::Html)->setCursorPosition(0, 13);
    type(world, editor->editor(Pane::Html), "<p>text</p>");
    click(editor->button(QStringLiteral("Zkontrolovat")));
    awaitCheck(world, editor);
    EXPECT_TRUE(world.state->completed().contains("p1"));
}

// A lesson outside the catalogue whose one rule backtracks far beyond any
// budget on its starting code.
Lesson runawayLesson() {
    Lesson l;
    l.id = QStringLiteral("past");
    l.title = QStringLiteral("Past");
    // The text holds no "=", so the pattern can never match. Its four wildcards can share out
    // 20,000 letters in a vast number of ways, and each is tried before the rule could be said to
    // fail.
    l.html = QStringLiteral("<p>") + QString(20000, u'a') + QStringLiteral("</p>");
    l.validation = {ruleFromMembers({{QStringLiteral("label"), QStringLiteral("Past")},
                                     {QStringLiteral("source"), QStringLiteral("html")},
                                     {QStringLiteral("pattern"), QStringLiteral(".*.*.*.*=$")}})};
    return l;
}

TEST(EditorScreen, theWindowKeepsRunningWhileARunawayRuleIsChecked) {
    EditorWorld world;
    // The budget is a setting outside this world, so the old value is kept and put back after the
    // check. Otherwise later tests would run with the short one.
    const auto savedBudget = regexStepBudget();
    setRegexStepBudget(std::chrono::milliseconds(300));
    EditorScreen *editor = world.open(runawayLesson());
    int ticksWhileChecking = 0;
    bool busyShown = false;
    QTimer ticker;
    // Two budgets of 300 ms make 600, room for about twelve ticks of 50 ms. The test asks for
    // four, so a slow machine does not fail it.
    ticker.setInterval(50);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // Ticks before the click and after the end do not count; they would prove nothing about
        // the window during the check.
        if (!editor->isChecking())
            return;
        ++ticksWhileChecking;
        // Collected with "or" over the ticks, so it is enough that the busy text was seen once
        // while the check ran.
        busyShown |= editor->button(QStringLiteral("Kontroluji…")) != nullptr;
    });
    ticker.start();
    click(editor->button(QStringLiteral("Zkontrolovat")));
    EXPECT_TRUE(editor->isChecking());
    click(editor->button(QStringLiteral("Zkontrolovat"))); // ignored: one check at a time
    awaitCheck(world, editor);
    setRegexStepBudget(savedBudget);
    // The rule costs at least two budgets (at once, then step by step): a
    // window held up for them would have seen one tick at most.
    EXPECT_GE(ticksWhileChecking, 4);
    EXPECT_TRUE(busyShown);
    EXPECT_NE(editor->button(QStringLiteral("Zkontrolovat")), nullptr) << "the button says so again";
    // A rule that runs out of its budget is reported as an invalid rule with its label, and not as
    // a mistake in the learner's code.
    EXPECT_EQ(editor->results(), QStringList{QStringLiteral("✕ Neplatné pravidlo kontroly: Past")});
    EXPECT_FALSE(world.state->completed().contains("past"));
}

TEST(EditorScreen, aCheckThatEndsAfterTheScreenClosedChangesNothing) {
    EditorWorld world;
    EditorScreen *editor = world.open(world.lesson("h1"));
    click(editor->button(QStringLiteral("Zkontrolovat")));
    // The check has to be under way when the page is popped, or the test would pass without a late
    // result to ignore.
    ASSERT_TRUE(editor->isChecking());
    world.pages->pop(editor);
    // Checks run one after another: once this one is back, so is the editor's.
    bool after = false;
    // The flag is passed as a parameter and not captured. The lambda is a temporary that is gone
    // after this statement, while the coroutine lives on; a capture would dangle, but the
    // reference parameter points to a local that outlives the wait.
    [](bool &done) -> QCoro::Task<> {
        co_await checkInBackground(Lesson{}, CodeFiles{});
        done = true;
    }(after);
    ASSERT_TRUE(QTest::qWaitFor([&] { return after; }, 30000));
    // The editor's result may still be queued in the event loop when the flag is set, so the loop
    // is drained before looking for its effects.
    world.settle();
    EXPECT_FALSE(world.state->completed().contains("h1"));
    EXPECT_FALSE(world.pages->noticeShown());
}

TEST(EditorScreen, lastLessonHasNoWayOnButSaysSo) {
    EditorWorld world;
    EditorScreen *editor = world.open(world.lesson("end"));
    click(editor->action(QStringLiteral("Další lekce")));
    world.settle();
    EXPECT_EQ(world.pages->noticeText(), QStringLiteral("To je poslední lekce tohoto kurzu. Skvělá práce!"));
    // Asking for a next lesson on the last one leaves the same page on top; only the notice tells
    // that there is nowhere to go.
    EXPECT_EQ(world.top(), editor);
    click(editor->button(QStringLiteral("Zkontrolovat")));
    awaitCheck(world, editor);
    EXPECT_TRUE(editor->lessonPanelTexts().contains(QStringLiteral("Skvěle! Úkol splněn.")));
    // A button may exist and still be hidden, so only those that would show inside the editor
    // count. Each button is looked at, because the text after the colon depends on the lesson.
    for (QAbstractButton *b : editor->findChildren<QAbstractButton *>())
        EXPECT_FALSE(b->isVisibleTo(editor) && b->text().startsWith(QStringLiteral("Další lekce: ")));
    EXPECT_EQ(editor->lessonPanelTexts().first(), QStringLiteral("LEKCE 3 / 3"));
}

TEST(EditorScreen, nextLessonReplacesThePageAndBackLeavesTheCourse) {
    EditorWorld world;
    EditorScreen *first = world.open(world.lesson("h1"));
    ASSERT_EQ(world.pages->depth(), 1);
    click(first->action(QStringLiteral("Další lekce")));
    world.settle();
    // The depth stays at 1 because the next lesson takes the place of the page. Were it stacked on
    // top, going back would step through the finished lessons one by one instead of leaving the
    // course.
    EXPECT_EQ(world.pages->depth(), 1);
    ASSERT_NE(world.top(), nullptr);
    EXPECT_EQ(world.top()->lesson()->id, QStringLiteral("p1"));
    EXPECT_EQ(world.top()->lessonPanelTexts().first(), QStringLiteral("LEKCE 2 / 3"));
    world.close(world.top());
    EXPECT_EQ(world.pages->depth(), 0);
}

TEST(EditorScreen, continueButtonOffersTheNextLessonOfACompletedOne) {
    EditorWorld world;
    world.state->markCompleted("h1");
    EditorScreen *editor = world.open(world.lesson("h1"));
    EXPECT_TRUE(editor->lessonPanelTexts().contains(QStringLiteral("Pokračovat na další lekci")));
    click(editor->button(QStringLiteral("Zkontrolovat")));
    awaitCheck(world, editor);
    // The results of the passed check offer the next lesson themselves, so the continue button
    // gives way and there are not two ways on.
    EXPECT_FALSE(editor->lessonPanelTexts().contains(QStringLiteral("Pokračovat na další lekci")));

    EditorScreen *last = world.open(world.lesson("c1"));
    // Marked complete while the screen is already open, so the panel has to follow the change in
    // the state. It shows the lesson as done but offers no next one.
    world.state->markCompleted("c1");
    world.settle();
    EXPECT_FALSE(last->lessonPanelTexts().contains(QStringLiteral("Pokračovat na další lekci")));
    EXPECT_TRUE(last->lessonPanelTexts().contains(QStringLiteral("Splněno")));
}

TEST(EditorScreen, projectAndPlainEditorsHaveNoLessonPanel) {
    EditorWorld world;
    auto project = world.state->addProject(QStringLiteral("Můj web"));
    struct Case {
        CodeFiles *files;
        std::optional<QString> title;
        QString expectedTitle;
        CodeFiles *expectedFiles;
    };
    // The second case passes neither files nor title and gets the defaults: the scratch draft and
    // the title "Editor kódu".
    for (const Case &c : {Case{&project->files, QStringLiteral("Můj web"), QStringLiteral("Můj web"), &project->files},
                          Case{nullptr, std::nullopt, QStringLiteral("Editor kódu"), &world.state->scratch()}}) {
        EditorScreen *editor = world.open(std::nullopt, c.files, c.title);
        EXPECT_EQ(editor->title(), c.expectedTitle);
        EXPECT_EQ(&editor->files(), c.expectedFiles);
        EXPECT_EQ(editor->lessonScroll(), nullptr);
        EXPECT_EQ(editor->action(QStringLiteral("Další lekce")), nullptr);
        EXPECT_NE(editor->action(QStringLiteral("Spustit náhled")), nullptr);
        EXPECT_EQ(editor->button(QStringLiteral("Zkontrolovat")), nullptr);
        // Called directly, since there is no button to press. Without a lesson it has to return
        // without starting a check or leaving results.
        editor->checkLesson();
        EXPECT_FALSE(editor->isChecking());
        EXPECT_TRUE(editor->results().isEmpty());
        world.close(editor);
    }
}

TEST(EditorScreen, panesKeepTheirTextAndCursorAcrossSwitches) {
    EditorWorld world;
    EditorScreen *editor = world.open(world.lesson("h1"));
    // Column 4 is right behind "<h1>". The "X" typed after the switch to JavaScript and back lands
    // there, as "<h1>XAhoj</h1>", which shows that the pane kept its cursor.
    editor->editor(Pane::Html)->setCursorPosition(0, 4);
    click(editor->paneSwitcher()->segment(2));
    world.settle();
    ASSERT_EQ(editor->currentPane(), Pane::Js);
    EXPECT_TRUE(editor->editor(Pane::Js)->isVisible());
    EXPECT_FALSE(editor->editor(Pane::Html)->isVisible());
    type(world, editor->editor(Pane::Js), "let a;");
    EXPECT_EQ(editor->files().js, QStringLiteral("let a;"));
    click(editor->paneSwitcher()->segment(0));
    world.settle();
    type(world, editor->editor(Pane::Html), "X");
    EXPECT_EQ(editor->files().html, QStringLiteral("<h1>XAhoj</h1>"));
    EXPECT_EQ(editor->files().js, QStringLiteral("let a;"));
}

TEST(EditorScreen, symbolKeysInsertAtTheCursorOfTheCurrentPaneAndKeepTheFocus) {
    EditorWorld world;
    EditorScreen *editor = world.open(world.lesson("h1"));
    click(editor->paneSwitcher()->segment(1));
    world.settle();
    CodeEditor *css = editor->editor(Pane::Css);
    // Column 3 is behind "h1 ", so the four symbols go in before the existing brace: "h1 " + {}#"
    // + "{ color: red; }". Each key inserts one symbol and leaves the cursor after it, and no
    // closing partner is added.
    css->setCursorPosition(0, 3);
    css->setFocus();
    for (const char *symbol : {"{", "}", "#", "\""})
        click(editor->symbolKeys()->key(QString::fromLatin1(symbol)));
    world.settle();
    EXPECT_EQ(editor->files().css, QStringLiteral("h1 {}#\"{ color: red; }"));
    // Asks the window for its focus widget, which is known even when the window is not the active
    // one; the application's focus would be empty then.
    EXPECT_EQ(css->window()->focusWidget(), css) << "the keys never take the focus";
    EXPECT_EQ(editor->files().html, QStringLiteral("<h1>Ahoj</h1>"));
}

TEST(CodeEditor, drawsItsLinesAt155PercentOfTheFontAndAPlaceholderWhenEmpty) {
    ThemeSource themes(true);
    CodeEditor empty(CodeEditor::Language::Css, QString());
    CodeEditor filled(CodeEditor::Language::Css, QStringLiteral("p {}"));
    for (CodeEditor *e : {&empty, &filled}) {
        e->applyTheme(themes.theme());
        e->resize(400, 200);
        e->show();
    }
    // The font is 14 pixels high, and 14 × 1.55 = 21.7 is rounded to 22.
    EXPECT_EQ(empty.lineHeightPixels(), 22);
    const QFont font = empty.lexer()->font(0);
    EXPECT_EQ(QFontInfo(font).pixelSize(), 14);
    EXPECT_TRUE(QFontInfo(font).fixedPitch());
    // The placeholder's first glyphs are drawn where the text would start.
    auto inkAt = [](CodeEditor &e) {
        const QImage image = e.viewport()->grab().toImage();
        const QPoint origin = e.placeholderOrigin();
        // The background colour is taken 200 pixels right of and 80 below the text's start, away
        // from the first line. Each pixel of the strip, 60 wide and one line high, that differs
        // from it counts as ink.
        const QColor paper = image.pixelColor(origin + QPoint(200, 80));
        int ink = 0;
        for (int x = origin.x(); x < origin.x() + 60; ++x)
            for (int y = origin.y(); y < origin.y() + e.lineHeightPixels(); ++y)
                ink += image.pixelColor(x, y) != paper;
        return ink;
    };
    EXPECT_GT(inkAt(empty), 20);
    QTest::keyClicks(&empty, "a");
    // One typed letter replaces the placeholder, so the strip must hold less ink than "p {}" does.
    // If the placeholder were still drawn, there would be more.
    EXPECT_LT(inkAt(empty), inkAt(filled));
}

TEST(CodeEditor, opensAtItsLeftEdgeAndScrollsSidewaysOnlyWhileALineIsTooLong) {
    // 157 characters in all, far wider than the 400 pixels of the pane. The same string is typed
    // again at the end of the test.
    const QString letters = QStringLiteral("<p>") + QString(150, QLatin1Char('x')) + QStringLiteral("</p>");
    struct Case {
        const char *name;
        QString longLine;
    };
    // Emoji come from another font and are wider than a column of the code font.
    const Case cases[] = {
        {"letters", letters},
        {"emoji", QStringLiteral("<p>") + QStringLiteral("😀").repeated(60) + QStringLiteral("</p>")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CodeEditor editor(CodeEditor::Language::Html, QStringLiteral("<h1>Nadpis</h1>\n") + c.longLine);
        editor.resize(400, 200);
        editor.show();
        // The scroll range depends on the laid out and painted text, so the window must be on
        // screen before the bar is read.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&editor));
        QScrollBar *bar = editor.horizontalScrollBar();
        EXPECT_EQ(bar->value(), 0) << "the pane opened scrolled sideways";
        EXPECT_TRUE(bar->isVisible());
        EXPECT_GT(bar->maximum(), 0);

        // An edit away from the long line (the caret at its end would widen
        // the range by itself), then the bar pulled all the way: the line's
        // last character is in view.
        editor.setFocus();
        QTest::keyClick(&editor, Qt::Key_Home, Qt::ControlModifier);
        // A space typed and taken back leaves the text as it was but makes the editor go through
        // two edits, after which the range must still cover the long line.
        QTest::keyClick(&editor, Qt::Key_Space);
        QTest::keyClick(&editor, Qt::Key_Backspace);
        bar->setValue(bar->maximum());
        runEventLoop();
        // Scintilla counts positions in bytes of UTF-8, and length() does too, so this is the end
        // of the text for the emoji as well; a QString length would fall short there. The result
        // is the x of that end in the pane after scrolling.
        const long end = editor.SendScintilla(QsciScintillaBase::SCI_POINTXFROMPOSITION, 0UL, long(editor.length()));
        EXPECT_LE(end, editor.viewport()->width()) << "the end of the long line cannot be scrolled to";

        // The caret at the end of the long line; the line goes.
        bar->setValue(0);
        QTest::keyClick(&editor, Qt::Key_End, Qt::ControlModifier);
        EXPECT_GT(bar->value(), 0);
        // Selects from the end of the long line back to its start. Deleting that leaves the line
        // break, so the text ends in an empty second line.
        QTest::keyClick(&editor, Qt::Key_Home, Qt::ShiftModifier);
        QTest::keyClick(&editor, Qt::Key_Delete);
        runEventLoop();
        EXPECT_EQ(editor.text(), QStringLiteral("<h1>Nadpis</h1>\n"));
        EXPECT_EQ(bar->value(), 0);
        EXPECT_FALSE(bar->isVisible()) << "the bar stayed after the long line went";

        // A long line typed again brings it back.
        QTest::keyClicks(&editor, letters);
        runEventLoop();
        EXPECT_TRUE(bar->isVisible());
    }
}

TEST(QuizWidget, answersFollowTheQuizWithItsDefaults) {
    struct Case {
        const char *name;
        const char *quiz;
        QString question;
        int choices;
        std::vector<std::pair<int, QString>> picks; // chosen index, result after it
    };
    // The defaults covered here: a missing answer means the first choice, an answer outside the
    // choices makes each pick wrong, and a missing question is replaced by "Mini test". An empty
    // quiz shows only a notice.
    const std::vector<Case> cases = {
        {"noQuiz", "{}", "", 0, {}},
        {"noAnswerMeansFirst", R"({"question": "Q?", "choices": ["a", "b"]})", "Q?", 2,
         {{1, "✕ Ještě to zkus."}, {0, "✓ Správně!"}}},
        {"answerOutsideTheChoices", R"({"question": "Q?", "choices": ["a", "b"], "answer": 5})", "Q?", 2,
         {{0, "✕ Ještě to zkus."}, {1, "✕ Ještě to zkus."}}},
        {"questionWithoutChoices", R"({"question": "Jen otázka"})", "Jen otázka", 0, {}},
        {"noQuestion", R"({"choices": ["a"], "answer": 0})", "Mini test", 1, {{0, "✓ Správně!"}}},
        {"wrongThenRight", R"({"question": "Q?", "choices": ["a", "b", "c"], "answer": 2})", "Q?", 3,
         {{0, "✕ Ještě to zkus."}, {2, "✓ Správně!"}}},
    };
    ThemeSource themes(false);
    for (const Case &c : cases) {
        // The quiz goes into a whole catalogue in place of %1 and through parseCatalogue, so the
        // widget gets a lesson made from JSON and not one put together by the test.
        const QString catalogue = QStringLiteral(R"([{"id":"c","name":"C","lessons":[{"id":"l","title":"T","level":"1",)"
                                                 R"("brief":"b","task":"t","hint":"h","quiz":%1}]}])")
                                      .arg(QString::fromUtf8(c.quiz));
        const Lesson lesson = parseCatalogue(catalogue).at(0).lessons.at(0);
        internal::QuizWidget quiz(themes, lesson);
        quiz.resize(400, 300);
        quiz.show();
        // The empty quiz has no question, choices or result to ask for; its one label is checked
        // and the rest of the loop is skipped.
        if (QString(c.quiz) == "{}") {
            const auto labels = quiz.findChildren<QLabel *>();
            ASSERT_EQ(labels.size(), 1) << c.name;
            EXPECT_EQ(labels.first()->text(), QStringLiteral("Test připravujeme.")) << c.name;
            EXPECT_TRUE(quiz.findChildren<QAbstractButton *>().isEmpty()) << c.name;
            continue;
        }
        EXPECT_EQ(quiz.questionText(), c.question) << c.name;
        EXPECT_EQ(quiz.choiceCount(), c.choices) << c.name;
        EXPECT_TRUE(quiz.resultText().isEmpty()) << c.name;
        // The picks of a case are made on the same widget one after another, so a right answer
        // after a wrong one has to replace the earlier result.
        for (const auto &[index, result] : c.picks) {
            click(quiz.choiceButton(index));
            EXPECT_EQ(quiz.chosen(), index) << c.name;
            EXPECT_EQ(quiz.resultText(), result) << c.name;
            EXPECT_TRUE(static_cast<QAbstractButton *>(quiz.choiceButton(index))->isChecked()) << c.name;
        }
    }
}

TEST(EditorScreen, textsFromDataAreShownAsTheyStand) {
    EditorWorld world;
    // The question and choices contain tags on purpose. A label that guessed the format could take
    // "<ol>" for markup and show the question without it.
    const Lesson lesson = parseCatalogue(QString::fromUtf8(
        R"([{"id":"c","name":"C","lessons":[{"id":"l","title":"T","level":"1","brief":"b","task":"t","hint":"h",)"
        R"("quiz":{"question":"Kdy je lepší použít <ol> místo <ul>?","choices":["<ol>","<ul>"]}}]}])")).at(0).lessons.at(0);
    internal::QuizWidget quiz(world.themes, lesson);
    quiz.resize(400, 300);
    quiz.show();
    world.settle();
    QLabel *question = nullptr;
    for (QLabel *label : quiz.findChildren<QLabel *>())
        if (label->text() == QString::fromUtf8("Kdy je lepší použít <ol> místo <ul>?"))
            question = label;
    ASSERT_NE(question, nullptr);
    EXPECT_TRUE(showsAsPlainText(question));

    CodeFiles files{"", "", "", 0};
    EditorScreen *editor = world.open(std::nullopt, &files, QStringLiteral("<b>Web</b>"));
    QLabel *title = nullptr;
    for (QLabel *label : editor->findChildren<QLabel *>())
        if (label->text() == "<b>Web</b>")
            title = label;
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(showsAsPlainText(title));
    // Qt shows a tooltip as rich text when it looks like markup, so what is compared is the text
    // the learner would see and not the string that was set.
    EXPECT_EQ(toolTipShows(title->toolTip()), "<b>Web</b>");
}

TEST(EditorScreen, hidingTheMiniTestDiscardsTheChosenAnswer) {
    EditorWorld world;
    EditorScreen *editor = world.open(world.lesson("h1"));
    click(editor->button(QStringLiteral("Mini test")));
    world.settle();
    ASSERT_NE(editor->quiz(), nullptr);
    EXPECT_EQ(editor->quiz()->questionText(), QStringLiteral("Která značka je nadpis?"));
    // Index 1 is the right answer to this quiz, so there is a result on screen that the hiding has
    // to throw away.
    click(editor->quiz()->choiceButton(1));
    EXPECT_EQ(editor->quiz()->resultText(), QStringLiteral("✓ Správně!"));
    click(editor->button(QStringLiteral("Mini test")));
    world.settle();
    EXPECT_EQ(editor->quiz(), nullptr);
    click(editor->button(QStringLiteral("Mini test")));
    world.settle();
    ASSERT_NE(editor->quiz(), nullptr);
    // Opening the quiz again must start with no choice made. If it were only hidden and shown,
    // index 1 would still be chosen.
    EXPECT_FALSE(editor->quiz()->chosen());
    EXPECT_TRUE(world.state->completed().empty()) << "the mini test records nothing";
}

TEST(EditorScreen, hintAndTaskAreShownAsPlainText) {
    EditorWorld world;
    EditorScreen *editor = world.open(world.lesson("h1"));
    EXPECT_TRUE(editor->lessonPanelTexts().contains(QStringLiteral("Napiš nadpis <h1>.")));
    // The hint must be absent first, or finding it after the click would prove nothing about the
    // button. Both texts keep their "<h1>", which would be lost if it were read as markup.
    EXPECT_FALSE(editor->lessonPanelTexts().contains(QStringLiteral("Tip: Použij <h1>.")));
    click(editor->button(QStringLiteral("Nápověda")));
    world.settle();
    EXPECT_TRUE(editor->lessonPanelTexts().contains(QStringLiteral("Tip: Použij <h1>.")));
    EXPECT_TRUE(editor->lessonPanelTexts().contains(QStringLiteral("5 min")));
}

TEST(EditorScreen, keysOfTheScreenWorkWhileTypingInTheCode) {
    EditorWorld world;
    EditorScreen *editor = world.open(world.lesson("h1"));
    // Shortcuts belong to the active window.
    world.pages->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(world.pages.get()));
    QWidget *code = editor->editor(Pane::Html);
    // The keys go to the code pane, so F5 and Ctrl+Enter have to reach the screen although the
    // editor has the focus and could take them as input.
    code->setFocus();
    QTest::keyClick(code, Qt::Key_F5);
    world.settle();
    EXPECT_EQ(editor->previewNumber(), 1);
    QTest::keyClick(code, Qt::Key_Return, Qt::ControlModifier);
    awaitCheck(world, editor);
    EXPECT_TRUE(world.state->completed().contains("h1"));
    EXPECT_EQ(editor->files().html, QStringLiteral("<h1>Ahoj</h1>")) << "the keys type nothing";
}

TEST(EditorScreen, lessonFoundInNoCourseCountsZeroAndHasNoNextLesson) {
    EditorWorld world;
    Lesson stray = world.lesson("h1");
    // Only the id differs from h1, so it is the id that decides which course a lesson belongs to,
    // not its title or content.
    stray.id = QStringLiteral("nowhere");
    EditorScreen *editor = world.open(stray);
    EXPECT_TRUE(editor->group().empty());
    EXPECT_FALSE(editor->nextLesson());
    EXPECT_EQ(editor->lessonPanelTexts().first(), QStringLiteral("LEKCE 0 / 0"));
    // With no course both the number and the count are 0, so there is no share to work out; the
    // bar has to stand at 0.
    EXPECT_EQ(editor->findChild<ProgressBar *>()->value(), 0);
    click(editor->action(QStringLiteral("Další lekce")));
    world.settle();
    EXPECT_EQ(world.pages->noticeText(), QStringLiteral("To je poslední lekce tohoto kurzu. Skvělá práce!"));
}
