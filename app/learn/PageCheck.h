#pragma once

// The lesson check beyond the rules, in the real web engine: syntax lines for
// the learner's CSS and JavaScript, and the lesson's behaviour tests run in
// the learner's own page.
//
// The page is the preview's document under the preview's policy, loaded off
// screen in a web view of its own. Once it has loaded (its own scripts have
// run), each test's "script" runs in it, in catalogue order, and passes when
// it yields true before the time limit; false, anything else or a throw fails
// it. A script may be written as an expression («soucet(2, 3) === 5», also
// one giving a promise of true), as statements whose last one yields the
// result, not a promise («zorviTest.click('button'); pocet === 1»), or as the body of an
// async function that returns it («await zorviTest.wait(300); return ...»).
// Tests run one after the other in the same page, so a later one sees what an
// earlier one did. In the page, alert() closes at once, confirm() answers true
// and prompt() answers the next text of zorviTest.answers (else ""). A test can use:
//
//   zorviTest.console    texts the page wrote with console.log/info/warn/error/debug,
//                        each call's arguments joined by a space (objects as JSON)
//   zorviTest.errors     messages of the page's uncaught errors
//   zorviTest.alerts, .confirms, .prompts   texts of the dialogs the page opened
//   zorviTest.answers    what prompt() answers next, in order; a test may set it
//   zorviTest.wait(ms)   a promise resolved after ms milliseconds
//   zorviTest.click(target)       clicks an element (a selector or the element)
//   zorviTest.type(target, text)  sets a field's value and sends input and change
//
// Example: {"label": "Tlačítko přičte jedna",
//           "script": "zorviTest.click('button'); return document.querySelector('#pocet').textContent === '1';"}

#include "app/core/Model.h"
#include "app/learn/Checker.h"
#include "app/platform/Services.h"
#include "app/platform/WebView.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <memory>

namespace zorvi {

// How long the page of one check may take, from its load to the last test.
inline constexpr int pageCheckLimitMs = 3000;

class PageCheck {
public:
    // Without a web view factory only the CSS line can be made.
    PageCheck(std::shared_ptr<WebViewFactory> webViews, std::shared_ptr<TimerFactory> timers);
    ~PageCheck();
    PageCheck(const PageCheck &) = delete;
    PageCheck &operator=(const PageCheck &) = delete;

    // The lines that follow the rules: one for CSS with something left open,
    // one for JavaScript that does not parse, then one per behaviour test
    // (or the one line of a page that hung). The page is made only when the
    // JavaScript pane holds code or the lesson has tests; it is kept for the
    // next check and made anew after a hang. Never throws. Runs started
    // before this object goes still end, without keeping their page.
    QCoro::Task<QStringList> run(Lesson lesson, CodeFiles files);

    // Starts the web view ahead of the first check (does nothing when one is ready).
    QCoro::Task<> prepare();

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

// The whole check's lines: the rules' lines, then the page's. The fallback
// line of a lesson without rules stays only when the lesson has no behaviour
// tests either.
QStringList joinCheckLines(const Lesson &lesson, const LessonCheck &rules, const QStringList &pageLines);

// The lesson passes when every line of its check begins with "✓".
bool checkLinesPass(const QStringList &lines);

// The whole check of a lesson, the one way the editor and the tools run it:
// the rules in the background (checkInBackground) while the page loads, then
// the page's lines. `page` is only used before the first wait.
QCoro::Task<QStringList> checkLessonWithPage(PageCheck &page, Lesson lesson, CodeFiles files);

} // namespace zorvi
