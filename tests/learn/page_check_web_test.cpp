// The check's page in the real engine: behaviour tests, the JavaScript
// syntax line, the time limit and the preview's policy.

#include "app/learn/PageCheck.h"
#include "app/platform/SystemTime.h"
#include "plugins/web_view/WebViewPlugin.h"
#include "tests/support/PreviewTestKit.h"
#include "tests/support/TestServices.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace zorvi;

// The scheme must exist before the QApplication of the test main.
static const bool schemesRegistered = (registerWebViewSchemes(), true);

namespace {

// The check gets real timers, so its time limit runs in real milliseconds and a case that hits the
// limit takes that long.
PageCheck makeCheck() { return PageCheck(makeWebViewFactory(), std::make_shared<QtTimerFactory>()); }

// Leaves the validation rules empty, so the lines of such a lesson can only come from the page
// itself: syntax, a hang or the behaviour tests.
Lesson lessonWith(std::vector<BehaviourTest> tests) {
    Lesson lesson;
    lesson.mode = QStringLiteral("JavaScript");
    lesson.tests = std::move(tests);
    return lesson;
}

// Waits until the asynchronous check has ended and gives its result lines. Lessons and files
// passed as temporaries live until this call returns, which covers the whole run.
QStringList check(PageCheck &page, const Lesson &lesson, const CodeFiles &files) {
    return test::run(page.run(lesson, files));
}

} // namespace

// All scripts of one lesson run against a single load of the page, one after another. What a
// script clicks or types stays for the next, so the order of the cases is part of the test and a
// case cannot be moved or inserted freely.
TEST(PageCheck, eachTestGivesItsLineInOrderAndSeesWhatTheOnesBeforeDid) {
    // The page keeps a click counter, logs each click and greets the typed name. The timer at the
    // end sets its mark only after 150 ms, so a script has to wait to see it.
    const CodeFiles files{
        "<p id=pocet>0</p>\n<button>Přidat</button>\n<input id=jmeno>\n<p id=pozdrav></p>",
        "#pocet { color: rgb(255, 0, 0); }",
        "let pocet = 0;\n"
        "document.querySelector('button').addEventListener('click', () => {\n"
        "  pocet++;\n  document.querySelector('#pocet').textContent = pocet;\n  console.log('klik', pocet, [1, 2]);\n});\n"
        "document.querySelector('#jmeno').addEventListener('input', (e) => {\n"
        "  document.querySelector('#pozdrav').textContent = 'Ahoj ' + e.target.value;\n});\n"
        "function soucet(a, b) { return a + b; }\n"
        "setTimeout(() => document.body.dataset.pozde = 'ano', 150);\n",
        0};
    // The label serves twice: as the name of the behaviour test and as the text expected after the
    // mark in its result line.
    struct Case {
        const char *label;
        const char *script;
        bool passes;
    };
    // Only the value true passes: false, 1, a string, no value at all, an exception and a script
    // that does not compile each give a failing line. The counter shows the shared page: the two
    // click cases leave it at 1 and then 2, the console case finds exactly those two entries, and
    // the next click makes it 3. The script after the one that does not compile still runs, so one
    // broken test does not spoil the rest.
    const Case cases[] = {
        {"the page's own functions", "return soucet(2, 3) === 5;", true},
        {"a false result", "return soucet(2, 3) === 6;", false},
        {"a click changes the page", "zorviTest.click('button'); return document.querySelector('#pocet').textContent === '1';", true},
        {"the earlier click stays", "zorviTest.click('button'); return document.querySelector('#pocet').textContent === '2';", true},
        {"console output", "return zorviTest.console.join('|') === 'klik 1 [1,2]|klik 2 [1,2]';", true},
        {"statements ending in a value", "zorviTest.click('button');\ndocument.querySelector('#pocet').textContent === '3'", true},
        {"statements without a value", "const x = soucet(1, 2);", false},
        {"an expression", "soucet(1, 1) === 2;", true},
        {"an expression's promise", "zorviTest.wait(10).then(() => soucet(2, 2) === 4)", true},
        {"an expression that throws", "document.querySelector('#chybi').id === ''", false},
        {"typing sends input", "zorviTest.type('#jmeno', 'Eva'); return document.querySelector('#pozdrav').textContent === 'Ahoj Eva';", true},
        {"computed style", "return getComputedStyle(document.querySelector('#pocet')).color === 'rgb(255, 0, 0)';", true},
        {"a promise of true", "await zorviTest.wait(300); return document.body.dataset.pozde === 'ano';", true},
        {"a promise of false", "return new Promise((resolve) => setTimeout(() => resolve(false), 20));", false},
        {"a truthy non-boolean", "return 1;", false},
        {"nothing returned", "document.title;", false},
        {"a throw", "return document.querySelector('#chybi').textContent === '';", false},
        {"a missing element to click", "zorviTest.click('#chybi'); return true;", false},
        {"a script that does not compile", "return (;", false},
        {"after the broken one", "return typeof zorviTest.wait === 'function';", true},
    };
    // Tests and expected lines grow in the same loop, so position n in one belongs to position n
    // in the other. Comparing the whole lists then also catches a missing, extra or swapped line.
    std::vector<BehaviourTest> tests;
    QStringList expected;
    for (const Case &c : cases) {
        tests.push_back({QString::fromUtf8(c.label), QString::fromUtf8(c.script)});
        expected << (c.passes ? "✓ " : "✕ ") + QString::fromUtf8(c.label);
    }
    PageCheck page = makeCheck();
    EXPECT_EQ(check(page, lessonWith(tests), files), expected);
}

TEST(PageCheck, dialogsAnswerAtOnceAndPromptTakesTheTestsAnswers) {
    // The alert and the first prompt run while the page loads, before a test could set any
    // answers. Had they waited for a person, the check would never get as far as its first test.
    const CodeFiles files{"<button id=ptej>Ptej se</button><p id=vysledek></p>", "",
                          "alert('Vítej');\n"
                          "const uvod = prompt('Bez odpovědi?');\n"
                          "document.querySelector('#ptej').onclick = () => {\n"
                          "  const a = Number(prompt('První číslo?'));\n  const b = Number(prompt('Druhé číslo?'));\n"
                          "  if (confirm('Sečíst?')) document.querySelector('#vysledek').textContent = a + b;\n};\n",
                          0};
    // With no answers listed, prompt returns an empty string, not null. In the last case '2' and
    // '40' are taken in order, so the sum is 42, and it is written only because confirm answers
    // yes. The recorded prompts number three, because the one from loading stays in the list ahead
    // of the two from the click.
    const Lesson lesson = lessonWith({
        {"alert closed", "return zorviTest.alerts.length === 1 && zorviTest.alerts[0] === 'Vítej';"},
        {"an empty answer without a list", "return uvod === '';"},
        {"answers in order", "zorviTest.answers = ['2', '40']; zorviTest.click('#ptej');\n"
                             "return document.querySelector('#vysledek').textContent === '42' && "
                             "zorviTest.prompts.join('|') === 'Bez odpovědi?|První číslo?|Druhé číslo?' && "
                             "zorviTest.confirms[0] === 'Sečíst?';"},
    });
    PageCheck page = makeCheck();
    EXPECT_EQ(check(page, lesson, files),
              QStringList({"✓ alert closed", "✓ an empty answer without a list", "✓ answers in order"}));
}

// The reported line has to count from the top of the JavaScript pane, whatever the HTML pane
// contributes to the document. The HTML of the first case has three lines, so a count over the
// whole document would be off.
TEST(PageCheck, javaScriptThatDoesNotParseGivesTheEnginesMessageAndThePaneLine) {
    struct Case {
        const char *html;
        const char *js;
        QStringList lines;
    };
    const Case cases[] = {
        {"<h1>Nadpis</h1>\n<p>první</p>\n<p>druhý</p>",
         "const vek = 12;\nif (vek > 10) {\n  console.log('velký');\n\nelse {\n  console.log('malý');\n}\n",
         {"✕ V JavaScriptu je chyba: Unexpected token 'else' (řádek 5)"}},
        // Guarded closing tags in the pane do not shift the count.
        {"", "const a = '</script>';\nconst b = '</SCRIPT>';\nlet = ;\n",
         {"✕ V JavaScriptu je chyba: Unexpected token ';' (řádek 3)"}},
        {"<p>x</p>", "\r\n\r\nconsole.log('a'\r\n", {"✕ V JavaScriptu je chyba: missing ) after argument list (řádek 3)"}},
        // Errors while running are the learner's to find, not syntax.
        {"<p>x</p>", "JSON.parse('{');\n", {}},
        {"<p>x</p>", "nedefinovano();\n", {}},
        {"<p>x</p>", "throw new SyntaxError('vlastní');\n", {}},
        // A broken inline script of the HTML pane is not the JavaScript pane.
        {"<script>\nlet = ;\n</script>", "console.log('ok');", {}},
        {"<p>x</p>", "   \n  ", {}},
    };
    // One check object serves all cases, so an error found in one case must not leak into the
    // lines of the next.
    PageCheck page = makeCheck();
    for (const Case &c : cases) {
        // The lesson has no tests, so each line that comes back is about the page's script.
        const QStringList lines = check(page, lessonWith({}), {c.html, "", c.js, 0});
        EXPECT_EQ(lines, c.lines) << c.js << " -> " << lines.join(" / ").toStdString();
    }
}

// Two kinds of waiting end at the same limit but read differently. A script that loops blocks the
// page, and one hang line replaces all the results. A promise that never settles leaves the page
// able to answer, so the tests keep their own lines.
TEST(PageCheck, anEndlessLoopEndsInTheHangLineWhileTheWindowKeepsRunning) {
    struct Case {
        const char *js;
        std::vector<BehaviourTest> tests;
        QStringList lines;
    };
    // In the second case the first test would pass by itself, yet its line is dropped once the
    // click hangs the page. In the last case the second test never gets its turn and counts as
    // failed, just like the one it waited for.
    const Case cases[] = {
        {"while (true) {}", {{"něco", "return true;"}}, {"✕ Stránka se zasekla — zkontroluj cykly."}},
        {"document.body.onclick = () => { for (;;) {} };",
         {{"před klikem", "return true;"}, {"klik", "document.body.click(); return true;"}},
         {"✕ Stránka se zasekla — zkontroluj cykly."}},
        // Without tests the loop in the page is reported all the same.
        {"let i = 0; while (i < 10) { console.log(i); }", {}, {"✕ Stránka se zasekla — zkontroluj cykly."}},
        // A page that answers but whose test never settles is not stuck.
        {"console.log('ok');", {{"čeká navždy", "await new Promise(() => {}); return true;"}, {"nepřijde na řadu", "return true;"}},
         {"✕ čeká navždy", "✕ nepřijde na řadu"}},
    };
    PageCheck page = makeCheck();
    for (const Case &c : cases) {
        // Declared before the timer that counts into it, so it outlives the timer at the end of
        // each round.
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        // At 50 ms a tick, a limit of 3 s leaves room for about 60 ticks. The 20 demanded below
        // allow for a slow machine, but would not be reached if the check blocked the calling
        // thread.
        ticker.start(50);
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(check(page, lessonWith(c.tests), {"<p>x</p>", "", c.js, 0}), c.lines) << c.js;
        // The limit is 3 s; the window's own timer kept firing meanwhile.
        EXPECT_GE(ticks, 20) << c.js;
        // Each case has to use up the whole limit. An earlier end would mean that the page was
        // given up too soon.
        EXPECT_GE(clock.elapsed(), pageCheckLimitMs) << c.js;
    }
    // The next check gets a working page.
    EXPECT_EQ(check(page, lessonWith({{"funguje", "return soucet(1, 1) === 2;"}}),
                    {"", "", "function soucet(a, b) { return a + b; }", 0}),
              QStringList({"✓ funguje"}));
}

TEST(PageCheck, thePageKeepsThePreviewsPolicyAndNothingOfAnEarlierCheck) {
    testkit::LoopbackServer server;
    // Both reads of the storage come before the writes, so a check sees only what an earlier one
    // left behind. The fetch settles to a text either way, so the test can await it without an
    // exception.
    const QString js = QStringLiteral(
        "window.hotovo = fetch('%1/f').then(() => 'prošlo', () => 'odmítnuto');\n"
        "const img = new Image(); img.src = '%1/a.png'; document.body.append(img);\n"
        "window.predtim = localStorage.getItem('navsteva');\nlocalStorage.setItem('navsteva', 'ano');\n"
        "window.relace = window.sessionStorage.length;\nsessionStorage.setItem('karta', 'ano');\n")
                           .arg(server.base());
    const Lesson lesson = lessonWith({
        {"fetch refused", "return (await window.hotovo) === 'odmítnuto';"},
        {"popups open nothing", "return window.open('about:blank') === null;"},
        {"storage starts empty", "return window.predtim === null;"},
        {"session storage starts empty", "return window.relace === 0;"},
    });
    PageCheck page = makeCheck();
    const QStringList passing = {"✓ fetch refused", "✓ popups open nothing", "✓ storage starts empty",
                                 "✓ session storage starts empty"};
    // The first run fills both storages and the second repeats the same expectations. Only the
    // second can show that nothing is carried over.
    EXPECT_EQ(check(page, lesson, {"<p>x</p>", "", js, 0}), passing);
    EXPECT_EQ(check(page, lesson, {"<p>x</p>", "", js, 0}), passing);
    // Leaves time for a late connection to reach the server, so that the zero below does not
    // merely mean that the count was read too early.
    QTest::qWait(200);
    EXPECT_EQ(server.connections(), 0);
}

TEST(PageCheck, theWholeCheckPutsRulesThenSyntaxThenBehaviour) {
    // The button is reached through zorviTest and the answer is read from the recorded alerts, so
    // the test depends on the page's handler having been registered.
    Lesson lesson = lessonWith({{"tlačítko reaguje", "zorviTest.click('button'); return zorviTest.alerts[0] === 'Ahoj';"}});
    lesson.validation = {{QStringLiteral("Používá addEventListener"), Pane::Js, QStringLiteral("addEventListener")}};
    PageCheck page = makeCheck();
    const QStringList broken = test::run(checkLessonWithPage(
        page, lesson, {"<button>Klik</button>", "button { color: red;", "button.addEventListener('click', () => {\n  alert('Ahoj');\n", 0}));
    EXPECT_EQ(broken, QStringList({"✓ Používá addEventListener", "✕ V CSS chybí uzavírací závorka (řádek 1)",
                                   "✕ V JavaScriptu je chyba: Unexpected end of input (řádek 3)", "✕ tlačítko reaguje"}));
    // With both syntax errors gone, the middle part adds no lines at all, not even passing ones:
    // the rule is followed directly by the behaviour test.
    const QStringList fixed = test::run(checkLessonWithPage(
        page, lesson,
        {"<button>Klik</button>", "button { color: red; }",
         "document.querySelector('button').addEventListener('click', () => {\n  alert('Ahoj');\n});\n", 0}));
    EXPECT_EQ(fixed, QStringList({"✓ Používá addEventListener", "✓ tlačítko reaguje"}));
    EXPECT_TRUE(checkLinesPass(fixed));
}
