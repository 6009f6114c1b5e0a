// The editor's live preview with the real engine: what the page shows
// follows the code only when a fresh preview is made.

#include "app/learn/views/CodePreview.h"
#include "app/learn/views/ConsoleStrip.h"
#include "plugins/web_view/WebViewPlugin.h"
#include "tests/learn/views/EditorWorld.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::test;

// Drives the editor screen with a real web engine behind its preview and checks what a learner
// would see. Tests open the screen in an EditorWorld, change code by typing or through the state,
// press buttons by their labels, then read the page's computed style, its dialogs, the console
// strip or the check results. The engine answers asynchronously, so waits run the event loop under
// a time limit. The comma expression makes registration happen during static initialisation,
// because Qt WebEngine wants custom URL schemes registered before the application object exists.
static const bool schemesRegistered = (registerWebViewSchemes(), true);

namespace {

PlatformPlugins withWebView() {
    PlatformPlugins plugins;
    plugins.webViews = makeWebViewFactory();
    return plugins;
}

// True means only that the spinner went away within 20 seconds, not that a page is shown. A null
// preview gives false. Pass editor->preview() afresh after a refresh, since the wait stays with
// the object it was given.
bool settled(CodePreview *preview) {
    return preview && QTest::qWaitFor([&] { return preview->display() != CodePreview::Display::Spinner; }, 20000);
}

QString evaluate(CodePreview *preview, const QString &script) {
    // The cast is unchecked: it holds only while the factory from withWebView() supplies
    // QWebEngineView surfaces.
    auto *view = static_cast<QWebEngineView *>(preview->controller()->surface());
    // The optional tells an answer that is an empty string from no answer yet.
    std::optional<QString> result;
    view->page()->runJavaScript(script, [&](const QVariant &v) { result = v.toString(); });
    (void)QTest::qWaitFor([&] { return result.has_value(); }, 10000);
    return result.value_or(QStringLiteral("(no answer)"));
}

// The check talks to the engine many times; a wait that sleeps between
// turns of the event loop (QTest::qWaitFor) would slow each exchange down.
void awaitPageCheck(EditorScreen *editor) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!editor->isChecking())
            loop.quit();
    });
    poll.start(5);
    // With the loop as context object, this timeout is dropped if the check ends first and the
    // loop is destroyed.
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    // Tells a finished check from the 30-second timeout, as both quit the loop. ASSERT macros need
    // a function returning void.
    ASSERT_FALSE(editor->isChecking()) << "the check never ended";
}

} // namespace

TEST(EditorScreenWeb, typingInTheCssPaneChangesThePreviewOnlyOnRefresh) {
    EditorWorld world({1280, 800}, withWebView());
    EditorScreen *editor = world.open(world.lesson("h1"));
    ASSERT_TRUE(settled(editor->preview()));
    const QString colour = QStringLiteral("getComputedStyle(document.querySelector('h1')).color");
    EXPECT_EQ(evaluate(editor->preview(), colour), QStringLiteral("rgb(255, 0, 0)"));

    click(editor->paneSwitcher()->segment(1));
    CodeEditor *css = editor->editor(Pane::Css);
    css->selectAll();
    type(world, css, "h1 { color: blue; }");
    ASSERT_EQ(editor->files().css, QStringLiteral("h1 { color: blue; }"));
    // Still red, although the assertion above proves the typed text reached the files; without
    // that, an unchanged colour could just mean the typing was lost.
    EXPECT_EQ(evaluate(editor->preview(), colour), QStringLiteral("rgb(255, 0, 0)"));

    click(editor->button(QStringLiteral("Obnovit")));
    ASSERT_TRUE(settled(editor->preview()));
    EXPECT_EQ(evaluate(editor->preview(), colour), QStringLiteral("rgb(0, 0, 255)"));
}

TEST(EditorScreenWeb, refreshAfterAnEndlessLoopShowsAWorkingPage) {
    EditorWorld world({1280, 800}, withWebView());
    CodeFiles &files = world.state->scratch();
    // Logging before the loop gives the test a signal: once "start" is in the strip, the script is
    // running and about to spin.
    world.state->edit(files, Pane::Js, "console.log('start'); while (true) {}");
    EditorScreen *editor = world.open(std::nullopt, &files, QStringLiteral("Volný editor"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor->consoleStrip()->text().contains("start"); }, 20000));
    EXPECT_EQ(editor->preview()->display(), CodePreview::Display::Spinner);

    // The window keeps working while the page spins.
    bool ticked = false;
    // This timer can fire only if the window's own event loop is still turning.
    QTimer::singleShot(30, [&] { ticked = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticked; }, 2000));

    click(editor->paneSwitcher()->segment(2));
    CodeEditor *js = editor->editor(Pane::Js);
    js->selectAll();
    type(world, js, "console.log('funguje ' + (2 * 21));");
    click(editor->button(QStringLiteral("Obnovit")));
    ASSERT_TRUE(settled(editor->preview()));
    EXPECT_EQ(editor->preview()->display(), CodePreview::Display::Page);
    // The page must compute 2 * 21, so "funguje 42" can come only from the new script having run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->consoleStrip()->text().contains("funguje 42"); }, 10000));
    EXPECT_FALSE(editor->consoleStrip()->text().contains("start")) << "the strip starts anew with each preview";
}

TEST(EditorScreenWeb, anAlertLoopNeverLocksTheLearnerOut) {
    EditorWorld world({1280, 800}, withWebView());
    CodeFiles &files = world.state->scratch();
    world.state->edit(files, Pane::Js, "while (true) alert('znovu');");
    // The QPointer turns null when the screen is destroyed, which is how the test sees that the
    // learner got out.
    QPointer<EditorScreen> editor = world.open(std::nullopt, &files, QStringLiteral("Volný editor"));
    QAbstractButton *back = nullptr;
    for (QAbstractButton *b : editor->findChildren<QAbstractButton *>())
        if (b->accessibleName() == QStringLiteral("Zpět"))
            back = b;
    ASSERT_NE(back, nullptr);

    // The learner acts from the event loop while the page waits in its
    // dialog: answers it, refreshes the preview, then leaves the editor.
    QStringList done;
    QPointer<CodePreview> first;
    QTimer learner;
    learner.setInterval(20);
    // The length of done is the state: 0 answers the first dialog, 1 refreshes on the same
    // preview's second dialog, 2 leaves on the new preview's first dialog. Ticks without a visible
    // dialog do nothing.
    QObject::connect(&learner, &QTimer::timeout, [&] {
        CodePreview *preview = editor ? editor->preview() : nullptr;
        PageDialog *dialog = preview ? preview->dialog() : nullptr;
        if (!dialog || !dialog->isVisible())
            return;
        if (done.isEmpty()) {
            first = preview;
            // The step is noted before the click, so a tick arriving while the click is handled
            // would not repeat it.
            done << QStringLiteral("OK");
            click(dialog->okButton());
        } else if (done.size() == 1 && preview == first) {
            EXPECT_NE(dialog->silence(), nullptr) << "the loop's second dialog offers silence";
            done << QStringLiteral("Obnovit");
            click(editor->button(QStringLiteral("Obnovit")));
        } else if (done.size() == 2 && preview != first) {
            EXPECT_EQ(dialog->silence(), nullptr) << "a fresh preview counts its dialogs anew";
            done << QStringLiteral("Zpět");
            click(back);
        }
    });
    learner.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editor; }, 30000)) << done.join(", ").toStdString();
    learner.stop();
    EXPECT_EQ(done, QStringList({"OK", "Obnovit", "Zpět"}));
    EXPECT_EQ(world.top(), nullptr);
}

TEST(EditorScreenWeb, checkingRunsTheRulesThenTheSyntaxThenTheBehaviourTests) {
    EditorWorld world({1280, 800}, withWebView()); // the live preview runs beside the check
    Lesson lesson;
    lesson.id = QStringLiteral("pocitadlo");
    lesson.title = QStringLiteral("Počítadlo");
    lesson.mode = QStringLiteral("JavaScript");
    lesson.html = QStringLiteral("<button>Přidat</button><p id=\"pocet\">0</p>");
    lesson.validation = {{QStringLiteral("Reaguje na kliknutí"), Pane::Js, QStringLiteral("addEventListener")}};
    lesson.tests = {{QStringLiteral("Kliknutí přičte jedna"),
                     QStringLiteral("zorviTest.click('button'); return document.querySelector('#pocet').textContent === '1';")}};
    EditorScreen *editor = world.open(lesson);
    struct Step {
        const char *js;
        QStringList results;
    };
    const Step steps[] = {
        {"let n = 0;\ndocument.querySelector('button').addEventListener('click', () => {\n  n++;\n",
         {"✓ Reaguje na kliknutí", "✕ V JavaScriptu je chyba: Unexpected end of input (řádek 4)", "✕ Kliknutí přičte jedna"}},
        {"let n = 0;\nn++;\ndocument.querySelector('button').addEventListener('click', () => {\n"
         "  document.querySelector('#pocet').textContent = n + 1;\n});\n",
         {"✓ Reaguje na kliknutí", "✕ Kliknutí přičte jedna"}},
        {"let n = 0;\ndocument.querySelector('button').addEventListener('click', () => {\n"
         "  n++;\n  document.querySelector('#pocet').textContent = n;\n});\n",
         {"✓ Reaguje na kliknutí", "✓ Kliknutí přičte jedna"}},
    };
    for (const Step &step : steps) {
        world.state->edit(editor->files(), Pane::Js, QString::fromUtf8(step.js));
        // Checked before each step, so it also proves that the failed checks before it did not
        // complete the lesson.
        EXPECT_FALSE(world.state->completed().contains("pocitadlo"));
        click(editor->button(QStringLiteral("Zkontrolovat")));
        awaitPageCheck(editor);
        // The same screen serves all steps, so an exact match also shows that rows from the
        // previous check are gone.
        EXPECT_EQ(editor->results(), step.results) << editor->results().join(" / ").toStdString();
    }
    EXPECT_TRUE(world.state->completed().contains("pocitadlo"));
}
