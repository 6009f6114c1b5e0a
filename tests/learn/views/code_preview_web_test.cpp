// The live preview with the real engine and the real document builder.

#include "app/learn/views/CodePreview.h"
#include "app/learn/views/ConsoleStrip.h"
#include "app/platform/VirtualTime.h"
#include "app/ui/views/Ui.h"
#include "plugins/web_view/WebViewPlugin.h"
#include "tests/support/PreviewTestKit.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWebEngineView>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::testkit;

// The comma expression runs the registration while static objects are set up, before main()
// creates the application. The engine accepts custom schemes only that early.
static const bool schemesRegistered = (registerWebViewSchemes(), true);

namespace {

// Logs every refusal of the page's policy, before the learner's markup runs.
const QString kReportRefusals =
    "<script>document.addEventListener('securitypolicyviolation', "
    "e => console.log('refused ' + e.effectiveDirective + ' ' + e.blockedURI));</script>\n";

// The preview is declared last and therefore destroyed first, while the theme and the files it was
// built with still exist.
struct Shown {
    ThemeSource themes{false};
    CodeFiles files;
    std::unique_ptr<CodePreview> preview;

    explicit Shown(CodeFiles f, std::shared_ptr<TimerFactory> timers = {}) : files(std::move(f)) {
        // Uses the member and not the parameter, which has been moved from by now.
        preview = std::make_unique<CodePreview>(themes, files, makeWebViewFactory(), std::move(timers));
        preview->resize(500, 400);
    }
    bool showAndSettle() {
        // The spy has to exist before show(). The wait then looks for a signal that arrives from
        // the event loop after show() has returned.
        QSignalSpy settled(preview.get(), &CodePreview::settled);
        preview->show();
        return settled.wait(20000);
    }
    bool logged(const QString &part, int ms = 10000) {
        // Console messages arrive through the event loop, so the list is searched again and again
        // while events are processed, until an entry contains the text or the time is up.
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
    // The spinner is expected both before and right after show(), because loading goes on in the
    // event loop, which has not run yet at that point.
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
    // The reporting script comes ahead of the learner's markup, so that its listener is in place
    // when the first image is refused. Image, stylesheet, fetch and form all aim at the local
    // server. The one embedded image is allowed, and shows it by logging its width.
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
    // Each refusal is matched by its directive, and all but the form's also by the server's
    // address. The refused fetch additionally has to reach the page as an ordinary rejected
    // promise.
    for (const QString &expected : QStringList{"refused img-src " + remote, "refused style-src-elem " + remote,
                                    "refused connect-src " + remote, QStringLiteral("refused form-action"),
                                    QStringLiteral("fetch failed"), QStringLiteral("data width 1")})
        EXPECT_TRUE(shown.logged(expected)) << expected.toStdString();
    // Gives a stray request time to arrive before the connections are counted.
    QTest::qWait(300);
    EXPECT_EQ(server.connections(), 0);
}

TEST(CodePreview, consoleStripListsMessagesAndErrorsWithTheirJsLines) {
    // Both other panes have several lines, so a line number of the whole document would differ
    // from the expected 2, 3 and 4 of the JavaScript pane.
    Shown shown({"<p>text</p>\n<p>more</p>", "p {\n color: red;\n}", "let a = 1;\nconsole.log('a je', a);\n"
                                                                     "console.warn('pozor');\nnotDefined();",
                 0});
    ConsoleStrip strip(shown.themes);
    strip.follow(shown.preview.get());
    EXPECT_FALSE(strip.isVisibleTo(&strip)) << "an empty console stays collapsed";
    ASSERT_TRUE(shown.showAndSettle());
    // The error comes from the last line of the script, so once it is logged the two earlier
    // messages are there as well.
    ASSERT_TRUE(shown.logged("notDefined"));
    const QString text = strip.text();
    EXPECT_TRUE(text.contains(QStringLiteral("a je 1 (JS, řádek 2)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("pozor (JS, řádek 3)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Uncaught ReferenceError: notDefined is not defined (JS, řádek 4)")))
        << text.toStdString();
    EXPECT_TRUE(strip.isVisibleTo(&strip));

    // The next preview starts with an empty strip.
    Shown next({"<p>x</p>", "", "", 0});
    // Following another preview drops the messages of the former one and collapses the strip
    // again, although the former preview still exists.
    strip.follow(next.preview.get());
    EXPECT_TRUE(strip.text().isEmpty());
    EXPECT_FALSE(strip.isVisibleTo(&strip));
}

TEST(CodePreview, anotherFilesRecordReloadsTheSameWebView) {
    // The page logs its own text while it loads, so the console tells which document the engine
    // has really run.
    Shown shown({"<p>první</p><script>console.log('text ' + document.body.innerText)</script>", "", "", 0});
    ASSERT_TRUE(shown.showAndSettle());
    ASSERT_TRUE(shown.logged("text první"));
    WebViewController *controller = shown.preview->controller();
    CodeFiles other{"<p>druhý</p><script>console.log('text ' + document.body.innerText)</script>", "", "", 0};
    shown.preview->setFiles(other);
    EXPECT_TRUE(shown.logged("text druhý"));
    // The same controller means that new files are loaded into the running view, without starting
    // the engine again.
    EXPECT_EQ(shown.preview->controller(), controller);
    EXPECT_EQ(shown.preview->display(), CodePreview::Display::Page);
}

TEST(CodePreview, aPageThatNeverFinishesLoadingKeepsTheSpinnerAndSaysWhyAfterFiveSeconds) {
    // This clock moves only when the test advances it, so the real seconds spent waiting below do
    // not bring the notice forward.
    auto time = std::make_shared<VirtualTime>();
    Shown shown({"<p>x</p>", "", "while (true) {}", 0}, time);
    QSignalSpy settled(shown.preview.get(), &CodePreview::settled);
    shown.preview->show();
    // The engine starts and runs the endless script; the load never ends.
    EXPECT_FALSE(settled.wait(4000));
    EXPECT_EQ(shown.preview->display(), CodePreview::Display::Spinner);
    // Checks the limit from both sides: one millisecond short of it there is no notice, and the
    // next one brings it, while the spinner stays.
    time->advance(CodePreview::stillLoadingAfterMs - 1);
    EXPECT_FALSE(shown.preview->stillLoadingShown());
    time->advance(1);
    EXPECT_TRUE(shown.preview->stillLoadingShown());
    EXPECT_EQ(shown.preview->display(), CodePreview::Display::Spinner);
    bool found = false;
    // Looks for the sentence among the visible labels, because a hidden label that already holds
    // the text would not help the learner.
    for (QLabel *label : shown.preview->findChildren<QLabel *>())
        found |= label->isVisible() &&
                 label->text() == QString::fromUtf8("Stránka se stále načítá. Možná v ní běží nekonečný cyklus — oprav kód "
                                                    "a stiskni Obnovit.");
    EXPECT_TRUE(found);
}

namespace {

// A dialog waits in the engine's call, further up the stack than any wait of
// the test: the test answers it from the event loop, as the learner would.
void onEachDialog(CodePreview *preview, std::function<void(PageDialog *)> act) {
    // The dialog is not answered inside the signal but 20 ms later, when the preview has finished
    // showing it. The dialog is also the timer's context, so if it is gone by then the answer is
    // dropped with it.
    QObject::connect(preview, &CodePreview::dialogShown, preview, [preview, act] {
        QPointer<PageDialog> dialog = preview->dialog();
        QTimer::singleShot(20, dialog, [dialog, act] { act(dialog); });
    });
}

bool consoleHas(const CodePreview &preview, const QString &part) {
    return std::any_of(preview.console().begin(), preview.console().end(),
                       [&](const PreviewConsoleEntry &e) { return e.text.contains(part); });
}

void press(QWidget *button) {
    // The assertion leaves only this helper, not the test that called it, which goes on after the
    // recorded failure.
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

} // namespace

TEST(CodePreview, thePagesDialogsShowOverItAndThePageGetsTheAnswer) {
    // The four ways to close a dialog: two by mouse and two by keyboard.
    enum class Close { Ok, Enter, Cancel, Escape };
    struct Case {
        const char *name;
        QString js;
        QString message;
        Close close;
        QString typed; // replaces a prompt's offered text when not empty
        QString logged;
    };
    // Escape on an alert simply closes it and the script goes on. A cancelled confirm gives false
    // and a cancelled prompt gives null, while OK on an untouched prompt returns the offered text.
    const std::vector<Case> cases = {
        {"alert", "alert('Ahoj!'); console.log('po alertu');", "Ahoj!", Close::Ok, "", "po alertu"},
        {"alert by Escape", "alert('Ahoj!'); console.log('po alertu');", "Ahoj!", Close::Escape, "", "po alertu"},
        {"confirm yes", "console.log('odpověď ' + confirm('Opravdu?'));", "Opravdu?", Close::Ok, "", "odpověď true"},
        {"confirm no", "console.log('odpověď ' + confirm('Opravdu?'));", "Opravdu?", Close::Cancel, "", "odpověď false"},
        {"prompt typed", "console.log('jméno ' + prompt('Jak se jmenuješ?', 'Eva'));", "Jak se jmenuješ?", Close::Enter,
         "Petr", "jméno Petr"},
        {"prompt as offered", "console.log('jméno ' + prompt('Jak se jmenuješ?', 'Eva'));", "Jak se jmenuješ?",
         Close::Ok, "", "jméno Eva"},
        {"prompt cancelled", "console.log('jméno ' + prompt('Jak se jmenuješ?', 'Eva'));", "Jak se jmenuješ?",
         Close::Cancel, "", "jméno null"},
        {"markup stays text", "alert('<b>tučně</b>'); console.log('po alertu');", "<b>tučně</b>", Close::Ok, "",
         "po alertu"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh preview, so its dialog is always the first one of its page.
        Shown shown({"<p>x</p>", "", c.js, 0});
        int dialogs = 0;
        onEachDialog(shown.preview.get(), [&](PageDialog *dialog) {
            ++dialogs;
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->message(), c.message);
            EXPECT_TRUE(dialog->isVisible());
            // The script stands still inside its dialog call, so the message logged after it
            // cannot be there yet.
            EXPECT_FALSE(consoleHas(*shown.preview, c.logged)) << "the page waits for the answer";
            EXPECT_EQ(dialog->silence(), nullptr) << "the first dialog offers no silence";
            // Compares two truths: the Cancel button is missing exactly when the script calls
            // alert. The field below is tied to prompt in the same way.
            EXPECT_EQ(dialog->cancelButton() == nullptr, c.js.startsWith("alert"));
            EXPECT_EQ(dialog->okButton()->text(), QStringLiteral("OK"));
            if (dialog->cancelButton())
                EXPECT_EQ(dialog->cancelButton()->text(), QStringLiteral("Zrušit"));
            EXPECT_EQ(dialog->field() != nullptr, c.js.contains("prompt"));
            if (dialog->field()) {
                EXPECT_EQ(dialog->field()->text(), QStringLiteral("Eva"));
                if (!c.typed.isEmpty())
                    QTest::keyClicks(dialog->field(), c.typed); // the offered text is selected
            }
            // Keys go to the widget where the learner would be typing: the field of a prompt, or
            // the OK button when there is no field.
            QWidget *focused = dialog->field() ? static_cast<QWidget *>(dialog->field()) : dialog->okButton();
            switch (c.close) {
            case Close::Ok: press(dialog->okButton()); break;
            case Close::Cancel: press(dialog->cancelButton()); break;
            case Close::Enter: QTest::keyClick(focused, Qt::Key_Return); break;
            case Close::Escape: QTest::keyClick(focused, Qt::Key_Escape); break;
            }
        });
        shown.preview->show();
        EXPECT_TRUE(shown.logged(c.logged, 20000));
        EXPECT_EQ(dialogs, 1);
        EXPECT_EQ(shown.preview->dialog(), nullptr);
        // A dialog that is not shown is logged as its kind, a colon and the message, so this looks
        // for the message with the colon in front.
        EXPECT_FALSE(consoleHas(*shown.preview, QStringLiteral(": ") + c.message)) << "a shown dialog is not logged";
    }
}

TEST(CodePreview, fromTheSecondDialogOnTheLearnerMaySendTheRestToTheConsole) {
    // Five dialogs in a row. The first comes without the checkbox, the second is where it gets
    // ticked, and the remaining three are never shown. They are answered as if cancelled, so
    // confirm gives false and prompt gives null, which makes the final line "konec false null".
    Shown shown({"<p>x</p>", "",
                 "alert('první'); alert('druhý'); alert('třetí');"
                 "console.log('konec ' + confirm('Opravdu?') + ' ' + prompt('Jméno?'));",
                 0});
    QStringList seen;
    onEachDialog(shown.preview.get(), [&](PageDialog *dialog) {
        ASSERT_NE(dialog, nullptr);
        seen << dialog->message();
        if (seen.size() == 1) {
            EXPECT_EQ(dialog->silence(), nullptr);
        } else {
            ASSERT_NE(dialog->silence(), nullptr);
            EXPECT_EQ(dialog->silence()->text(), QStringLiteral("Nezobrazovat další dialogy z této stránky"));
            // Ticked before OK is pressed, since the choice counts from the moment the dialog
            // closes.
            dialog->silence()->setChecked(true);
        }
        press(dialog->okButton());
    });
    shown.preview->show();
    ASSERT_TRUE(shown.logged(QStringLiteral("konec false null"), 20000));
    // Only two dialogs were seen. The other three must turn up in the console instead, each with
    // its kind, so the learner loses no message.
    EXPECT_EQ(seen, QStringList({QStringLiteral("první"), QStringLiteral("druhý")}));
    EXPECT_TRUE(consoleHas(*shown.preview, QStringLiteral("alert: třetí")));
    EXPECT_TRUE(consoleHas(*shown.preview, QStringLiteral("confirm: Opravdu?")));
    EXPECT_TRUE(consoleHas(*shown.preview, QStringLiteral("prompt: Jméno?")));
    EXPECT_EQ(shown.preview->dialog(), nullptr);
}

TEST(CodePreview, aPreviewRemovedWhileItsPageWaitsInADialogGoesAndTheWindowRunsOn) {
    // Counts the engine's views in the whole application, to find one that outlives its preview.
    const auto views = [] {
        int n = 0;
        for (QWidget *w : QApplication::allWidgets())
            n += qobject_cast<QWebEngineView *>(w) != nullptr;
        return n;
    };
    // Taken as a baseline, since a view from an earlier test may still be around.
    const int before = views();
    // Held by a pointer so that the dialog handler can destroy the preview while the script is
    // still inside its alert. The endless loop ensures that another dialog follows the first
    // answer.
    auto looping = std::make_unique<Shown>(CodeFiles{"<p>x</p>", "", "while (true) alert('znovu');", 0});
    int dialogs = 0;
    onEachDialog(looping->preview.get(), [&](PageDialog *dialog) {
        ASSERT_NE(dialog, nullptr);
        if (++dialogs == 1)
            press(dialog->okButton()); // the loop asks again
        else
            looping.reset(); // what leaving the editor or refreshing the preview does
    });
    looping->preview->show();
    // The pointer becomes empty only in the handler of the second dialog, so this wait ends once
    // the removal has happened.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !looping; }, 20000));
    // A third dialog would mean that the page went on running after its preview was removed.
    EXPECT_EQ(dialogs, 2);
    bool ticked = false;
    // A fresh timer shows that the event loop still turns after the removal and is not stuck in
    // the dialog's wait.
    QTimer::singleShot(30, [&] { ticked = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticked; }, 2000));
    // The view may be deleted some time after its preview, so the count is polled until it is back
    // at the baseline.
    EXPECT_TRUE(QTest::qWaitFor([&] { return views() == before; }, 10000)) << "the waiting page's view was left behind";

    // A later preview has to load and log as usual, which it could not do if the engine were still
    // held by the abandoned dialog.
    Shown next({"<p>x</p>", "", "console.log('další náhled')", 0});
    ASSERT_TRUE(next.showAndSettle());
    EXPECT_TRUE(next.logged(QStringLiteral("další náhled")));
}
