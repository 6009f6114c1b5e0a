// The live preview with the real engine and the real document builder.

#include "app/learn/views/CodePreview.h"
#include "app/learn/views/ConsoleStrip.h"
#include "app/platform/VirtualTime.h"
#include "app/ui/views/Ui.h"
#include "plugins/web_view/WebViewPlugin.h"
#include "tests/support/PreviewTestKit.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::testkit;

static const bool schemesRegistered = (registerWebViewSchemes(), true);

namespace {

// Logs every refusal of the page's policy, before the learner's markup runs.
const QString kReportRefusals =
    "<script>document.addEventListener('securitypolicyviolation', "
    "e => console.log('refused ' + e.effectiveDirective + ' ' + e.blockedURI));</script>\n";

struct Shown {
    ThemeSource themes{false};
    CodeFiles files;
    std::unique_ptr<CodePreview> preview;

    explicit Shown(CodeFiles f, std::shared_ptr<TimerFactory> timers = {}) : files(std::move(f)) {
        preview = std::make_unique<CodePreview>(themes, files, makeWebViewFactory(), std::move(timers));
        preview->resize(500, 400);
    }
    bool showAndSettle() {
        QSignalSpy settled(preview.get(), &CodePreview::settled);
        preview->show();
        return settled.wait(20000);
    }
    bool logged(const QString &part, int ms = 10000) {
        return QTest::qWaitFor(
            [&] {
                for (const auto &e : preview->console())
                    if (e.text.contains(part))
                        return true;
                return false;
            },
            ms);
    }
};

} // namespace

TEST(CodePreview, showsTheSpinnerFromTheFirstDrawUntilTheDocumentHasLoaded) {
    Shown shown({"<h1>Ahoj</h1>", "h1{color:red}", "", 0});
    EXPECT_EQ(shown.preview->display(), CodePreview::Display::Spinner);
    QSignalSpy settled(shown.preview.get(), &CodePreview::settled);
    shown.preview->show();
    EXPECT_EQ(shown.preview->display(), CodePreview::Display::Spinner);
    ASSERT_TRUE(settled.wait(20000));
    EXPECT_EQ(shown.preview->display(), CodePreview::Display::Page);
    EXPECT_TRUE(shown.preview->errorText().isEmpty());
    EXPECT_TRUE(shown.preview->controller()->surface()->isVisible());
}

TEST(CodePreview, policyRefusesEverythingFromOutsideAndShowsDataImages) {
    LoopbackServer server;
    const QString remote = server.base();
    Shown shown({kReportRefusals +
                     QStringLiteral("<img src='%1/a.png'>\n<link rel=stylesheet href='%1/s.css'>\n"
                                    "<form id=f method=post action='%1/send'><input name=a value=1></form>\n"
                                    "<img id=dot onload=\"console.log('data width ' + this.naturalWidth)\" "
                                    "src='data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk"
                                    "+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg=='>")
                         .arg(remote),
                 "",
                 QStringLiteral("fetch('%1/f').catch(() => console.log('fetch failed'));\n"
                                "document.getElementById('f').submit();")
                     .arg(remote),
                 0});
    ASSERT_TRUE(shown.showAndSettle());
    for (const QString &expected : QStringList{"refused img-src " + remote, "refused style-src-elem " + remote,
                                    "refused connect-src " + remote, QStringLiteral("refused form-action"),
                                    QStringLiteral("fetch failed"), QStringLiteral("data width 1")})
        EXPECT_TRUE(shown.logged(expected)) << expected.toStdString();
    QTest::qWait(300);
    EXPECT_EQ(server.connections(), 0);
}

TEST(CodePreview, consoleStripListsMessagesAndErrorsWithTheirJsLines) {
    Shown shown({"<p>text</p>\n<p>more</p>", "p {\n color: red;\n}", "let a = 1;\nconsole.log('a je', a);\n"
                                                                     "console.warn('pozor');\nnotDefined();",
                 0});
    ConsoleStrip strip(shown.themes);
    strip.follow(shown.preview.get());
    EXPECT_FALSE(strip.isVisibleTo(&strip)) << "an empty console stays collapsed";
    ASSERT_TRUE(shown.showAndSettle());
    ASSERT_TRUE(shown.logged("notDefined"));
    const QString text = strip.text();
    EXPECT_TRUE(text.contains(QStringLiteral("a je 1 (JS, řádek 2)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("pozor (JS, řádek 3)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Uncaught ReferenceError: notDefined is not defined (JS, řádek 4)")))
        << text.toStdString();
    EXPECT_TRUE(strip.isVisibleTo(&strip));

    // The next preview starts with an empty strip.
    Shown next({"<p>x</p>", "", "", 0});
    strip.follow(next.preview.get());
    EXPECT_TRUE(strip.text().isEmpty());
    EXPECT_FALSE(strip.isVisibleTo(&strip));
}

TEST(CodePreview, anotherFilesRecordReloadsTheSameWebView) {
    Shown shown({"<p>první</p><script>console.log('text ' + document.body.innerText)</script>", "", "", 0});
    ASSERT_TRUE(shown.showAndSettle());
    ASSERT_TRUE(shown.logged("text první"));
    WebViewController *controller = shown.preview->controller();
    CodeFiles other{"<p>druhý</p><script>console.log('text ' + document.body.innerText)</script>", "", "", 0};
    shown.preview->setFiles(other);
    EXPECT_TRUE(shown.logged("text druhý"));
    EXPECT_EQ(shown.preview->controller(), controller);
    EXPECT_EQ(shown.preview->display(), CodePreview::Display::Page);
}

TEST(CodePreview, aPageThatNeverFinishesLoadingKeepsTheSpinnerAndSaysWhyAfterFiveSeconds) {
    auto time = std::make_shared<VirtualTime>();
    Shown shown({"<p>x</p>", "", "while (true) {}", 0}, time);
    QSignalSpy settled(shown.preview.get(), &CodePreview::settled);
    shown.preview->show();
    // The engine starts and runs the endless script; the load never ends.
    EXPECT_FALSE(settled.wait(4000));
    EXPECT_EQ(shown.preview->display(), CodePreview::Display::Spinner);
    time->advance(CodePreview::stillLoadingAfterMs - 1);
    EXPECT_FALSE(shown.preview->stillLoadingShown());
    time->advance(1);
    EXPECT_TRUE(shown.preview->stillLoadingShown());
    EXPECT_EQ(shown.preview->display(), CodePreview::Display::Spinner);
    bool found = false;
    for (QLabel *label : shown.preview->findChildren<QLabel *>())
        found |= label->isVisible() &&
                 label->text() == QString::fromUtf8("Stránka se stále načítá. Možná v ní běží nekonečný cyklus — oprav kód "
                                                    "a stiskni Obnovit.");
    EXPECT_TRUE(found);
}
