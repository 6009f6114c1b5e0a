/*
 * Checks how the learner's HTML, CSS and JavaScript become the single document that the web view
 * loads. Most tests compare the complete text: build() runs the real builder on the three panes,
 * while page() puts together the expected document around the same policy and viewport elements.
 * The remaining tests use very large input, to show that deep nesting is written out whole and
 * that the variant on another thread leaves the caller's event loop running.
 */
#include "app/learn/PreviewDocument.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QThread>
#include <QTimer>

#include <string>

namespace zorvi {
namespace {

// This has to match the builder's output character for character. The first test spells the same
// policy out once more, so a change of policy has to be made in both places.
const QString policyMeta = QStringLiteral(
    "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
    "style-src 'unsafe-inline'; script-src 'unsafe-inline'; connect-src 'none'; font-src data:; "
    "form-action 'none'; object-src 'none'; base-uri 'none'\">");
const QString viewportMeta = QStringLiteral("<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">");

// Compared as UTF-8 so that a failure shows readable text.
std::string build(const QString &html, const QString &css = {}, const QString &js = {}) {
    // The panes are set by name, so the remaining member keeps its default.
    CodeFiles files;
    files.html = html;
    files.css = css;
    files.js = js;
    return buildPreviewDocument(files).toStdString();
}

// The document around the learner's head and body content.
std::string page(const QString &head, const QString &body, const QString &css = {}, const QString &js = {},
                 const QString &before = {}) {
    // The policy stands first in the head because a policy in a meta element governs only what
    // follows it. The viewport and the pane's style come after the learner's own head content, and
    // the script is last in the body, where the elements it looks for already exist.
    return ("<!doctype html>\n" + before + "<html><head>" + policyMeta + head + viewportMeta + "<style>" + css +
            "</style></head><body>" + body + "<script>" + js + "</script></body></html>")
        .toStdString();
}

TEST(PreviewDocument, threeEmptyTextsGiveTheBarePolicedPage) {
    // Pins the length of the policy, so an edit to it is noticed here even before the long
    // comparison below.
    EXPECT_EQ(std::string(previewContentSecurityPolicy).size(), 180u);
    EXPECT_EQ(build({}),
              std::string("<!doctype html>\n<html><head><meta http-equiv=\"Content-Security-Policy\" "
                             "content=\"default-src 'none'; img-src data:; style-src 'unsafe-inline'; script-src "
                             "'unsafe-inline'; connect-src 'none'; font-src data:; form-action 'none'; object-src "
                             "'none'; base-uri 'none'\"><meta name=\"viewport\" "
                             "content=\"width=device-width,initial-scale=1\"><style></style></head><body><script>"
                             "</script></body></html>"));
}

TEST(PreviewDocument, learnerHtmlLandsAroundTheInsertedElements) {
    struct Case {
        QString html;
        std::string expected;
    };
    // The expected texts are what a parser and serialiser make of the input, not the input itself.
    // In the last case the quote inside the attribute becomes &quot; while the one in the text
    // stays, and the no-break space becomes &nbsp; in both places.
    const Case cases[] = {
        {"<h1>Ahoj</h1>", page({}, "<h1>Ahoj</h1>")},
        {"<html lang=\"cs\"><head><title>Můj web</title><link rel=\"stylesheet\" href=\"a.css\"></head>"
         "<body class=\"x\"><p>Žluťoučký kůň 😀</p></body></html>",
         ("<!doctype html>\n<html lang=\"cs\"><head>" + policyMeta +
             "<title>Můj web</title><link rel=\"stylesheet\" href=\"a.css\">" + viewportMeta +
             "<style></style></head><body class=\"x\"><p>Žluťoučký kůň 😀</p><script></script></body></html>")
                .toStdString()},
        // the learner's own doctype stays, after ours
        {"<!DOCTYPE html><p>x</p>", page({}, "<p>x</p>", {}, {}, "<!DOCTYPE html>")},
        {"<!--a--><!DOCTYPE html><!--b--><p>x</p>", page({}, "<p>x</p>", {}, {}, "<!--a--><!DOCTYPE html><!--b-->")},
        // head-only content typed without a head still goes to the head
        {"<title>T</title><style>p{}</style>text", page("<title>T</title><style>p{}</style>", "text")},
        // the blank first line of a pre survives the trip through the web view's parser
        {"<pre>\n\nx</pre><textarea>\n\ny</textarea>", page({}, "<pre>\n\nx</pre><textarea>\n\ny</textarea>")},
        {"<p title='a\"&amp;\u00a0<'>&lt;&amp;\u00a0&gt;\"</p>", page({}, "<p title=\"a&quot;&amp;&nbsp;<\">&lt;&amp;&nbsp;&gt;\"</p>")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(build(c.html), c.expected) << c.html.toStdString();
}

TEST(PreviewDocument, paneTextsCannotCloseTheirElements) {
    struct Case {
        QString css;
        QString js;
        QString style;
        QString script;
    };
    // Only a complete closing tag name is guarded: "</SCRIPT>" becomes "<\/script>", in lower
    // case, while "</scrip" and "</styl" stay as typed. In a JavaScript string the added backslash
    // changes nothing, since "\/" reads as "/".
    const Case cases[] = {
        {"a::after{content:\"</style>\"}", "document.write(\"</SCRIPT>\")", "a::after{content:\"<\\/style>\"}",
         "document.write(\"<\\/script>\")"},
        {"</StYlE></style </styl", "x = '</Script' + '</script ' + '</scrip'", "<\\/style><\\/style </styl",
         "x = '<\\/script' + '<\\/script ' + '</scrip'"},
        // each pane guards only against its own element
        {"/* </script> */", "'</style>'", "/* </script> */", "'</style>'"},
        {"p{content:\"ř&lt;\"}", "if (a < b && c > d) alert('ň');", "p{content:\"ř&lt;\"}",
         "if (a < b && c > d) alert('ň');"},
        // a comment opening in a script would let "<script" swallow the closing tag
        {"/* <!--<style> */", "s = \"<!--<script>\"; t = /<!--/", "/* <!--<style> */",
         "s = \"<\\!--<script>\"; t = /<\\!--/"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(build("<p>x</p>", c.css, c.js), page({}, "<p>x</p>", c.style, c.script)) << c.css.toStdString();
}

TEST(PreviewDocument, deeplyNestedMarkupIsSerialisedWhole) {
    // Deep enough that code calling itself once per level would risk running out of stack.
    const int depth = 200000;
    const QString html = QStringLiteral("<span>").repeated(depth) + "x";
    const QString document = QString::fromStdString(build(html));
    EXPECT_EQ(document.count(QStringLiteral("</span>")), depth);
    // The count alone would accept closing tags in the wrong place. This also demands that they
    // follow the text in one unbroken run and that the script comes after them.
    EXPECT_TRUE(document.endsWith("x" + QStringLiteral("</span>").repeated(depth) + "<script></script></body></html>"));
}

TEST(PreviewDocument, buildingOffThreadLeavesTheEventLoopRunning) {
    CodeFiles files;
    // Eight million characters keep the builder busy long enough for a timer with no delay to fire
    // first.
    files.html = "<p>" + QString(8 * 1024 * 1024, QLatin1Char('x')) + "</p>";
    files.js = QStringLiteral("console.log('</script>')");
    QFuture<QString> built = buildPreviewDocumentOffThread(files);
    // A timer of the calling thread fires while the document is being built.
    bool fired = false;
    bool builtBeforeTimer = false;
    // The timer can fire only once the event loop runs, which happens in the wait below. If the
    // call above built the document before returning, the future would already be finished here
    // and the test would fail.
    QTimer::singleShot(0, [&] {
        fired = true;
        builtBeforeTimer = built.isFinished();
    });
    // Waits for both events, since either one alone would leave a value below undecided.
    ASSERT_TRUE(QTest::qWaitFor([&] { return built.isFinished() && fired; }, 120000));
    EXPECT_FALSE(builtBeforeTimer);
    // Both ways of building must give the same document, including the guarded closing tag in the
    // script.
    EXPECT_EQ(built.result(), buildPreviewDocument(files));
}

} // namespace
} // namespace zorvi
