// The AI tutor page on a real AppState, over real HTTPS on loopback, driven
// by real keys and clicks on a real event loop.

#include "app/online/views/AiTutorScreen.h"
#include "app/ui/views/Widgets.h"
#include "tests/online/views/OnlineWorld.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

namespace zorvi {
using namespace zorvi::test;

namespace {

// Its title, mode, brief and hint come back in the expected requests, chip and tips below, so a
// change here has to be made there too. The tags in the texts help to show that nothing is read as
// markup.
Lesson sampleLesson() {
    Lesson lesson;
    lesson.id = QStringLiteral("h1");
    lesson.title = QStringLiteral("Nadpisy");
    lesson.brief = QStringLiteral("Nadpis <h1> je největší.");
    lesson.hint = QStringLiteral("Použij <h1>.");
    lesson.mode = QStringLiteral("HTML");
    return lesson;
}

// The page puts the client's own failure text between these two parts.
const QString failurePrefix = QStringLiteral("Nepodařilo se získat odpověď: ");
const QString failureAdvice = QStringLiteral("\n\nZkus kratší otázku nebo místní nápovědu.");

struct TutorWorld : OnlineWorld {
    using OnlineWorld::OnlineWorld;
    // The page gets a pointer to the test's own files, so a test can change the code after
    // opening. With null there is no box for attaching code.
    AiTutorScreen *openTutor(std::optional<Lesson> lesson = std::nullopt, CodeFiles *files = nullptr) {
        AiTutorScreen *page = open(new AiTutorScreen(*ui, std::move(lesson), files));
        page->input()->setFocus();
        settle();
        return page;
    }
    void type(AiTutorScreen *page, const QString &text) {
        page->input()->setFocus();
        // Letters go as text with an unknown key, since a letter such as "ř" has no simple key
        // code. The loop takes one QChar at a time, so a character outside the basic plane, such
        // as an emoji, would arrive in two halves.
        for (QChar ch : text) {
            if (ch == QLatin1Char(' '))
                QTest::keyClick(page->input(), Qt::Key_Space);
            else
                QTest::sendKeyEvent(QTest::Click, page->input(), Qt::Key_unknown, QString(ch), Qt::NoModifier);
        }
        settle();
    }
    void enter(AiTutorScreen *page, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(page->input(), Qt::Key_Return, modifiers);
        settle();
    }
    // The mark "> " stands before the learner's messages, so comparing the lists checks the sender
    // along with the text.
    static QStringList texts(const AiTutorScreen *page) {
        QStringList all;
        for (const TutorMessage &m : page->messages())
            all << (m.fromUser ? "> " : "") + m.text;
        return all;
    }
};

} // namespace

TEST(AiTutorScreen, opensWithTheGreetingAndFromTheShellWithoutLessonChipOrCodeBox) {
    TutorWorld w(false);
    AiTutorScreen *page = w.openTutor();
    EXPECT_EQ(TutorWorld::texts(page), QStringList({AiTutorScreen::greeting()}));
    EXPECT_EQ(page->strip()->text(), "Pro online dotazy se přihlas. Nápovědu k lekci můžeš používat i offline.");
    EXPECT_EQ(page->lessonChip(), nullptr);
    EXPECT_EQ(page->attachBox(), nullptr);
    EXPECT_FALSE(page->busyBar()->isVisible());
    EXPECT_EQ(page->input()->placeholderText(), "Zeptej se na chybu nebo lekci…");
    EXPECT_EQ(page->sendButton()->toolTip(), "Odeslat dotaz");
    QStringList chips;
    for (QAbstractButton *chip : page->chips())
        chips << chip->text();
    EXPECT_EQ(chips, QStringList({"Vysvětli mi to", "Poradit s chybou", "Tip offline"}));

    // The tip is made on the device, so it works here without a session and without a scripted
    // reply.
    click(page->chip("Tip offline"));
    w.settle();
    EXPECT_EQ(page->messages().back().text,
              "Tip: Začni malým úkolem. HTML určuje strukturu, CSS vzhled a JavaScript chování. Otevři některou lekci "
              "a zkus kód změnit.");
    click(page->backButton());
    w.settle();
    // The root widget does not count, so a depth of 0 means that the tutor page was closed.
    EXPECT_EQ(w.pages->depth(), 0);
}

TEST(AiTutorScreen, withoutASessionAQuestionStaysInTheInputAndOnlyTheLoginTextIsAdded) {
    TutorWorld w(false);
    AiTutorScreen *page = w.openTutor(sampleLesson());
    // A chip asks its full question and not its short label. Without a session that question is
    // left in the input, where it can be sent after the login.
    click(page->chip("Vysvětli mi to"));
    w.settle();
    EXPECT_EQ(page->input()->text(), "Vysvětli mi toto téma jednoduše na krátkém příkladu.");
    EXPECT_EQ(TutorWorld::texts(page),
              QStringList({AiTutorScreen::greeting(),
                           "Pro otázky na AI se nejprve přihlas v záložce Účet. Nápověda k lekci funguje i offline."}));
    EXPECT_FALSE(page->busy());
    // Gives a request sent by mistake the time to arrive, as the list would be empty right after
    // the click in any case.
    spinUntil([] { return false; }, 50);
    EXPECT_TRUE(w.server.requests().isEmpty());
}

TEST(AiTutorScreen, aQuestionOfSpacesSendsNothingAndChangesNothing) {
    TutorWorld w;
    AiTutorScreen *page = w.openTutor();
    // Both ways of sending are tried, Enter and the button.
    w.type(page, "    ");
    w.enter(page);
    click(page->sendButton());
    w.settle();
    // The one message is the greeting.
    EXPECT_EQ(page->messages().size(), 1u);
    EXPECT_FALSE(page->busy());
    // The blanks are trimmed for the check alone, and the input keeps them as they were typed.
    EXPECT_EQ(page->input()->text(), "    ");
    spinUntil([] { return false; }, 50);
    EXPECT_TRUE(w.server.requests().isEmpty());
}

TEST(AiTutorScreen, enterSendsTheLessonWithoutCodeWhileBusyNothingElseGoesAndTheTipStillWorks) {
    TutorWorld w;
    // There is code to send, but the box starts unchecked, so the request below must carry an
    // empty code member.
    CodeFiles files{QStringLiteral("<h1>Ahoj</h1>"), QString(), QString()};
    AiTutorScreen *page = w.openTutor(sampleLesson(), &files);
    EXPECT_EQ(page->strip()->text(),
              "Ptej se na zadání, chyby nebo vysvětlení. AI může udělat chybu, svůj kód vždy vyzkoušej.");
    ASSERT_NE(page->attachBox(), nullptr);
    EXPECT_FALSE(page->attachBox()->isChecked());
    EXPECT_EQ(page->attachBox()->text(), "Přiložit aktuální kód k dotazu");
    EXPECT_EQ(page->attachBox()->subtitle(), "Kód se odešle AI pouze po zapnutí této volby.");
    ASSERT_NE(page->lessonChip(), nullptr);
    EXPECT_TRUE(page->lessonChip()->isVisible());
    EXPECT_EQ(page->lessonChip()->toolTip(), "Aktuální lekce: Nadpisy");

    // Holding the answer keeps the page busy for as long as the checks below need it.
    w.server.script(ScriptedReply::held(200, R"({"answer":"Nadpis <h1> je <b>tučný</b>."})"));
    // The two leading blanks and the line break from Shift+Enter are cut off on sending: "  Co je
    // h1?" with its break goes out as "Co je h1?".
    w.type(page, "  Co je h1?");
    w.enter(page, Qt::ShiftModifier);
    EXPECT_EQ(page->input()->text(), "  Co je h1?\n") << "Shift+Enter breaks the line";
    w.enter(page);
    ASSERT_TRUE(w.server.waitForRequests(1));
    EXPECT_EQ(w.server.requests()[0].json(),
              Json::parse(R"({"message":"Co je h1?","lesson":"Nadpisy","language":"HTML","code":""})"));
    w.settle();
    EXPECT_TRUE(page->busy());
    EXPECT_TRUE(page->busyBar()->isVisible());
    // The input is emptied when the question goes, not when the answer arrives, so the next
    // question can be typed meanwhile.
    EXPECT_TRUE(page->input()->text().isEmpty());
    EXPECT_FALSE(page->sendButton()->isEnabled());
    EXPECT_FALSE(page->chip("Vysvětli mi to")->isEnabled());
    EXPECT_FALSE(page->chip("Poradit s chybou")->isEnabled());
    // The tip needs no server and therefore stays available.
    EXPECT_TRUE(page->chip("Tip offline")->isEnabled());

    w.type(page, "Další");
    w.enter(page);
    EXPECT_EQ(page->input()->text(), "Další") << "Enter does nothing while busy";
    click(page->chip("Tip offline"));
    w.settle();
    EXPECT_EQ(page->messages().back().text, "Téma: Nadpisy\n\nNadpis <h1> je největší.\n\nNápověda: Použij <h1>.\n\n"
                                            "Nejdřív zkus jednu malou změnu v editoru a pak použij Zkontrolovat.");

    w.server.release();
    ASSERT_TRUE(spinUntil([page] { return !page->busy(); }));
    w.settle();
    // The count is still one, so the text entered while busy was neither sent nor queued for
    // later.
    EXPECT_EQ(w.server.requests().size(), 1);
    // The greeting is skipped by mid(1). The tip was checked above, so here it is compared with
    // itself and only its place matters: it was added during the wait and stands between the
    // question and its answer.
    EXPECT_EQ(TutorWorld::texts(page).mid(1),
              QStringList({"> Co je h1?", page->messages()[2].text, "Nadpis <h1> je <b>tučný</b>."}));
    EXPECT_FALSE(page->busyBar()->isVisible());
    EXPECT_TRUE(page->sendButton()->isEnabled());

    // Bubbles show plain, selectable text: the learner's at the right, the tutor's at the left.
    const QList<tutor::Bubble *> bubbles = page->bubbles();
    ASSERT_EQ(bubbles.size(), 4);
    EXPECT_EQ(bubbles[3]->label()->text(), "Nadpis <h1> je <b>tučný</b>.");
    EXPECT_EQ(bubbles[3]->label()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(bubbles[3]->label()->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(bubbles[1]->fromUser());
    EXPECT_GT(bubbles[1]->bubbleRect().left(), 0);
    // QRect::right() is the last pixel inside the rectangle, so a bubble that touches the right
    // edge ends at width() - 1.
    EXPECT_EQ(bubbles[1]->bubbleRect().right(), bubbles[1]->width() - 1);
    EXPECT_EQ(bubbles[3]->bubbleRect().left(), 0);
    EXPECT_LE(bubbles[3]->bubbleRect().width(), tutor::Bubble::maxWidth);
}

TEST(AiTutorScreen, attachingTheCodeSendsItsThreeHeadingsEvenWhenTheTextsAreEmpty) {
    TutorWorld w;
    // Attached but empty files still send their headings, which tells them apart from code that
    // was not attached and goes as an empty text.
    CodeFiles files;
    AiTutorScreen *page = w.openTutor(std::nullopt, &files);
    w.server.setFallback([](const RecordedRequest &) { return ScriptedReply::json(200, R"({"answer":"Ano."})"); });
    click(page->attachBox());
    w.settle();
    EXPECT_TRUE(page->attachCode());
    w.type(page, "Je to dobře?");
    w.enter(page);
    // Both parts are needed: the request is counted while its answer is still on the way, and a
    // page that is not busy may not have sent anything yet.
    ASSERT_TRUE(spinUntil([&] { return w.server.requests().size() == 1 && !page->busy(); }));
    EXPECT_EQ(w.server.requests()[0].json(),
              Json::parse(R"({"message":"Je to dobře?","lesson":"","language":"","code":"HTML:\n\nCSS:\n\nJS:\n"})"));

    // The code as it is when the question goes.
    files.css = QStringLiteral("h1 { color: red; }");
    // Each click turns the box over. It was on for the first question, is off for the second,
    // which sends no code, and is on again for the third.
    click(page->attachBox());
    click(page->chip("Poradit s chybou"));
    ASSERT_TRUE(spinUntil([&] { return w.server.requests().size() == 2 && !page->busy(); }));
    EXPECT_EQ(w.server.requests()[1].json()["code"], "");
    click(page->attachBox());
    w.type(page, "A teď?");
    w.enter(page);
    ASSERT_TRUE(spinUntil([&] { return w.server.requests().size() == 3 && !page->busy(); }));
    EXPECT_EQ(w.server.requests()[2].json()["code"], "HTML:\n\nCSS:\nh1 { color: red; }\nJS:\n");
}

TEST(AiTutorScreen, failuresEndAsATutorMessageAndA401EndsTheSession) {
    TutorWorld w;
    AiTutorScreen *page = w.openTutor();
    struct Case {
        ScriptedReply reply;
        QString inside;
    };
    // The 401 has to stay last, because it ends the session and a question after it would not be
    // sent.
    const Case cases[] = {
        {ScriptedReply::json(500, "<html><body>Internal</body></html>"), "Server vrátil neplatnou odpověď (HTTP 500)."},
        {ScriptedReply::json(200, R"({"answer":"   "})"), "AI nevrátila odpověď."},
        {ScriptedReply::json(401, R"({"answer":"x"})"),
         "Přihlášení vypršelo. Otevři Účet a znovu se přihlas. AI potom bude pokračovat."},
    };
    for (const Case &c : cases) {
        w.server.script(c.reply);
        w.type(page, "Proč?");
        w.enter(page);
        // After Enter the learner's question is the last message, so waiting for a tutor's message
        // at the end makes sure that the failure has been added.
        ASSERT_TRUE(spinUntil([&] { return !page->busy() && page->messages().back().fromUser == false; }));
        EXPECT_EQ(page->messages().back().text, failurePrefix + c.inside + failureAdvice);
    }
    EXPECT_FALSE(w.state->token());
    w.settle();
    // The end of the session notifies the state's listeners, which refresh the open pages, and so
    // the strip changes to its text for a logged-out user without being reopened.
    EXPECT_EQ(page->strip()->text(), "Pro online dotazy se přihlas. Nápovědu k lekci můžeš používat i offline.");
    EXPECT_TRUE(page->sendButton()->isEnabled());
}

TEST(AiTutorScreen, theInputTakesAtMost800Characters) {
    TutorWorld w;
    AiTutorScreen *page = w.openTutor();
    // Too long a text is cut and not refused: of 849 characters the first 800 stay. Inserting the
    // text directly also shows that the limit does not depend on key presses.
    page->input()->insertPlainText(QString(849, QLatin1Char('a')));
    w.settle();
    EXPECT_EQ(page->input()->text().size(), 800);
    w.type(page, "b");
    EXPECT_EQ(page->input()->text().size(), 800);
    // With the input full, the typed letter is dropped and does not push out an earlier one.
    EXPECT_FALSE(page->input()->text().contains('b'));
}

TEST(AiTutorScreen, aLongAnswerScrollsTheConversationToItsEnd) {
    // The window is small and the answer has 60 lines, so the conversation cannot fit without
    // scrolling.
    TutorWorld w(true, {700, 500});
    AiTutorScreen *page = w.openTutor();
    QString longAnswer;
    for (int i = 0; i < 60; ++i)
        longAnswer += QStringLiteral("Řádek %1 vysvětlení.\n").arg(i);
    w.server.script(ScriptedReply::json(200, QByteArray::fromStdString(Json{{"answer", longAnswer.toStdString()}}.dump())));
    w.type(page, "Vysvětli");
    w.enter(page);
    QScrollBar *bar = page->conversation()->verticalScrollBar();
    // The maximum must be above 0, otherwise a conversation with nothing to scroll would pass with
    // 0 == 0.
    ASSERT_TRUE(spinUntil([&] { return !page->busy() && bar->maximum() > 0 && bar->value() == bar->maximum(); }));
}

TEST(AiTutorScreen, anAnswerAfterThePageClosedIsDroppedButA401StillEndsTheSession) {
    TutorWorld w;
    AiTutorScreen *page = w.openTutor();
    w.server.script(ScriptedReply::held(200, R"({"answer":"pozdě"})"));
    w.type(page, "Ahoj?");
    w.enter(page);
    // The question has to be at the server before the page closes, so that its answer really comes
    // in after the page is gone.
    ASSERT_TRUE(w.server.waitForRequests(1));
    w.close(page);
    w.server.release();
    // Time for the late answer to arrive. Touching the deleted page would show up here.
    spinUntil([] { return false; }, 100);
    w.settle();
    EXPECT_EQ(w.pages->depth(), 0);

    page = w.openTutor();
    w.server.script(ScriptedReply::held(401, R"({"error":"expired"})"));
    w.type(page, "Ahoj?");
    w.enter(page);
    // The server counts from its start, so the first round's request is included and this waits
    // for one new one.
    ASSERT_TRUE(w.server.waitForRequests(2));
    w.close(page);
    w.server.release();
    // The 401 acts on the state and not on the page, so the token goes even though no tutor page
    // is left to show a message.
    ASSERT_TRUE(spinUntil([&] { return !w.state->token(); }));
}

} // namespace zorvi
