// The preview document in the real web engine: its policy lets nothing leave
// the page (data: images still show), and the pane texts end exactly where
// their elements do.

#include "app/learn/PreviewDocument.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebEnginePage>

#include <functional>
#include <optional>
#include <unistd.h>

namespace zorvi {
namespace {

// The unnamed namespace gives this constant and the helpers below internal linkage, so functions
// of the same name elsewhere in the program do not clash with them.
const bool sandboxChecked = [] {
    if (geteuid() == 0) {
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--no-sandbox"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --no-sandbox").trimmed());
    }
    return true;
}();

// Keeps the event loop running for the whole time. The page and the counting server both deliver
// their signals through it, so a plain sleep would hold up the very events the tests look for.
void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Polls in slices of 10 ms. The limit counts slices rather than measured time, so a busy loop can
// make the wait last longer than timeoutMs.
bool waitFor(const std::function<bool()> &done, int timeoutMs) {
    for (int waited = 0; !done() && waited < timeoutMs; waited += 10)
        spin(10);
    return done();
}

// Turns the asynchronous script call into a blocking one. After 10 s without an answer the result
// is an invalid QVariant, which converts to 0 or an empty string.
QVariant evaluate(QWebEnginePage &page, const QString &script) {
    std::optional<QVariant> answer;
    page.runJavaScript(script, [&](const QVariant &value) { answer = value; });
    waitFor([&] { return answer.has_value(); }, 10000);
    return answer.value_or(QVariant());
}

const char *onePixelPng =
    "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==";

TEST(PreviewPolicyWeb, theWebEngineLetsNothingLeaveThePageButShowsDataImages) {
    // Everything the page tries to reach points at this server; it counts requests.
    QTcpServer server;
    // No port is given, so the system picks a free one; the address below can therefore be built
    // only after this call.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    int requests = 0;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            // What is counted is connections. Each is closed without a reply, so none can be
            // reused for a second request.
            ++requests;
            socket->disconnectFromHost();
            // Deletion waits for the event loop, because the disconnect above may still have work
            // to finish.
            socket->deleteLater();
        }
    });
    const QString remote = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());

    CodeFiles files;
    files.html = QStringLiteral("<!DOCTYPE html><html><head><link rel=\"stylesheet\" href=\"%1/style.css\"></head><body>"
                                "<img id=\"remote\" src=\"%1/image.png\"><img id=\"local\" src=\"%2\">"
                                "<form id=\"form\" action=\"%1/submit\" method=\"post\"><input name=\"a\" value=\"1\"></form>"
                                "</body></html>")
                     .arg(remote, QString::fromLatin1(onePixelPng));
    // Submitting the form navigates away from the page, so it is delayed by 100 ms to let the
    // fetch start first. The empty catch keeps the expected failure of the fetch from becoming an
    // unhandled rejection.
    files.js = QStringLiteral("fetch('%1/fetch').catch(() => {});"
                              "setTimeout(() => document.getElementById('form').submit(), 100);")
                   .arg(remote);

    struct Case {
        const char *name;
        QString document;
        bool policed;
    };
    // The learner's page on its own, with its script, shows that each of the
    // attempts does reach the server when nothing stops it.
    const Case cases[] = {
        {"without the policy", QString(files.html).replace("</body>", "<script>" + files.js + "</script></body>"), false},
        {"preview document", buildPreviewDocument(files), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The server is shared by both cases, so the count of the unpoliced page must not carry
        // over into the policed one.
        requests = 0;
        QWebEnginePage page;
        bool loaded = false;
        // Either outcome ends the wait; what matters is that loading is over, not that it
        // succeeded.
        QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
        page.setHtml(c.document, QUrl(QStringLiteral("about:blank")));
        ASSERT_TRUE(waitFor([&] { return loaded; }, 30000));
        if (c.policed) {
            // That nothing arrives cannot be awaited, only observed for a while. The 1500 ms leave
            // ample room for the form's 100 ms timer.
            spin(1500);
            EXPECT_EQ(requests, 0);
            EXPECT_EQ(evaluate(page, "document.getElementById('local').naturalWidth").toInt(), 1);
            EXPECT_EQ(evaluate(page, "document.getElementById('remote').naturalWidth").toInt(), 0);
        } else {
            // image, style sheet, fetch and the form's submission
            EXPECT_TRUE(waitFor([&] { return requests >= 4; }, 5000)) << requests;
        }
    }
}

// Each text contains something that could end its element early or keep it open too long. The
// checks look at the resulting tree: how many elements there are, which comes last and which text
// is visible.
TEST(PreviewPolicyWeb, theLearnersScriptAndStyleEndWhereTheirElementsDo) {
    struct Case { const char *what; QString css, js; };
    const Case cases[] = {
        {"a comment and a script tag in a string", "", "var s = \"<!--<script>\";"},
        {"in capitals, with attributes", "", "var s = '<!-- <SCRIPT type=\"x\">';"},
        {"closing tags in strings", "", "var s = '</script><!--<script>' + \"</SCRIPT \";"},
        {"in a regular expression", "", "var r = /<!--<script>/; if (!r.test('<!--<script>')) throw 1;"},
        {"a style text with the same", "/* <!--<style> </style> */ .probe { color: rgb(1, 2, 3); }", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CodeFiles files;
        files.html = QStringLiteral("<p class=\"probe\">x</p>");
        files.css = c.css;
        // The marker follows the learner's code in the same script, so it is set only if
        // everything before it parsed and ran. In the regular expression case a failed match
        // throws first and leaves it unset.
        files.js = c.js + QStringLiteral(" document.body.dataset.ran = 'yes';");
        QWebEnginePage page;
        bool loaded = false;
        QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
        page.setHtml(buildPreviewDocument(files), QUrl(QStringLiteral("about:blank")));
        ASSERT_TRUE(waitFor([&] { return loaded; }, 30000));
        EXPECT_EQ(evaluate(page, "document.body.dataset.ran || 'no'").toString(), "yes") << "the script did not run";
        EXPECT_EQ(evaluate(page, "document.scripts.length").toInt(), 1);
        // Markup that escaped from the script would leave other elements after it in the body.
        EXPECT_EQ(evaluate(page, "document.body.lastElementChild.tagName").toString(), "SCRIPT");
        EXPECT_EQ(evaluate(page, "document.querySelectorAll('style').length").toInt(), 1);
        EXPECT_EQ(evaluate(page, "document.body.innerText.trim()").toString(), "x") << "pane text leaked into the page";
        // In this case the rule stands after a closing style tag inside a comment, so the colour
        // applies only if the style element outlived that tag.
        if (!c.css.isEmpty())
            EXPECT_EQ(evaluate(page, "getComputedStyle(document.querySelector('.probe')).color").toString(),
                      "rgb(1, 2, 3)");
    }
}

} // namespace
} // namespace zorvi
