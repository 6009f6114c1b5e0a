// Rewards and the AI tutor end to end: the application's own shell and
// screens (offscreen, driven by real input events) against the real
// zorvi-server. A learner answers the daily task and buys a streak protection
// in the arena's rewards section; another asks the tutor from an open lesson
// with the code attached, and the server passes it to a model server on
// loopback.
#include "support/FakeAssistant.h"
#include "support/TestClient.h"
#include "tests/online/views/ArenaWorld.h"

#include "Assistant.h"
#include "Crypto.h"
#include "Rewards.h"
#include "Store.h"
#include "app/learn/views/EditorScreen.h"
#include "app/online/views/AiTutorScreen.h"
#include "app/online/views/RewardsTab.h"
#include "app/learn/views/CodeEditor.h"
#include "app/ui/views/Dialogs.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace zorvi {
using namespace zorvi::test;
using server::test::FakeAssistant;
using server::test::TestAccount;
using server::test::TestServer;

namespace {

// One learner's computer: in-memory stores, virtual time, the real HTTP
// client trusting the test CA, and the session of `account` in the keychain.
std::unique_ptr<ShellWorld> computerOf(TestServer& server, const TestAccount& account)
{
    // The token and the name go in under the same AppState keys the application reads its session
    // from, so no sign-in screen is driven here. The lambda borrows the server and the account by
    // reference.
    return std::make_unique<ShellWorld>(shellScreens(), QSize{1280, 900}, [&](TestServices& s) {
        s.useService(QStringLiteral("https://127.0.0.1:%1").arg(server.process().port()));
        s.secure->values.insert(QString::fromLatin1(AppState::tokenKey), QString::fromStdString(account.token));
        s.secure->values.insert(QString::fromLatin1(AppState::userKey),
            QString::fromStdString(server::Json{{"name", account.name}}.dump()));
    });
}

// The service's own view of the learner's rewards.
server::Json serviceProfile(TestServer& server, const TestAccount& account)
{
    // The account's own bearer token selects whose profile comes back. A status other than 200 is
    // recorded as a failure but does not stop the helper, so the body is still parsed.
    const server::test::Reply reply = server.client().request(http::verb::get, "/api/arena/rewards/me", {},
        {{"Authorization", "Bearer " + account.token}});
    EXPECT_EQ(reply.status, 200u) << reply.body;
    return reply.json();
}

// The index of the right choice of today's task, from the bank the server ships.
int rightChoice(const Json& daily)
{
    // The bank is read from the source tree, so the answer follows the shipped questions and no
    // index is fixed in the test.
    const auto bank = server::loadDailyQuestions(std::filesystem::path(ZORVI_SOURCE_DIR) / "server/assets/daily-questions.json");
    const std::string id = daily.value("id", "");
    for (const server::DailyQuestion& q : bank) {
        // The daily id ends in a dash and the question's id. The dash is part of the match: with
        // questions "7" and "17", an id ending in "-17" fits only the second.
        if (id.ends_with("-" + q.id))
            return int(q.answer);
    }
    // The test is already marked failed here; 0 merely gives the caller an index to go on with.
    ADD_FAILURE() << "unknown daily id " << id;
    return 0;
}

// Finds a button of the open dialog by its exact text. Null means either no dialog or no such
// button, so callers check before clicking.
QAbstractButton* dialogButton(ShellWorld& world, const QString& text)
{
    auto* dialog = world.pages().findChild<DialogOverlay*>();
    if (!dialog)
        return nullptr;
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

}  // namespace

// Follows one balance through the screen: 40 coins, plus 15 for the task makes 55, minus 50 for
// the protection leaves 5. Each step relies on the one before it, and the service is asked at the
// end whether it holds the same numbers.
TEST(RewardsTutorScreenApp, theDailyTaskPaysCoinsMarksTodayAndTheCoinsBuyAProtectionAfterTheConfirmation)
{
    TestServer server;
    const TestAccount eva = server.createAccounts("Eva", 1).front();
    // Forty coins from before: not enough for a protection until today's task pays.
    serviceProfile(server, eva);
    // An UPDATE changes only rows that exist, so the profile request above has to stay ahead of
    // this write. The write goes straight to the server's database and adds no entry to the reward
    // history.
    server::Store::open(server.database())->write([&](server::Transaction& tx) {
        tx.execute("UPDATE reward_profiles SET coins = 40 WHERE account_id = ?", {eva.id});
    });

    // Built after the coins are set, so the first profile the screen loads already shows 40.
    std::unique_ptr<ShellWorld> world = computerOf(server, eva);
    world->shell().selectTab(2);
    world->settle();
    auto* arena = qobject_cast<ArenaScreen*>(world->shell().currentTab());
    ASSERT_NE(arena, nullptr);
    ASSERT_TRUE(spinUntil([&] { return !arena->loading() && !arena->busy(); }, 30000));
    world->settle();
    click(arena->chip(ArenaScreen::Rewards));
    world->settle();
    auto* rewards = qobject_cast<RewardsTab*>(arena->placedSection());
    ASSERT_NE(rewards, nullptr);
    // Waits until a profile is present and no load is running, then lets the screen settle. It
    // returns the outcome because ASSERT macros cannot be used in a lambda that returns a value;
    // the callers assert on it.
    const auto idle = [&] {
        const bool done = spinUntil([&] { return rewards->profile().has_value() && !rewards->loading(); }, 30000);
        world->settle();
        return done;
    };
    ASSERT_TRUE(idle());
    ASSERT_FALSE(rewards->errorCard()->isVisible()) << rewards->errorText()->text().toStdString();
    // The middle value is the coin balance; the outer two are day counts, both still zero.
    EXPECT_EQ(rewards->metricValues(), QStringList({"0 dní", "40", "0 dní"}));
    ASSERT_EQ(rewards->dayTiles().size(), 14);
    EXPECT_FALSE(rewards->dayTiles().back()->done());
    EXPECT_EQ(rewards->todayText()->text(), "Dnešek je otevřený. Stačí správně vyřešit Kód dne nebo výzvu v Areně.");
    EXPECT_FALSE(rewards->buyButton()->isEnabled()) << "40 coins are less than the price";

    // The right answer of "Kód dne".
    const Json daily = rewards->profile()->at("daily");
    EXPECT_EQ(rewards->questionText()->text(), QString::fromStdString(daily.value("question", "")));
    // The daily task was copied out of the profile, so a later reload cannot change it under the
    // test.
    const int right = rightChoice(daily);
    // Guards the index below: a bank with more choices than the screen shows would otherwise read
    // past the options.
    ASSERT_LT(right, rewards->options().size());
    click(rewards->options()[right]);
    world->settle();
    ASSERT_TRUE(rewards->checkButton()->isEnabled());
    click(rewards->checkButton());
    world->settle();
    ASSERT_TRUE(idle());
    EXPECT_FALSE(rewards->errorCard()->isVisible()) << rewards->errorText()->text().toStdString();
    EXPECT_EQ(rewards->messageText()->text(), "Správně! Získáváš 15 Zorvíků.");
    // 40 + 15 = 55 coins, and both day counts move from 0 to 1.
    EXPECT_EQ(rewards->metricValues(), QStringList({"1 dní", "55", "1 dní"}));
    ASSERT_EQ(rewards->dayTiles().size(), 14);
    EXPECT_TRUE(rewards->dayTiles().back()->done()) << "today's tile";
    // Of the 14 tiles the last, index 13, is today, so index 12 is yesterday and must stay
    // unmarked.
    EXPECT_FALSE(rewards->dayTiles()[12]->done());
    // With the button gone the same task cannot be submitted again from this screen.
    EXPECT_FALSE(rewards->checkButton()->isVisible());

    // A protection for 50, after the confirmation.
    ASSERT_TRUE(rewards->buyButton()->isEnabled());
    click(rewards->buyButton());
    world->settle();
    // The dialog is looked up only after settling, once the click has had its effect.
    QAbstractButton* confirm = dialogButton(*world, QStringLiteral("Potvrdit"));
    ASSERT_NE(confirm, nullptr);
    click(confirm);
    world->settle();
    ASSERT_TRUE(idle());
    // Null means the overlay is no longer among the children of the pages, which is stricter than
    // being hidden.
    EXPECT_EQ(world->pages().findChild<DialogOverlay*>(), nullptr);
    EXPECT_FALSE(rewards->errorCard()->isVisible()) << rewards->errorText()->text().toStdString();
    EXPECT_EQ(rewards->messageText()->text(), "Ochrana série je tvoje. Překlene jeden vynechaný den.");
    // 55 - 50 = 5 coins; buying leaves the day counts alone.
    EXPECT_EQ(rewards->metricValues(), QStringList({"1 dní", "5", "1 dní"}));
    EXPECT_TRUE(rewards->freezesText()->text().startsWith("Ochrany: 1 / 2.")) << rewards->freezesText()->text().toStdString();
    // One of two protections is held, so there is room for another, but 5 coins do not cover the
    // price of 50.
    EXPECT_FALSE(rewards->buyButton()->isEnabled());
    const QStringList history = rewards->historyRows();
    // Newest first: the purchase, then the solved task. The 40 coins written to the database have
    // no row.
    ASSERT_EQ(history.size(), 2);
    EXPECT_TRUE(history[0].contains("|Nákup ochrany série|")) << history[0].toStdString();
    EXPECT_TRUE(history[1].contains("|Kód dne vyřešen|")) << history[1].toStdString();

    // The service keeps what the screen shows.
    const server::Json kept = serviceProfile(server, eva);
    // The defaults differ from the expected values, so a missing field fails the check too.
    EXPECT_EQ(kept.value("coins", -1), 5);
    EXPECT_EQ(kept.value("freezes", -1), 1);
    EXPECT_EQ(kept.value("streak", -1), 1);
    EXPECT_TRUE(kept.value("todayDone", false));
}

// Checks both ends of one question: what the learner sees in the conversation, and what the server
// put into its request to the model.
TEST(RewardsTutorScreenApp, theTutorOpenedFromALessonAnswersWithTheModelServersTextAndSendsItTheLessonAndTheCode)
{
    // Declared before the server, which needs its address at start and is destroyed first, so the
    // model outlives its client.
    FakeAssistant model;
    model.setAnswer("Zkontroluj, jestli má značka <h1> i svou koncovou značku </h1>.");
    TestServer server({"--assistant-url", model.base(), "--assistant-model", "tutor-test"});
    const TestAccount ota = server.createAccounts("Ota", 1).front();
    std::unique_ptr<ShellWorld> world = computerOf(server, ota);

    // A copy, since the title and mode are compared with the prompt at the end.
    const Lesson lesson = world->state().courses().front().lessons.front();
    world->shell().openLesson(lesson);
    world->settle();
    auto* editor = world->top<EditorScreen>();
    ASSERT_NE(editor, nullptr);
    CodeEditor* html = editor->editor(Pane::Html);
    html->setFocus();
    // Typing at the very start puts the new text ahead of whatever the lesson's editor already
    // holds.
    html->setCursorPosition(0, 0);
    for (const char c : std::string("<p>moje</p>"))
        QTest::keyClick(html, c);
    world->settle();
    // The whole pane, typed part and the rest, is kept to be matched against the prompt.
    const QString code = html->text();
    ASSERT_TRUE(code.startsWith("<p>moje</p>")) << code.toStdString();

    click(editor->button(QStringLiteral("Zeptat se AI")));
    world->settle();
    auto* tutor = world->top<AiTutorScreen>();
    ASSERT_NE(tutor, nullptr);
    ASSERT_NE(tutor->attachBox(), nullptr);
    click(tutor->attachBox());
    world->settle();
    // Without this the question would go out with no code and the prompt checks below would fail
    // for a less obvious reason.
    ASSERT_TRUE(tutor->attachCode());
    tutor->input()->setFocus();
    typeText(tutor->input(), QStringLiteral("Proč se mi nezobrazuje nadpis?"));
    QTest::keyClick(tutor->input(), Qt::Key_Return);
    world->settle();
    ASSERT_TRUE(spinUntil([&] { return !tutor->busy(); }, 30000));
    world->settle();

    const QString answer = QStringLiteral("Zkontroluj, jestli má značka <h1> i svou koncovou značku </h1>.");
    // Also keeps size() - 2 below from wrapping around, as the size is unsigned.
    ASSERT_GE(tutor->messages().size(), 2u);
    EXPECT_EQ(tutor->messages().back().text, answer);
    EXPECT_FALSE(tutor->messages().back().fromUser);
    EXPECT_EQ(tutor->messages()[tutor->messages().size() - 2].text, "Proč se mi nezobrazuje nadpis?");
    ASSERT_FALSE(tutor->bubbles().isEmpty());
    EXPECT_EQ(tutor->bubbles().back()->label()->text(), answer);
    // The answer contains h1 tags; as rich text they would be interpreted and vanish from view.
    EXPECT_EQ(tutor->bubbles().back()->label()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(tutor->input()->text().isEmpty());

    // What the model server received: the tutor's instructions, the lesson, the code and the question.
    const std::vector<FakeAssistant::Received> received = model.received();
    // Exactly one request: a repeated or additional call to the model fails here.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].target, "/v1/chat/completions");
    const server::Json& body = received[0].body;
    EXPECT_EQ(body.value("model", ""), "tutor-test");
    ASSERT_EQ(body["messages"].size(), 2u);
    EXPECT_EQ(body["messages"][0].value("content", ""), server::kTutorSystemPrompt);
    const std::string asked = body["messages"][1].value("content", "");
    // The trailing newline pins the whole title, so a longer one that merely begins the same does
    // not match.
    EXPECT_NE(asked.find("Aktuální lekce: " + lesson.title.toStdString() + "\n"), std::string::npos) << asked;
    EXPECT_NE(asked.find("Jazyk lekce: " + lesson.mode.toStdString() + "\n"), std::string::npos) << asked;
    // The CSS heading directly after the code shows that the HTML arrived complete and with
    // nothing added.
    EXPECT_NE(asked.find("HTML:\n" + code.toStdString() + "\nCSS:\n"), std::string::npos) << asked;
    EXPECT_TRUE(asked.ends_with("Moje otázka: Proč se mi nezobrazuje nadpis?")) << asked;
}

}  // namespace zorvi
