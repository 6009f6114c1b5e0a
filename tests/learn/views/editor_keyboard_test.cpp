// The editor screen used with the keyboard alone: keys come through the
// window, as a keyboard sends them, to the focused control and the shortcuts.

#include "app/learn/views/SymbolKeys.h"
#include "app/ui/views/Widgets.h"
#include "tests/learn/views/EditorWorld.h"

#include <QAbstractButton>
#include <QScrollArea>
#include <QScrollBar>
#include <functional>
#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::test;

namespace {

// One key press for the case tables. The modifiers may be left out, so {Qt::Key_Tab} is Tab alone
// and {Qt::Key_F6, Qt::ShiftModifier} is Shift+F6.
struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
};

// An editor screen in the active window.
struct KeyboardWorld : EditorWorld {
    // The window has to be active before the first key: shortcuts fire only in the active window,
    // and focused() finds a widget only there. A constructor cannot hold an ASSERT, which returns
    // from its function, so a window that never became active is reported and the test goes on.
    explicit KeyboardWorld(QSize size = {1280, 800}) : EditorWorld(size) {
        pages->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(pages.get()));
    }
    void press(Key k) {
        // Sent to the window and not to a widget, so Qt itself tries the shortcuts first and then
        // picks the focused control. A key sent straight to a widget would land there whatever had
        // the focus.
        QTest::keyClick(pages->windowHandle(), k.key, k.mods);
        settle();
    }
    void typeText(const QString &text) {
        // Each character becomes one key press through Latin-1, so only text of that range can be
        // typed; a character such as "ř" would turn into a null. The screen settles once, after
        // the last character.
        for (const QChar c : text)
            QTest::keyClick(pages->windowHandle(), c.toLatin1());
        settle();
    }
};

QWidget *focused() { return QApplication::focusWidget(); }

// The code lines the pane shows whole, as the editor counts them.
int linesShown(CodeEditor *code) { return int(code->SendScintilla(QsciScintilla::SCI_LINESONSCREEN)); }

// What the learner would call the focused control: "code" for a code pane,
// else the button's text or, for an icon, its name.
QString nameOf(const QWidget *w) {
    // Null is accepted because focus may be on nothing, and the failure messages below call this
    // with whatever focused() returned.
    if (!w)
        return QStringLiteral("(nothing)");
    if (qobject_cast<const CodeEditor *>(w))
        return QStringLiteral("code");
    if (const auto *b = qobject_cast<const QAbstractButton *>(w); b && !b->text().isEmpty())
        return b->text();
    // The class name is the last resort for a control with neither text nor accessible name. No
    // expected name matches it by chance, and a failure message still tells where the focus went.
    return w->accessibleName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->accessibleName();
}

// Gets to a control with keys only: F6 to the title bar, then Tab.
bool reach(KeyboardWorld &world, const QString &name) {
    // Four presses are enough, since the longest round of regions has four stops. From the code of
    // a wide lesson the title bar is the second: "Obnovit", then "Zpět". The bound ends the loop
    // when F6 is broken.
    for (int i = 0; i < 4 && nameOf(focused()) != QStringLiteral("Zpět"); ++i)
        world.press({Qt::Key_F6});
    // The name is compared before each Tab, so "Zpět" itself is reached without pressing one.
    // Thirty is only a stop for a control that is not in the Tab order.
    for (int i = 0; i < 30 && nameOf(focused()) != name; ++i) {
        if (qobject_cast<CodeEditor *>(focused()))
            return false; // Tab indents from here on
        world.press({Qt::Key_Tab});
    }
    // Both loops may also end by running out of presses, so the name is compared once more and the
    // caller learns whether it really arrived.
    return nameOf(focused()) == name;
}

} // namespace

TEST(EditorKeyboard, tabIndentsInTheCodeWhileCtrlTabAndEscLeaveIt) {
    const QString code = QStringLiteral("<h1>Ahoj</h1>");
    struct Case {
        const char *name;
        bool lesson;
        std::vector<Key> keys;
        // Gets the editor as an argument because the table is built before any screen is open; the
        // expected control can only be looked up once the keys have been pressed.
        std::function<bool(EditorScreen *, QWidget *)> lands;
        QString html;
    };
    const auto inCode = [](EditorScreen *e, QWidget *f) { return f == e->currentEditor(); };
    const Case cases[] = {
        {"Tab indents the line", true, {{Qt::Key_Home}, {Qt::Key_Tab}}, inCode, "  " + code},
        {"Shift+Tab takes the indent back", true,
         {{Qt::Key_Home}, {Qt::Key_Tab}, {Qt::Key_Backtab, Qt::ShiftModifier}}, inCode, code},
        {"Ctrl+Tab goes to the next control", true, {{Qt::Key_Tab, Qt::ControlModifier}},
         [](EditorScreen *e, QWidget *f) { return f == e->button(QStringLiteral("Obnovit")); }, code},
        {"Ctrl+Shift+Tab goes to the previous control", true,
         {{Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier}},
         [](EditorScreen *e, QWidget *f) { return e->paneSwitcher()->isAncestorOf(f); }, code},
        {"Esc goes to the lesson panel", true, {{Qt::Key_Escape}},
         [](EditorScreen *e, QWidget *f) { return f == e->button(QStringLiteral("Vysvětlit téma")); }, code},
        {"Esc without a lesson goes to the title bar", false, {{Qt::Key_Escape}},
         [](EditorScreen *, QWidget *f) { return nameOf(f) == QStringLiteral("Zpět"); }, code},
    };
    for (const Case &c : cases) {
        KeyboardWorld world;
        // Used only by the case without a lesson. It holds the same HTML as the starting code of
        // lesson h1, so one expected text serves both kinds of screen.
        CodeFiles project;
        project.html = code;
        EditorScreen *editor = c.lesson ? world.open(world.lesson("h1"))
                                        : world.open(std::nullopt, &project, QStringLiteral("Můj web"));
        ASSERT_EQ(focused(), editor->currentEditor()) << c.name << ": the screen opens in the code";
        for (const Key &k : c.keys)
            world.press(k);
        EXPECT_TRUE(c.lands(editor, focused())) << c.name << ": focus on " << nameOf(focused()).toStdString();
        EXPECT_EQ(editor->files().html, c.html) << c.name;
        // The other pane must not have caught any of the keys: the lesson keeps its starting CSS
        // and the project its empty one.
        EXPECT_TRUE(editor->files().css == (c.lesson ? QStringLiteral("h1 { color: red; }") : QString())) << c.name;
    }
}

TEST(EditorKeyboard, f6GoesRoundTheRegionsShownAndShiftF6GoesBack) {
    struct Case {
        const char *name;
        QSize size;
        bool lesson;
        QStringList round; // where F6 lands, starting in the code
    };
    // The round depends on what is on screen. At 849 the preview is hidden, so its "Obnovit" is
    // left out; a project has no lesson panel, so "Vysvětlit téma" is left out.
    const Case cases[] = {
        {"lesson, wide", {1280, 800}, true, {"Obnovit", "Zpět", "Vysvětlit téma", "code"}},
        {"lesson, narrow: no preview beside the code", {849, 800}, true, {"Zpět", "Vysvětlit téma", "code"}},
        {"project: no lesson panel", {1280, 800}, false, {"Obnovit", "Zpět", "code"}},
    };
    for (const Case &c : cases) {
        KeyboardWorld world(c.size);
        EditorScreen *editor = c.lesson ? world.open(world.lesson("h1"))
                                        : world.open(std::nullopt, &world.state->scratch(), QStringLiteral("Volný editor"));
        ASSERT_EQ(focused(), editor->currentEditor()) << c.name;
        QStringList forward, back;
        // As many presses as there are regions bring the focus round exactly once, so the last
        // stop has to be the code where it began.
        for (qsizetype i = 0; i < c.round.size(); ++i) {
            world.press({Qt::Key_F6});
            forward << nameOf(focused());
            // The code pane is left out of the ring check; each of the other stops is a button and
            // must show that it has the focus.
            if (!qobject_cast<CodeEditor *>(focused()))
                EXPECT_TRUE(showsFocusRing(focused())) << c.name << ": a ring on " << forward.last().toStdString();
        }
        for (qsizetype i = 0; i < c.round.size(); ++i) {
            world.press({Qt::Key_F6, Qt::ShiftModifier});
            // Prepending turns the backward walk into forward order. Landing on "Vysvětlit téma",
            // "Zpět", "Obnovit", "code" gives the list "code", "Obnovit", "Zpět", "Vysvětlit
            // téma", which is the round with its last stop moved to the front.
            back.prepend(nameOf(focused()));
        }
        EXPECT_EQ(forward, c.round) << c.name;
        // Back round: the same regions the other way, ending in the code again.
        QStringList expectedBack = c.round;
        expectedBack.removeLast();
        expectedBack.prepend(QStringLiteral("code"));
        EXPECT_EQ(back, expectedBack) << c.name;
    }
}

TEST(EditorKeyboard, enterAndSpacePressTheScreensButtons) {
    struct Case {
        const char *button;
        Qt::Key key;
        // Takes the world as well as the editor, since some buttons replace or close the page, and
        // then only the world can tell the result.
        std::function<bool(KeyboardWorld &, EditorScreen *)> done;
    };
    const auto hintShown = [](KeyboardWorld &, EditorScreen *e) {
        return e->lessonPanelTexts().contains(QStringLiteral("Tip: Použij <h1>."));
    };
    const auto checked = [](KeyboardWorld &w, EditorScreen *e) {
        // The check ends later than the key press that starts it, so the record of completed
        // lessons means nothing until it has been awaited.
        awaitCheck(w, e);
        return w.state->completed().contains(QStringLiteral("h1"));
    };
    const auto leftTheScreen = [](KeyboardWorld &w, EditorScreen *) { return w.top() == nullptr; };
    const Case cases[] = {
        {"Nápověda", Qt::Key_Return, hintShown},
        {"Nápověda", Qt::Key_Space, hintShown},
        {"Mini test", Qt::Key_Enter, [](KeyboardWorld &, EditorScreen *e) { return e->quiz() != nullptr; }},
        {"Zkontrolovat", Qt::Key_Return, checked},
        {"Zkontrolovat", Qt::Key_Space, checked},
        {"Zpět", Qt::Key_Return, leftTheScreen},
        {"Zpět", Qt::Key_Space, leftTheScreen},
        {"Spustit náhled", Qt::Key_Return,
         [](KeyboardWorld &, EditorScreen *e) { return e->previewNumber() == 1; }},
        {"Další lekce", Qt::Key_Return,
         [](KeyboardWorld &w, EditorScreen *) { return w.top() && w.top()->lesson()->id == QStringLiteral("p1"); }},
    };
    for (const Case &c : cases) {
        const QString what = QString::fromUtf8(c.button) + (c.key == Qt::Key_Space ? " Space" : " Enter");
        // A new world for each case: several of the buttons leave the screen or complete the
        // lesson, which would change the way to the next button.
        KeyboardWorld world;
        EditorScreen *editor = world.open(world.lesson("h1"));
        ASSERT_TRUE(reach(world, QString::fromUtf8(c.button))) << what.toStdString() << ": reached only "
                                                                 << nameOf(focused()).toStdString();
        // Qt::Key_Enter is the Enter of the number pad and comes with the keypad modifier;
        // Qt::Key_Return is the main one. Both have to press a button.
        world.press({c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier});
        EXPECT_TRUE(c.done(world, editor)) << what.toStdString();
    }
}

TEST(EditorKeyboard, aLessonIsDoneWithKeysAlone) {
    KeyboardWorld world;
    EditorScreen *editor = world.open(world.lesson("p1"));
    // Nothing is focused by hand: the screen opens with the keyboard in the code, so the paragraph
    // goes straight into the HTML pane.
    world.typeText(QStringLiteral("<p>x</p>"));
    world.press({Qt::Key_Return, Qt::ControlModifier});
    awaitCheck(world, editor);
    ASSERT_TRUE(world.state->completed().contains(QStringLiteral("p1")));
    // Done: the keyboard is on the way on, the results' next lesson, with its ring.
    EXPECT_EQ(nameOf(focused()), QStringLiteral("Další lekce: Konec kurzu"));
    EXPECT_TRUE(showsFocusRing(focused()));
    world.press({Qt::Key_Return});
    // The next lesson replaces the page, so from here on the screen is read from world.top() and
    // the earlier editor pointer is not used again.
    ASSERT_NE(world.top(), nullptr);
    EXPECT_EQ(world.top()->lesson()->id, QStringLiteral("end"));
    EXPECT_EQ(focused(), world.top()->currentEditor()) << "the next lesson opens in its code";
}

TEST(EditorKeyboard, aControlOfALongLessonPanelReachedFromTheCodeScrollsIntoView) {
    struct Case {
        const char *name;
        std::vector<Key> keys;
        QString lands;
    };
    // Qt delivers Shift+Tab as Backtab with Shift still held, so Ctrl+Shift+Tab is Backtab with
    // both modifiers and not Tab.
    const Key back{Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier};
    const Case cases[] = {
        {"Esc", {{Qt::Key_Escape}}, "Vysvětlit téma"},
        {"Shift+F6", {{Qt::Key_F6, Qt::ShiftModifier}}, "Vysvětlit téma"},
        // Back over the pane choices (one Tab stop) to the panel's last control.
        {"Ctrl+Shift+Tab", {back, back}, "Mini test"},
    };
    for (const Case &c : cases) {
        KeyboardWorld world({1280, 700});
        Lesson lesson = world.lesson("h1");
        // 300 copies of 15 characters make a task of 4,500, far more than the panel can show. The
        // lesson is a local copy, so the catalogue keeps its short task.
        lesson.task = QString("Dlouhé zadání. ").repeated(300);
        EditorScreen *editor = world.open(lesson);
        QScrollArea *panel = editor->lessonScroll();
        ASSERT_GT(panel->verticalScrollBar()->maximum(), 0) << "the panel scrolls";
        for (const Key &k : c.keys)
            world.press(k);
        QWidget *control = focused();
        ASSERT_EQ(nameOf(control), c.lands) << c.name;
        // The control's place in viewport coordinates, which already include the scrolling. A
        // control above the visible part gets a negative y and one below it a y past the height,
        // so contains() holds only when the whole control is in view.
        const QRect at(control->mapTo(panel->viewport(), QPoint(0, 0)), control->size());
        EXPECT_TRUE(panel->viewport()->rect().contains(at)) << c.name << ": scrolled to " << panel->verticalScrollBar()->value();
    }
}

TEST(EditorKeyboard, atLargeScalingTheCodeKeepsEightLinesAndTheResultScrollsIntoView) {
    struct Case {
        const char *name;
        QSize logical; // 1280 × 800 at the scale
        const char *lesson;
        bool passes;
        int ruleCopies = 1;
        QString code; // the draft's HTML, when given
    };
    // The logical size is the screen divided by the scale: 1280 / 1.5 is 853 and 800 / 1.5 is 533,
    // while 2× gives 640 × 400. Lesson p1 fails on its starting code and h1 passes, so no typing
    // is needed to get either result.
    const Case cases[] = {
        {"1.5×, a check that fails", {853, 533}, "p1", false},
        {"2×, a check that fails", {640, 400}, "p1", false},
        {"2×, a check that passes", {640, 400}, "h1", true},
        // The pane's horizontal scroll bar shows and takes no line.
        {"2×, a line wider than the pane", {640, 400}, "p1", false, 1, "<h1>" + QString("Široký nadpis ").repeated(20) + "</h1>"},
        // As many result lines as the first real lesson: the panel grows past its fold.
        {"1×, a check with six lines that passes", {1254, 705}, "h1", true, 6},
    };
    for (const Case &c : cases) {
        KeyboardWorld world(c.logical);
        Lesson lesson = world.lesson(QString::fromLatin1(c.lesson));
        // A separate copy, because inserting a vector's own range into itself is undefined:
        // growing it invalidates the iterators being read. The loop starts at 1, so one copy adds
        // nothing and six add the rules five more times.
        const std::vector<ValidationRule> rules = lesson.validation;
        for (int i = 1; i < c.ruleCopies; ++i)
            lesson.validation.insert(lesson.validation.end(), rules.begin(), rules.end());
        // Written into the draft before the screen opens, so the pane has the long line, and its
        // scroll bar, from its first layout.
        if (!c.code.isEmpty())
            world.state->edit(world.state->draft(lesson), Pane::Html, c.code);
        EditorScreen *editor = world.open(lesson);
        CodeEditor *code = editor->currentEditor();
        ASSERT_EQ(focused(), code) << c.name;
        EXPECT_GE(linesShown(code), EditorScreen::codeLinesKept) << c.name;
        world.press({Qt::Key_Return, Qt::ControlModifier});
        awaitCheck(world, editor);
        QScrollArea *panel = editor->lessonScroll();
        QWidget *results = editor->resultsBox();
        ASSERT_TRUE(results->isVisible()) << c.name;
        const QRect at(results->mapTo(panel->viewport(), QPoint(0, 0)), results->size());
        // A passing result can be taller than the viewport. The focus is then on its next lesson
        // button, and scrolling there may push the top out of sight, so only some part of the box
        // has to show. In the other cases its top must.
        if (c.passes && at.height() > panel->viewport()->height())
            EXPECT_TRUE(panel->viewport()->rect().intersects(at)) << c.name << ": the result is in view, at its next lesson";
        else
            EXPECT_TRUE(panel->viewport()->rect().contains(at.topLeft())) << c.name << ": the result's top is in view";
        if (c.passes) {
            QWidget *next = focused();
            ASSERT_TRUE(next && nameOf(next).startsWith("Další lekce")) << c.name << ": " << nameOf(next).toStdString();
            const QRect button(next->mapTo(panel->viewport(), QPoint(0, 0)), next->size());
            EXPECT_TRUE(panel->viewport()->rect().contains(button)) << c.name << ": the focused next lesson is in view";
        }
        if (!c.passes) {
            EXPECT_EQ(focused(), code) << c.name << ": a check that fails leaves the keyboard in the code";
            EXPECT_GE(linesShown(code), EditorScreen::codeLinesKept) << c.name;
            // After a failed check Esc carries the keyboard into the lesson panel, where a passed
            // check has already put it. The checks below then hold for both.
            world.press({Qt::Key_Escape});
        }
        // With the keyboard in the lesson panel the panel scrolls; the code keeps its lines.
        ASSERT_TRUE(panel->isAncestorOf(focused())) << c.name << ": " << nameOf(focused()).toStdString();
        EXPECT_GE(linesShown(code), EditorScreen::codeLinesKept) << c.name << ": the keyboard in the lesson panel";
        const QRect control(focused()->mapTo(panel->viewport(), QPoint(0, 0)), focused()->size());
        EXPECT_TRUE(panel->viewport()->rect().intersects(control)) << c.name << ": the focused control is in view";
    }
}
