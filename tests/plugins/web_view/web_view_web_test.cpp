// The web view plugin with the real engine: what a page may and may not do.

#include "plugins/web_view/WebViewPlugin.h"
#include "tests/support/PreviewTestKit.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::testkit;

// The scheme must exist before the QApplication of the test main.
static const bool schemesRegistered = (registerWebViewSchemes(), true);

namespace {

// A shown web view with its console recorded. Tests load a document, then look at the console, the
// page's URL or the result of a script.
struct Preview {
    std::unique_ptr<WebViewController> controller;
    ConsoleRecorder console;

    Preview() {
        controller = makeWebViewFactory()->create();
        // Set before initialize() and before any document, so that no early message is lost.
        controller->setConsoleHandler(console.handler());
        EXPECT_FALSE(finish(controller->initialize()).error);
        EXPECT_FALSE(finish(controller->denyPopups()).error);
        controller->surface()->resize(480, 360);
        controller->surface()->show();
        // Clicks need a window that is really on screen with its final size.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(controller->surface()));
    }
    // A load that does not end within the limit is recorded as a failure here. An error is left in
    // the result for the caller to judge, so callers check it themselves.
    Finished load(const QString &html, int ms = 20000) {
        Finished result = finish(controller->loadHtml(html), ms);
        EXPECT_TRUE(result.done) << "the document did not finish loading";
        return result;
    }
    // The cast is unchecked: it relies on the plugin's surface being a QWebEngineView, and on the
    // controller not being disposed yet, as its surface is null afterwards.
    QWebEnginePage *page() { return static_cast<QWebEngineView *>(controller->surface())->page(); }
    // Scripts run in another process and answer through a callback, so this spins the event loop
    // until the answer is there. After 10 seconds without one the result is an invalid QVariant,
    // which reads as false or as an empty text.
    QVariant eval(const QString &script) {
        std::optional<QVariant> result;
        page()->runJavaScript(script, [&](const QVariant &v) { result = v; });
        (void)QTest::qWaitFor([&] { return result.has_value(); }, 10000);
        return result.value_or(QVariant());
    }
    void clickMiddle() {
        // The engine takes input through a child widget, the view's focus proxy; a click sent to
        // the view itself would not get to the page.
        QWidget *target = controller->surface()->focusProxy();
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
    }
};

// A 1×1 PNG.
const char *kDataPng =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

// One attempt by a page to reach the server; expected is the console text that shows the attempt
// has been made.
struct ReachCase {
    const char *name;
    QString body; // %1 is the loopback server's address
    const char *expected;
};

class PageReach : public ::testing::TestWithParam<ReachCase> {};

} // namespace

TEST_P(PageReach, nothingLeavesTheMachineAndTheDocumentStays) {
    LoopbackServer server;
    Preview preview;
    ASSERT_FALSE(preview.load(GetParam().body.arg(server.base())).error);
    // Waiting for the page's own message first gives the zero below its meaning: the attempt has
    // been made by then, not merely not started.
    EXPECT_TRUE(preview.console.waitFor(QString::fromUtf8(GetParam().expected)))
        << "console: " << preview.console.messages->size() << " messages";
    QTest::qWait(300); // time for a request that slipped through to arrive
    EXPECT_EQ(server.connections(), 0);
    // A navigation that got through, even to an error page, would have replaced the document and
    // its marker.
    EXPECT_EQ(preview.eval("document.getElementById('marker') !== null").toBool(), true);
}

// Image, style sheet and fetch report their refusal through an error callback. Form, refresh and
// location give the page no such sign, so it logs from a timer instead, which also shows that its
// script is still alive after the attempt. The last argument names each test after its case, so
// names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, PageReach,
    ::testing::Values(
        ReachCase{"remoteImage",
                  "<p id=marker></p><img src='%1/a.png' onload=\"console.log('image loaded')\" "
                  "onerror=\"console.log('image refused')\">",
                  "image refused"},
        ReachCase{"styleSheetLink",
                  "<p id=marker></p><link rel=stylesheet href='%1/s.css' onload=\"console.log('sheet loaded')\" "
                  "onerror=\"console.log('sheet refused')\">",
                  "sheet refused"},
        ReachCase{"fetchCall",
                  "<p id=marker></p><script>fetch('%1/f').then(() => console.log('fetched'), "
                  "() => console.log('fetch refused'))</script>",
                  "fetch refused"},
        ReachCase{"formSubmission",
                  "<p id=marker></p><form id=f method=post action='%1/submit'><input name=a value=1></form>"
                  "<script>document.getElementById('f').submit(); "
                  "setTimeout(() => console.log('after submit'), 500)</script>",
                  "after submit"},
        ReachCase{"metaRefresh",
                  "<meta http-equiv=refresh content='0;url=%1/away'><p id=marker></p>"
                  "<script>setTimeout(() => console.log('after refresh'), 700)</script>",
                  "after refresh"},
        ReachCase{"scriptedNavigation",
                  "<p id=marker></p><script>location.href = '%1/away'; "
                  "setTimeout(() => console.log('after location'), 500)</script>",
                  "after location"},
        ReachCase{"popupFromScript",
                  "<p id=marker></p><script>console.log('popup null ' + (window.open('%1/pop') === null))</script>",
                  "popup null true"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(WebViewPlugin, dataImageIsShown) {
    Preview preview;
    ASSERT_FALSE(preview.load(QStringLiteral("<img src='%1' onload=\"console.log('width ' + this.naturalWidth)\" "
                                             "onerror=\"console.log('data refused')\">")
                                  .arg(QLatin1String(kDataPng)))
                     .error);
    // The natural width is 1 once the PNG has been decoded, so this checks the picture itself and
    // not just that something loaded.
    EXPECT_TRUE(preview.console.waitFor("width 1"));
    EXPECT_FALSE(preview.console.find("data refused"));
}

TEST(WebViewPlugin, clickedLinkAndClickedPopupLeaveTheDocumentInPlace) {
    // Stretches the element over the whole view, so a click in the middle hits it whatever the
    // layout.
    const QString fullPage = "style='position:fixed;left:0;top:0;width:100%;height:100%;display:block'";
    struct Case {
        QString body;
    };
    LoopbackServer server;
    const std::vector<Case> cases = {
        {"<a id=hit href='%1/away' " + fullPage + ">pryč</a>"},
        {"<a id=hit target=_blank href='%1/tab' " + fullPage + ">nová karta</a>"},
        {"<button id=hit " + fullPage + " onclick=\"console.log('clicked popup null ' + "
                                        "(window.open('%1/pop') === null))\">okno</button>"},
    };
    for (const Case &c : cases) {
        Preview preview;
        // Counted after the preview has shown its own window, so a popup would be the one to raise
        // the number.
        const int windowsBefore = int(QApplication::topLevelWidgets().size());
        ASSERT_FALSE(preview.load("<p id=marker>zůstávám</p>" + c.body.arg(server.base())).error);
        const QUrl document = preview.page()->url();
        preview.clickMiddle();
        // Nothing is supposed to happen, so there is no event to wait for; the pause gives a
        // wrongly allowed navigation or window time to appear.
        QTest::qWait(800);
        EXPECT_EQ(preview.page()->url(), document) << c.body.toStdString();
        EXPECT_EQ(preview.eval("document.getElementById('marker').textContent").toString(),
                  QStringLiteral("zůstávám"));
        EXPECT_EQ(int(QApplication::topLevelWidgets().size()), windowsBefore);
        // The two links log nothing; the button alone reports what window.open returned.
        if (c.body.contains("onclick"))
            EXPECT_TRUE(preview.console.waitFor("clicked popup null true"));
    }
    EXPECT_EQ(server.connections(), 0);
}

TEST(WebViewPlugin, aPageThatKeepsTryingToLeaveNeitherEndsNorFailsTheNextDocumentsLoad) {
    // Each try is refused. The next document's load ends once that document
    // is there, not at the refusal of a try the old page made meanwhile.
    const char *leaving[] = {
        "<form id=f><input name=q value=x></form>"
        "<script>setInterval(() => document.getElementById('f').requestSubmit(), 0)</script>",
        "<script>setInterval(() => { location.href = 'zorvi-preview://document/elsewhere'; }, 0)</script>",
        "<script>setInterval(() => location.reload(), 0)</script>",
    };
    // One preview serves all the rounds, because the test is about a document replacing a restless
    // one in the same view.
    Preview preview;
    for (const char *page : leaving) {
        SCOPED_TRACE(page);
        for (int i = 0; i < 2; ++i) {
            ASSERT_FALSE(preview.load(QString::fromUtf8(page)).error);
            // Waits 0 ms in the first round and 10 ms in the second, so the next load begins at
            // different moments of the old page's attempts.
            QTest::qWait(i * 10);
            const Finished next = preview.load(QStringLiteral("<p id=next>%1</p>").arg(i));
            EXPECT_FALSE(next.error) << next.error.value_or(QString()).toStdString();
            // The number tells this round's document from the one before. If the element is
            // missing, the script gives "null", which matches neither 0 nor 1.
            EXPECT_EQ(preview.eval("String(document.getElementById('next') && document.getElementById('next').textContent)")
                          .toString(),
                      QString::number(i));
        }
    }
}

TEST(WebViewPlugin, consoleMessagesAndUncaughtErrorsCarryTheirLines) {
    Preview preview;
    ASSERT_FALSE(preview.load("<p>x</p>\n<script>\nconsole.log('one');\nconsole.warn('two');\n"
                              "console.error('three');\nnotDefined();\n</script>")
                     .error);
    struct Expect {
        const char *text;
        WebConsoleMessage::Level level;
        int line;
    };
    for (const Expect &e : {Expect{"one", WebConsoleMessage::Level::Info, 3},
                            Expect{"two", WebConsoleMessage::Level::Warning, 4},
                            Expect{"three", WebConsoleMessage::Level::Error, 5},
                            Expect{"Uncaught ReferenceError: notDefined", WebConsoleMessage::Level::Error, 6}}) {
        const auto message = preview.console.waitFor(e.text);
        ASSERT_TRUE(message) << e.text;
        EXPECT_EQ(message->level, e.level) << e.text;
        EXPECT_EQ(message->line, e.line) << e.text;
    }
}

TEST(WebViewPlugin, dialogsOfThePageBecomeMessagesInsteadOfWindows) {
    Preview preview;
    ASSERT_FALSE(preview.load("<script>alert('ahoj'); console.log('confirm ' + confirm('jo?'));</script>").error);
    const auto alert = preview.console.waitFor("alert: ahoj");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->level, WebConsoleMessage::Level::Dialog);
    // The page's script stops at a dialog until it is answered, so this message shows both that
    // confirm() was answered with no and that the script went on.
    EXPECT_TRUE(preview.console.waitFor("confirm false"));
}

TEST(WebViewPlugin, documentsAroundAndAboveTwoMegabytesLoadWithTheirCzechText) {
    // Small documents go inline in a data: address, whose limit is 2 MB once
    // percent-encoded (a "ž" takes six characters there); larger ones do not.
    const struct {
        QChar filler;
        // Counts characters before encoding. Against 2 × 1024 × 1024 = 2097152, 3 MiB of "x" is
        // well past the limit, while the others come close from below: 2096752 for "x", and 349400
        // × 6 = 2096400 and 349500 × 6 = 2097000 for "ž". The markup comes on top, and for the
        // last case just 152 characters remain for it.
        qsizetype count;
    } cases[] = {{u'x', 3 * 1024 * 1024}, {u'x', 2 * 1024 * 1024 - 400}, {u'ž', 349400}, {u'ž', 349500}};
    Preview preview;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        // Logged by a script behind the filler, so it appears once the document has arrived to its
        // end. The count keeps the message apart from those of earlier cases in the same console.
        const QString marker = QStringLiteral("konec %1: Žluťoučký kůň").arg(c.count);
        ASSERT_FALSE(preview.load("<p>" + QString(c.count, c.filler) + "</p><script>console.log('" + marker + "')</script>", 60000).error);
        EXPECT_TRUE(preview.console.waitFor(marker, 60000));
    }
}

TEST(WebViewPlugin, freshPreviewWorksAfterAPageStuckInAnEndlessLoop) {
    // Held by pointer so that it can be destroyed in the middle of the test, while its page is
    // still looping.
    auto stuck = std::make_unique<Preview>();
    bool stuckLoaded = false;
    // Started directly and not through Preview::load(), which would wait for the end of a load
    // that is not expected to end. The coroutine writes through the pointer, so stuckLoaded has to
    // outlive it.
    [](WebViewController *c, bool *loaded) -> QCoro::Task<> {
        try {
            QCoro::Task<> load = c->loadHtml("<script>console.log('looping'); while (true) {}</script>");
            co_await std::move(load);
            *loaded = true;
        } catch (const ZorviError &) {
        }
    }(stuck->controller.get(), &stuckLoaded);
    // From here on the page is known to be inside its loop, not still starting up.
    ASSERT_TRUE(stuck->console.waitFor("looping"));

    // The application keeps running its own event loop meanwhile.
    bool timerFired = false;
    QTimer::singleShot(50, [&] { timerFired = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return timerFired; }, 2000));

    // Goes before the new preview is made, so the fresh one has to work after a stuck page has
    // been torn down.
    stuck.reset();
    Preview fresh;
    const Finished loaded = fresh.load("<script>console.log('alive ' + (1 + 1))</script>");
    EXPECT_TRUE(loaded.done);
    EXPECT_FALSE(loaded.error);
    EXPECT_TRUE(fresh.console.waitFor("alive 2"));
    // The endless page must not have counted as loaded, neither while it ran nor when its view was
    // destroyed.
    EXPECT_FALSE(stuckLoaded);
}

TEST(WebViewPlugin, disposingWhileLoadingEndsTheWaitWithAnError) {
    Preview preview;
    auto outcome = std::make_shared<Finished>();
    [](WebViewController *c, std::shared_ptr<Finished> out) -> QCoro::Task<> {
        try {
            QCoro::Task<> load = c->loadHtml("<script>while (true) {}</script>");
            co_await std::move(load);
        } catch (const ZorviError &e) {
            out->error = e.message();
        }
        // Reached after success and after an error alike, so done says that the wait is over and
        // error says how.
        out->done = true;
    }(preview.controller.get(), outcome);
    // Lets the load get under way, so that dispose() meets one that is still pending.
    QTest::qWait(100);
    preview.controller->dispose();
    EXPECT_TRUE(QTest::qWaitFor([&] { return outcome->done; }, 5000));
    // A load that had ended normally would leave this empty, so done alone would not prove the
    // point.
    EXPECT_TRUE(outcome->error);
    EXPECT_EQ(preview.controller->surface(), nullptr);
}
