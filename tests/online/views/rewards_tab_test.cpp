// The rewards section on a real AppState, over real HTTPS on loopback, driven
// by real clicks on a real event loop.

#include "app/online/views/RewardsTab.h"
#include "tests/online/views/OnlineWorld.h"

#include <QLabel>

namespace zorvi {
using namespace zorvi::test;

namespace {

// A profile as the service sends it, with members replaced by `changes`.
QByteArray profileText(const char *changes = "{}") {
    // Some values are odd on purpose: the last day is not written with two digits, one history
    // entry changes nothing and another has no description. The first test shows what becomes of
    // them.
    Json profile = Json::parse(R"({
      "streak": 4, "bestStreak": 9, "coins": 120, "todayDone": false,
      "calendar": [{"day": "2026-02-28", "done": true}, {"day": "2026-03-01", "done": false},
                   {"day": "2026-3-2", "done": true}],
      "daily": {"id": "d-1", "question": "Která značka dělá odstavec?", "choices": ["<p>", "<a>", "<div>"],
                "attemptsLeft": 3, "reward": 15, "solved": false},
      "freezes": 0, "maxFreezes": 2, "freezeCost": 50, "recoveryCost": 100, "recoveryAvailable": false,
      "history": [{"delta": 5, "description": "Kód dne"}, {"delta": 0, "description": "Ochrana série použita"},
                  {"delta": -5}]
    })");
    // update() replaces whole top-level members and does not merge inside them. A test that
    // changes "daily" therefore has to give the complete object; whatever it leaves out, such as
    // "reward", is missing from the profile.
    profile.update(Json::parse(changes));
    return QByteArray::fromStdString(profile.dump());
}

// Builds the answer to a change. The profile changes are applied to the base profile and not to
// what the tab shows at the time; without them the answer has no "profile" member.
QByteArray changeAnswer(const char *fields, const char *profileChanges = nullptr) {
    Json answer = Json::parse(fields);
    if (profileChanges)
        answer["profile"] = Json::parse(profileText(profileChanges).toStdString());
    return QByteArray::fromStdString(answer.dump());
}

// Adds the two steps these tests repeat: opening a tab whose first load is already scripted, and
// waiting for its loading to end.
struct RewardsWorld : OnlineWorld {
    using OnlineWorld::OnlineWorld;
    // The tab opened with `profile` as the answer of its first load.
    RewardsTab *openWith(const QByteArray &profile) {
        // The answer has to be scripted before the tab is made, because the tab sends its first
        // request without being asked.
        server.script(ScriptedReply::json(200, profile));
        RewardsTab *tab = open(new RewardsTab(*ui));
        // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE(spinUntil([tab] { return !tab->loading(); }));
        settle();
        return tab;
    }
    // False means that loading did not end in time. A tab that has not yet begun to load also
    // counts as idle, so after an action it can be necessary to wait for the request first.
    bool idle(RewardsTab *tab) {
        const bool done = spinUntil([tab] { return !tab->loading(); });
        settle();
        return done;
    }
};

} // namespace

TEST(RewardsTab, loadsAtOnceAndShowsTheProfilesFiguresCalendarTaskShopAndHistory) {
    RewardsWorld w;
    // The held answer leaves time to look at the tab before any profile exists: zeros for the
    // figures, hidden cards and a load button that is visible but disabled while the request runs.
    w.server.script(ScriptedReply::held(200, profileText()));
    RewardsTab *tab = w.open(new RewardsTab(*w.ui));
    ASSERT_TRUE(w.server.waitForRequests(1));
    EXPECT_EQ(w.server.requests()[0].path, "/api/arena/rewards/me");
    EXPECT_TRUE(tab->busyLine()->isVisible());
    EXPECT_EQ(tab->metricValues(), QStringList({"0 dní", "0", "0 dní"}));
    EXPECT_TRUE(tab->loadButton()->isVisible());
    EXPECT_FALSE(tab->loadButton()->isEnabled());
    EXPECT_FALSE(tab->cards()->isVisible());

    w.server.release();
    ASSERT_TRUE(w.idle(tab));
    EXPECT_FALSE(tab->busyLine()->isVisible());
    EXPECT_FALSE(tab->loadButton()->isVisible());
    EXPECT_FALSE(tab->errorCard()->isVisible());
    // The order is streak, coins, best streak.
    EXPECT_EQ(tab->metricValues(), QStringList({"4 dní", "120", "9 dní"}));
    EXPECT_EQ(tab->todayText()->text(), "Dnešek je otevřený. Stačí správně vyřešit Kód dne nebo výzvu v Areně.");
    // A tile shows the day part of its date with its leading zero, so 2026-03-01 gives "01".
    // 2026-3-2 does not have the expected form and gives a dash, but its tile is still there.
    ASSERT_EQ(tab->dayTiles().size(), 3);
    EXPECT_EQ(tab->dayTiles()[0]->label(), "28");
    EXPECT_TRUE(tab->dayTiles()[0]->done());
    EXPECT_EQ(tab->dayTiles()[1]->label(), "01");
    EXPECT_FALSE(tab->dayTiles()[1]->done());
    EXPECT_EQ(tab->dayTiles()[2]->label(), "–");
    EXPECT_EQ(tab->rewardText()->text(), "+15 Zorvíků");
    EXPECT_EQ(tab->questionText()->text(), "Která značka dělá odstavec?");
    // The task is about HTML tags. As rich text Qt would interpret a "<p>" in the question and not
    // show it.
    EXPECT_EQ(tab->questionText()->textFormat(), Qt::PlainText);
    ASSERT_EQ(tab->options().size(), 3);
    EXPECT_EQ(tab->options()[0]->text(), "<p>");
    EXPECT_EQ(tab->freezesText()->text(),
              "Ochrany: 0 / 2. Jedna ochrana automaticky překlene jediný vynechaný den.");
    EXPECT_EQ(tab->buyButton()->text(), "Pořídit ochranu • 50 Zorvíků");
    EXPECT_FALSE(tab->recoveryPart()->isVisible());
    // Each row is joined as icon, description and change. Zero takes the icon of a gain but no
    // plus sign, and an entry without a description is called "Odměna".
    EXPECT_EQ(tab->historyRows(), QStringList({"add_circle|Kód dne|+5", "add_circle|Ochrana série použita|0",
                                               "remove_circle|Odměna|-5"}));
    EXPECT_FALSE(tab->historyEmpty()->isVisible());
}

TEST(RewardsTab, theShopsButtonsFollowCoinsPricesAndTheMaximum) {
    struct Case {
        const char *profile;
        bool buy, recoveryShown, recover;
    };
    // The first two cases lie on both sides of the price, 49 and 50 coins. In the third, 500 coins
    // do not help because 2 of 2 protections are owned. Recovery is shown when available but can
    // be pressed only from 100 coins on, and the text "true" does not count as available.
    const Case cases[] = {
        {R"({"coins": 49, "freezeCost": 50, "freezes": 0})", false, false, false},
        {R"({"coins": 50, "freezeCost": 50, "freezes": 1})", true, false, false},
        {R"({"coins": 500, "freezes": 2, "maxFreezes": 2})", false, false, false},
        {R"({"coins": 99, "recoveryAvailable": true, "recoveryCost": 100})", true, true, false},
        {R"({"coins": 100, "recoveryAvailable": true, "recoveryCost": 100})", true, true, true},
        {R"({"coins": 100, "recoveryAvailable": "true"})", true, false, false},
    };
    RewardsWorld w;
    for (const Case &c : cases) {
        RewardsTab *tab = w.openWith(profileText(c.profile));
        EXPECT_EQ(tab->buyButton()->isEnabled(), c.buy) << c.profile;
        EXPECT_EQ(tab->recoveryPart()->isVisible(), c.recoveryShown) << c.profile;
        if (c.recoveryShown)
            EXPECT_EQ(tab->recoverButton()->isEnabled(), c.recover) << c.profile;
        // Closing the tab lets the next case open a new one in the same world, so each profile is
        // read by a first load.
        w.close(tab);
    }
}

TEST(RewardsTab, buyingAsksFirstCancelSendsNothingAndConfirmSendsAnEmptyObject) {
    RewardsWorld w;
    RewardsTab *tab = w.openWith(profileText());
    click(tab->buyButton());
    w.settle();
    ASSERT_NE(w.dialog(), nullptr);
    EXPECT_EQ(w.dialog()->title(), "Pořídit ochranu série?");
    EXPECT_EQ(w.dialog()->text(), "Stojí 50 Zorvíků. Získáváš je jen učením.");
    click(w.dialogButton("Zrušit"));
    w.settle();
    EXPECT_EQ(w.dialog(), nullptr);
    // Runs the event loop for a while so that a request wrongly sent after cancelling has time to
    // reach the server before the count is checked.
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(w.server.requests().size(), 1) << "only the first load";

    // Held again, to look at the tab while the purchase runs. The new figure of 70 is the 120
    // coins less the price of 50.
    w.server.script(ScriptedReply::held(
        200, changeAnswer(R"({"correct": true, "message": "Ochrana pořízena."})", R"({"coins": 70, "freezes": 1})")));
    click(tab->buyButton());
    w.settle();
    ASSERT_NE(w.dialog(), nullptr);
    click(w.dialogButton("Potvrdit"));
    ASSERT_TRUE(w.server.waitForRequests(2));
    EXPECT_EQ(w.server.requests()[1].method, "POST");
    EXPECT_EQ(w.server.requests()[1].path, "/api/arena/rewards/freeze/buy");
    EXPECT_EQ(w.server.requests()[1].body, "{}");
    w.settle();
    EXPECT_TRUE(tab->loading());
    EXPECT_FALSE(tab->buyButton()->isEnabled()) << "one request at a time";
    EXPECT_FALSE(tab->checkButton()->isEnabled());
    // The answers to the daily task are locked too, although the purchase has nothing to do with
    // them, because one loading state covers the whole tab.
    for (auto *option : tab->options())
        EXPECT_FALSE(option->isEnabled());

    w.server.release();
    ASSERT_TRUE(w.idle(tab));
    EXPECT_EQ(tab->metricValues()[1], "70");
    EXPECT_TRUE(tab->messageCard()->isVisible());
    EXPECT_EQ(tab->messageText()->text(), "Ochrana pořízena.");
    EXPECT_EQ(w.server.requests().size(), 2) << "the answer's profile is the new state: no load after it";

    // A refresh keeps the result of the change.
    w.server.script(ScriptedReply::json(200, profileText(R"({"coins": 70})")));
    // The reload brings a profile without any message, so the text still shown afterwards must
    // have been kept by the tab.
    tab->_refresh();
    ASSERT_TRUE(w.idle(tab));
    EXPECT_EQ(w.server.requests().size(), 3);
    EXPECT_EQ(tab->messageText()->text(), "Ochrana pořízena.");
    EXPECT_TRUE(tab->messageCard()->isVisible());
}

TEST(RewardsTab, aDailyTaskWithoutAttemptsIsLockedAndAMissingRewardIsFifteen) {
    RewardsWorld w;
    RewardsTab *tab =
        w.openWith(profileText(R"({"daily": {"id": "d-1", "question": "Co je CSS?", "choices": ["Styl", "Skript"],
                                            "attemptsLeft": 0, "solved": false}})"));
    EXPECT_EQ(tab->rewardText()->text(), "+15 Zorvíků");
    EXPECT_TRUE(tab->dailyFooter()->isVisible());
    EXPECT_EQ(tab->dailyFooter()->text(), "Dnes už nemáš další pokusy. Zkus to zítra.");
    EXPECT_FALSE(tab->checkButton()->isVisible());
    ASSERT_EQ(tab->options().size(), 2);
    // Clicking a locked option must have no effect; the missing choice below proves more than the
    // disabled state alone.
    click(tab->options()[0]);
    w.settle();
    EXPECT_FALSE(tab->options()[0]->isEnabled());
    EXPECT_FALSE(tab->chosenAnswer());

    w.close(tab);
    tab = w.openWith(profileText(R"({"todayDone": true, "daily": {"id": "d-1", "question": "Co je CSS?",
                                     "choices": ["Styl"], "attemptsLeft": 2, "reward": 20, "solved": true}})"));
    // This task is solved with 2 attempts left. Being solved decides: the options are locked and
    // the check button is gone, but the note about used-up attempts does not appear.
    EXPECT_EQ(tab->todayText()->text(), "Dnešní učení máš splněné. Skvělé!");
    EXPECT_EQ(tab->dailyStatus()->text(), "Dnešní výzva je hotová. Zítra bude další.");
    EXPECT_EQ(tab->rewardText()->text(), "+20 Zorvíků");
    EXPECT_FALSE(tab->checkButton()->isVisible());
    EXPECT_FALSE(tab->dailyFooter()->isVisible());
    EXPECT_FALSE(tab->options()[0]->isEnabled());
}

TEST(RewardsTab, aWrongAnswerClearsTheChoiceSoTheCheckWaitsForANewOne) {
    RewardsWorld w;
    RewardsTab *tab = w.openWith(profileText());
    EXPECT_FALSE(tab->checkButton()->isEnabled());
    click(tab->options()[1]);
    w.settle();
    EXPECT_EQ(tab->chosenAnswer(), std::optional<int>(1));
    EXPECT_TRUE(tab->options()[1]->isChosen());
    EXPECT_FALSE(tab->options()[0]->isChosen());
    EXPECT_TRUE(tab->checkButton()->isEnabled());

    // The returned profile lowers the attempts from 3 to 2 and has no "solved" member, so the task
    // stays open and its options can still be clicked.
    w.server.script(ScriptedReply::json(
        200, changeAnswer(R"({"correct": false})",
                          R"({"daily": {"id": "d-1", "question": "Která značka dělá odstavec?",
                                        "choices": ["<p>", "<a>", "<div>"], "attemptsLeft": 2}})")));
    click(tab->checkButton());
    ASSERT_TRUE(w.server.waitForRequests(2));
    EXPECT_EQ(w.server.requests()[1].path, "/api/arena/rewards/daily/submit");
    // Comparing parsed values makes the test independent of the order of the members in the body.
    EXPECT_EQ(w.server.requests()[1].json(), Json::parse(R"({"challengeId": "d-1", "answerIndex": 1})"));
    ASSERT_TRUE(w.idle(tab));
    EXPECT_EQ(tab->messageText()->text(), "Zkus to znovu.");
    // The choice goes although attempts remain, so the same wrong answer cannot be sent again by a
    // second press of the button.
    EXPECT_FALSE(tab->chosenAnswer());
    EXPECT_FALSE(tab->options()[1]->isChosen());
    EXPECT_FALSE(tab->checkButton()->isEnabled());
    EXPECT_TRUE(tab->options()[1]->isEnabled());
}

TEST(RewardsTab, aFailedChangeKeepsProfileAndChoiceAndAnAnswerWithoutProfileKeepsTheProfile) {
    RewardsWorld w;
    RewardsTab *tab = w.openWith(profileText());
    click(tab->options()[2]);
    w.settle();
    w.server.script(ScriptedReply::json(409, R"({"error": "Dnes už nemáš další pokusy."})"));
    click(tab->checkButton());
    ASSERT_TRUE(w.idle(tab));
    ASSERT_TRUE(spinUntil([&] { return w.server.requests().size() == 2; }));
    EXPECT_TRUE(tab->errorCard()->isVisible());
    EXPECT_EQ(tab->errorText()->text(), "Dnes už nemáš další pokusy.");
    // After an error status the answer was not judged, so the choice stays and the next press
    // needs no new click on an option.
    EXPECT_EQ(tab->chosenAnswer(), std::optional<int>(2));
    EXPECT_EQ(tab->metricValues()[1], "120");

    // Status 200 makes this a result even without a verdict or a profile: it removes the error and
    // the choice and shows the message, while the figures and the three options of the old profile
    // remain.
    w.server.script(ScriptedReply::json(200, R"({"message": "Tahle úloha už neplatí, načti odměny znovu."})"));
    click(tab->checkButton());
    // The request is awaited before idle(), which would also be true in the moment before loading
    // begins.
    ASSERT_TRUE(spinUntil([&] { return w.server.requests().size() == 3; }));
    ASSERT_TRUE(w.idle(tab));
    EXPECT_FALSE(tab->errorCard()->isVisible());
    EXPECT_EQ(tab->messageText()->text(), "Tahle úloha už neplatí, načti odměny znovu.");
    EXPECT_FALSE(tab->chosenAnswer());
    EXPECT_EQ(tab->metricValues()[1], "120");
    EXPECT_EQ(tab->options().size(), 3);
}

TEST(RewardsTab, aFailedLoadShowsTheErrorAndTheLoadButtonTriesAgain) {
    RewardsWorld w;
    // The body is not JSON, so there is no "error" text to show. The message names the status and
    // leaves out the raw HTML.
    w.server.script(ScriptedReply::json(500, "<html>chyba</html>"));
    RewardsTab *tab = w.open(new RewardsTab(*w.ui));
    ASSERT_TRUE(spinUntil([&] { return tab->error().has_value(); }));
    w.settle();
    EXPECT_TRUE(tab->errorCard()->isVisible());
    EXPECT_EQ(tab->errorText()->text(), "Server nevrátil JSON (HTTP 500).");
    EXPECT_TRUE(tab->loadButton()->isEnabled());
    EXPECT_FALSE(tab->cards()->isVisible());

    w.server.script(ScriptedReply::json(200, profileText()));
    click(tab->loadButton());
    // Waiting for the profile itself ensures that the retry has been answered; the state of not
    // loading also held before the click.
    ASSERT_TRUE(spinUntil([&] { return tab->profile().has_value(); }));
    ASSERT_TRUE(w.idle(tab));
    EXPECT_FALSE(tab->errorCard()->isVisible());
    EXPECT_TRUE(tab->cards()->isVisible());
}

TEST(RewardsTab, withoutASessionItAsksToLogInAndAfterTheSessionEndsItStartsAgain) {
    {
        RewardsWorld w(false);
        RewardsTab *tab = w.open(new RewardsTab(*w.ui));
        EXPECT_TRUE(tab->loggedOutCard()->isVisible());
        EXPECT_TRUE(w.server.requests().isEmpty());
    }
    RewardsWorld w;
    RewardsTab *tab = w.openWith(profileText());
    ASSERT_TRUE(tab->profile());
    // Ending the session has to remove the profile as well, otherwise one account's figures could
    // still be there when another one logs in.
    finish(w.state->requireLogin(QStringLiteral("tok-1")));
    w.settle();
    EXPECT_FALSE(tab->profile());
    EXPECT_TRUE(tab->loggedOutCard()->isVisible());

    w.server.setFallback([](const RecordedRequest &r) {
        if (r.path == "/api/auth/login")
            return ScriptedReply::json(200, R"({"token":"tok-2","user":{"name":"Eva"}})");
        if (r.path == "/api/arena/rewards/me")
            return ScriptedReply::json(200, profileText(R"({"coins": 7})"));
        return ScriptedReply::json(200, R"({"data":{}})");
    });
    finish(w.state->login(QStringLiteral("eva@example.cz"), QStringLiteral("heslo-heslo")));
    // The tab loads by itself after the login; no button is pressed. Both conditions are needed,
    // since a profile alone does not say that loading has ended.
    ASSERT_TRUE(spinUntil([&] { return tab->profile().has_value() && !tab->loading(); }));
    w.settle();
    EXPECT_FALSE(tab->loggedOutCard()->isVisible());
    EXPECT_EQ(tab->metricValues()[1], "7");
    EXPECT_EQ(w.server.requests().last().header("Authorization"), "Bearer tok-2");
}

TEST(RewardsTab, anAnswerForTheSessionBeforeIsDroppedAndTheNewSessionLoads) {
    RewardsWorld w;
    // 1111 coins mark the answer for the first session and 2 the one for the second, so the figure
    // at the end tells whose answer was shown.
    w.server.script(ScriptedReply::held(200, profileText(R"({"coins": 1111})")));
    RewardsTab *tab = w.open(new RewardsTab(*w.ui));
    ASSERT_TRUE(w.server.waitForRequests(1));
    w.server.setFallback([](const RecordedRequest &r) {
        if (r.path == "/api/auth/login")
            return ScriptedReply::json(200, R"({"token":"tok-2","user":{"name":"Jan"}})");
        if (r.path == "/api/arena/rewards/me")
            return ScriptedReply::json(200, profileText(R"({"coins": 2})"));
        return ScriptedReply::json(200, R"({"data":{}})");
    });
    // The order matters: the first request is still held while its session ends and the next
    // begins. Only then is it released, so the old answer reaches a tab that already belongs to
    // another session.
    finish(w.state->requireLogin(QStringLiteral("tok-1")));
    finish(w.state->login(QStringLiteral("jan@example.cz"), QStringLiteral("heslo-heslo")));
    w.server.release();
    ASSERT_TRUE(spinUntil([&] { return tab->profile().has_value() && !tab->loading(); }));
    w.settle();
    EXPECT_EQ(tab->metricValues()[1], "2");
}

TEST(RewardsTab, anAnswerArrivingAfterTheSectionClosedChangesNothing) {
    RewardsWorld w;
    w.server.script(ScriptedReply::held(200, profileText()));
    RewardsTab *tab = w.open(new RewardsTab(*w.ui));
    ASSERT_TRUE(w.server.waitForRequests(1));
    // The section is closed while its request is still open; the answer released next has no tab
    // left to go to.
    w.close(tab);
    w.server.release();
    spinUntil([] { return false; }, 100);
    w.settle();
    EXPECT_EQ(w.pages->depth(), 0);
    // Only the first load was sent: neither closing the section nor the late answer started
    // another request.
    EXPECT_EQ(w.server.requests().size(), 1);
}

} // namespace zorvi
