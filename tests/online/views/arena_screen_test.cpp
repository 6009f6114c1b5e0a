/*
 * Drives the arena screen with clicks, keys and wheel turns against a scripted local server, and
 * checks both the widgets and the requests that arrive. Answers are scripted by path below
 * /api/arena and must be set before the action that fetches them, because the reload after an
 * action reads the table again. With hold set, answers stay at the server until release(), which
 * lets a test look at the screen while work is running. idle() is awaited before results are read,
 * and reloads() counts the loads of the screen's documents, the one made on opening included.
 */
#include "tests/online/views/ArenaWorld.h"

#include "app/online/views/Arena08SettingsTab.h"
#include "app/online/views/RewardsTab.h"
#include "app/shell/views/OverviewTab.h"
#include "app/ui/views/Widgets.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace zorvi {
using namespace zorvi::test;
using arena::ChallengeCard;
using arena::PersonRow;
using arena::PlayerRow;

namespace {

// Expected when the connection closes without an answer. A server that does answer with an error
// status has its own "error" text shown instead, as the test with the failing /challenges checks.
const QString unreachable = QStringLiteral("Arena není dostupná. Ověř připojení a zkus to znovu.");

bool visibleIn(QWidget *w) { return w && w->isVisible(); }

} // namespace

// The false leaves the world without a session. Opening alone would not cover the reload shortcut,
// so F5 is pressed as well before the request list is checked.
TEST(ArenaScreen, withoutASessionOnlyTheInvitationShowsAndNothingIsSent) {
    ArenaWorld w(false);
    ArenaScreen &arena = w.open();
    EXPECT_TRUE(arena.loggedOutCard()->isVisible());
    EXPECT_FALSE(arena.scrollArea()->isVisible());
    // Comparing the complete list of label texts makes the test fail on an additional label too,
    // not only on a changed one.
    const QList<QLabel *> labels = arena.loggedOutCard()->findChildren<QLabel *>();
    QStringList texts;
    for (QLabel *l : labels)
        texts << l->text();
    EXPECT_EQ(texts, (QStringList{"Vítej v Zorvi! Areně",
                                  "Soutěžení a přátelé jsou volitelní. Nejprve se přihlas v záložce Účet."}));
    QTest::keyClick(&arena, Qt::Key_F5);
    w.world->settle();
    EXPECT_TRUE(w.server.requests().isEmpty());
}

TEST(ArenaScreen, anUnreachableServiceShowsTheHeroAndTheErrorPanelButNoSections) {
    ArenaWorld w;
    // Every request is dropped without an HTTP answer, so no document ever arrives and the hero
    // has to fall back to its general title and to zeros in the chips.
    w.server.setFallback([](const RecordedRequest &) { return ScriptedReply::closed(); });
    ArenaScreen &arena = w.open();
    EXPECT_EQ(arena.heroTitle()->text(), "Uč se. Soutěž. Postupuj.");
    EXPECT_FALSE(arena.badgeRow()->isVisible());
    EXPECT_TRUE(arena.errorPanel()->isVisible());
    EXPECT_EQ(arena.errorText()->text(), unreachable);
    EXPECT_FALSE(arena.sectionPicker()->isVisible());
    EXPECT_FALSE(arena.joinPanel()->isVisible());
    EXPECT_FALSE(arena.loadingLine()->isVisible());
    EXPECT_EQ(arena.heroChips()[0]->text(), "0 týdenních XP");
    EXPECT_EQ(arena.heroChips()[2]->text(), "0 v lize");

    // "Zkusit znovu" reloads; this time the service answers.
    w.server.setFallback([](const RecordedRequest &) { return ScriptedReply::json(200, R"({"optedIn":false})"); });
    w.press(arena.retryButton());
    ASSERT_TRUE(w.idle());
    // The retry got {"optedIn":false} for every path, so the other documents lacked their usual
    // members. That must count as empty content and not as an error, otherwise the panel would
    // still be there.
    EXPECT_FALSE(arena.errorPanel()->isVisible());
    EXPECT_TRUE(arena.joinPanel()->isVisible());
    EXPECT_TRUE(arena.sectionPicker()->isVisible());
}

// The documents are taken over together or not at all: one error among the answers keeps the
// earlier set complete, so the hero, the board and the chips cannot come from different loads.
TEST(ArenaScreen, theFourDocumentsAreFetchedTogetherAndOneFailingReplacesNothing) {
    ArenaWorld w;
    w.member(3);
    ArenaScreen &arena = w.open();
    ASSERT_EQ(arena.leagueSection()->rows().size(), 3);
    EXPECT_EQ(arena.heroTitle()->text(), "Plamen liga");

    w.hold = true;
    // The board is scripted with five players while /challenges fails. If the good answers were
    // taken over one by one, the row count checked at the end would be 5 and not the earlier 3.
    w.member(5);
    w.answer("/challenges", 500, R"({"error":"Výzvy se nepodařilo načíst."})");
    QTest::keyClick(&arena, Qt::Key_F5);
    // All four are out before any has an answer.
    ASSERT_TRUE(w.server.waitForRequests(8));
    // The wait above counts from the start of the test: four requests from opening plus four from
    // F5 make eight. Four held at the same time prove that none of them waits for another's
    // answer.
    EXPECT_EQ(w.server.heldCount(), 4);
    EXPECT_TRUE(arena.loading());
    EXPECT_TRUE(arena.loadingLine()->isVisible());
    EXPECT_FALSE(arena.refreshButton()->isEnabled());
    w.server.release();
    ASSERT_TRUE(w.idle());
    EXPECT_EQ(arena.errorText()->text(), "Výzvy se nepodařilo načíst.");
    EXPECT_TRUE(arena.errorPanel()->isVisible());
    // The last good documents stay on screen below the panel.
    EXPECT_EQ(arena.leagueSection()->rows().size(), 3);
    EXPECT_EQ(arena.heroChips()[2]->text(), "3 v lize");
    EXPECT_TRUE(arena.refreshButton()->isEnabled());
}

TEST(ArenaScreen, aLeagueWithoutItsMembersShowsTheFirstTier) {
    ArenaWorld w;
    // Only the membership and the weekly XP are given. The tier, its badge and the prestige on
    // screen therefore come from defaults, while 35 is the service's own figure.
    w.answer("/me", 200, R"({"optedIn":true,"weeklyXp":35})");
    ArenaScreen &arena = w.open();
    EXPECT_EQ(arena.heroTitle()->text(), "Jiskra liga");
    EXPECT_EQ(arena.badgeSymbol()->text(), "⚡");
    EXPECT_EQ(arena.badgeText()->text(), "Originální odznak • Jiskra");
    EXPECT_EQ(arena.heroLine()->text(), "Dobrovolná týdenní soutěž programátorů");
    EXPECT_EQ(arena.heroChips()[0]->text(), "35 týdenních XP");
    EXPECT_EQ(arena.heroChips()[1]->text(), "0 prestiž");
    EXPECT_FALSE(arena.joinPanel()->isVisible());
    EXPECT_EQ(arena.leagueSection()->emptyText()->isVisible(), true);
}

TEST(ArenaScreen, theNoteAboutSmallGroupsShowsBelowTwelvePlayersAndTheLineCountsTheList) {
    // The values sit on the edges: 0 shows the empty text and the note, 11 is the last size with
    // the note, and 12 is the first without it.
    for (const int players : {0, 11, 12}) {
        ArenaWorld w;
        w.member(players);
        QByteArray list;
        // A comma goes before every entry but the first, so two players give {"rank":1},{"rank":2}
        // and zero players leave an empty array. The entries carry a rank only; a row must appear
        // even without name and XP.
        for (int i = 1; i <= players; ++i)
            list += (i > 1 ? "," : "") + QByteArray(R"({"rank":)") + QByteArray::number(i) + "}";
        // This replaces the leaderboard scripted by member(). groupSize stays at 30 whatever the
        // list holds, which separates the two sources: with 11 players the line reads 11/30 while
        // the hero chip reads 30.
        w.answer("/leaderboard", 200, R"({"groupSize":30,"players":[)" + list + "]}");
        ArenaScreen &arena = w.open();
        arena::LeagueSection *league = arena.leagueSection();
        EXPECT_EQ(league->groupLine()->text(), QStringLiteral("Skupina: %1/30 • Obnova v pondělí 00:00 UTC").arg(players));
        EXPECT_EQ(league->fewPlayersNote()->isVisible(), players < 12) << players;
        EXPECT_EQ(league->emptyText()->isVisible(), players == 0) << players;
        EXPECT_EQ(league->rows().size(), players);
        EXPECT_EQ(arena.heroChips()[2]->text(), "30 v lize");
    }
}

TEST(ArenaScreen, playerRowsFollowTheServicesOrderWithNamesAvatarsAndZones) {
    ArenaWorld w;
    w.member();
    // Each entry has its own oddity. The first has an empty name, which stays empty and gets "?"
    // as initial; the second has no name at all and becomes "Hráč", with "(ty)" for isMe; the
    // third has no zone and counts as Waiting. Its 85 XP exceed the 80 above it, so sorting by XP
    // would change the order and fail the test.
    w.answer("/leaderboard", 200, R"({"groupSize":3,"players":[
        {"rank":1,"name":"","xp":90,"zone":"up"},
        {"rank":2,"xp":80,"isMe":true,"zone":"down"},
        {"rank":3,"name":"ota","xp":85}]})");
    ArenaScreen &arena = w.open();
    const QList<PlayerRow *> rows = arena.leagueSection()->rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->line().initial, "?");
    EXPECT_EQ(rows[0]->line().name, "");
    EXPECT_EQ(rows[0]->line().zone, arena::Zone::Up);
    EXPECT_EQ(rows[1]->line().name, "Hráč (ty)");
    EXPECT_EQ(rows[1]->line().zone, arena::Zone::Down);
    EXPECT_EQ(rows[2]->line().initial, "O");
    EXPECT_EQ(rows[2]->line().xp, "85 XP");
    EXPECT_EQ(rows[2]->line().zone, arena::Zone::Waiting);
}

// A reload repaints only what changed; what the window then shows must be
// what painting it whole shows, in both themes, when rows come and go (the
// board's card grows and shrinks) and when only figures change.
TEST(ArenaScreen, afterEachReloadTheWindowShowsWhatPaintingItWholeShows) {
    ArenaWorld w(true, {1280, 1000});
    w.member(3);
    ArenaScreen &arena = w.open();
    QWidget *window = arena.window();
    // Reads back the pixels the window really has on the screen, including areas that a partial
    // repaint left alone.
    const auto shown = [window] {
        return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    };
    // grab() renders the whole window anew into a pixmap. Both lambdas convert to the same format
    // because QImage's comparison also looks at the format, not only at the pixels.
    const auto whole = [window] { return window->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    for (const bool dark : {false, true}) {
        w.world->boot->themes().jumpTo(dark);
        w.world->settle();
        // The counts cover growing, shrinking, an unchanged number of rows (4 after 4), the empty
        // board and the way back from it. Ending at 3 gives the second theme the same starting
        // count as the first.
        for (const int players : {5, 4, 4, 1, 11, 0, 3}) {
            w.member(players);
            QTest::keyClick(&arena, Qt::Key_F5);
            ASSERT_TRUE(w.idle());
            // Without this check a reload that left the old board in place could still pass, since
            // the two pictures would agree on the stale rows.
            ASSERT_EQ(arena.leagueSection()->rows().size(), players);
            // The screen is read before whole() renders the window, so that rendering cannot
            // influence the picture it is compared with.
            const QImage now = shown();
            // grabWindow() can return a null image where the platform does not support it.
            // Stopping here tells that case apart from a real painting difference.
            ASSERT_FALSE(now.isNull());
            EXPECT_TRUE(now == whole()) << "dark " << dark << ", " << players << " players";
        }
    }
}

TEST(ArenaScreen, joiningAndLeavingRunOneRequestEachAndReload) {
    ArenaWorld w;
    w.answer("/me", 200, R"({"optedIn":false})");
    ArenaScreen &arena = w.open();
    ASSERT_TRUE(arena.joinPanel()->isVisible());
    EXPECT_TRUE(arena.leagueSection()->notJoinedCard()->isVisible());
    EXPECT_FALSE(arena.leagueSection()->boardCard()->isVisible());

    // Membership is scripted before the press because joining is followed by a reload, and that
    // reload is what turns the screen into a member's view.
    w.member();
    w.press(arena.joinButton());
    ASSERT_TRUE(w.idle());
    // Joining all the POST entries into one string checks the number as well as the path: a second
    // POST would add ",POST ..." and break the equality.
    EXPECT_EQ(w.arenaRequests().filter("POST").join(','), "POST /join");
    EXPECT_EQ(w.lastBody("/join"), "{}");
    // One load came from opening the screen and one from the successful join.
    EXPECT_EQ(w.reloads(), 2);
    EXPECT_FALSE(arena.joinPanel()->isVisible());
    ASSERT_TRUE(arena.leagueSection()->boardCard()->isVisible());

    // Two quick presses: the second finds the screen busy.
    w.hold = true;
    w.answer("/me", 200, R"({"optedIn":false})");
    TextButton *leave = arena.leagueSection()->leaveButton();
    const qsizetype before = w.server.requests().size();
    click(leave);
    // The first request has to be at the server, held there, before the second click. Otherwise
    // the click might come before the screen is busy or after it has finished.
    ASSERT_TRUE(w.server.waitForRequests(int(before) + 1));
    EXPECT_TRUE(arena.busy());
    EXPECT_FALSE(leave->isEnabled());
    click(leave);
    w.world->settle();
    // hold is cleared before anything is released, so that the reload following the POST is
    // answered directly and does not get stuck. The loop then keeps releasing until the screen is
    // no longer busy.
    w.hold = false;
    ASSERT_TRUE(spinUntil([&] {
        w.server.release();
        return !arena.busy();
    }));
    EXPECT_EQ(w.arenaRequests().filter("POST /leave").size(), 1);
    EXPECT_TRUE(arena.joinPanel()->isVisible());
}

TEST(ArenaScreen, aFailedActionShowsItsMessageForFourSecondsAndReloadsNothing) {
    ArenaWorld w;
    w.answer("/me", 200, R"({"optedIn":false})");
    ArenaScreen &arena = w.open();
    w.answer("/join", 403, R"({"error":"Liga je plná."})");
    w.press(arena.joinButton());
    ASSERT_TRUE(w.idle());
    EXPECT_EQ(w.notice(), "Liga je plná.");
    // Still the load from opening: a refused join changes nothing at the service, so there is
    // nothing to fetch again.
    EXPECT_EQ(w.reloads(), 1);
    EXPECT_TRUE(arena.joinButton()->isEnabled());
    // The world's clock is moved forward by hand, so the four seconds pass without real waiting
    // and the notice's end does not depend on the machine's speed.
    w.world->services.time->advance(4000);
    w.world->settle();
    EXPECT_EQ(w.notice(), "");
}

TEST(ArenaScreen, pullingPastTheTopWheelF5AndTheHeroButtonReloadButNotWhileAReloadRuns) {
    // Thirty rows in a window 700 high make the column taller than its viewport. Without something
    // to scroll, the case of a wheel turn away from the top could not be tested.
    ArenaWorld w(true, {1280, 700});
    w.member(30);
    ArenaScreen &arena = w.open();
    ASSERT_EQ(w.reloads(), 1);
    QScrollBar *bar = arena.scrollArea()->verticalScrollBar();
    // The scroll range exists only once the layout is done. Going on earlier would leave the bar
    // at 0, which is the top, and the wheel turn below would count as a pull.
    ASSERT_TRUE(spinUntil([bar] { return bar->maximum() > 0; }));

    // Scrolled down, a wheel upwards scrolls; it is no pull.
    bar->setValue(bar->maximum());
    w.wheelUp();
    EXPECT_EQ(w.reloads(), 1);

    bar->setValue(0);
    // Holding the answers keeps the coming reload running for as long as the checks below need it.
    w.hold = true;
    // Wheel movement at the top adds up: 60 alone starts nothing, and the second 60 completes a
    // full notch of 120 and starts the reload.
    w.wheelUp(60); // half a notch
    EXPECT_EQ(w.reloads(), 1);
    const qsizetype before = w.server.requests().size();
    w.wheelUp(60);
    ASSERT_TRUE(w.server.waitForRequests(int(before) + 4));
    EXPECT_EQ(w.reloads(), 2);
    EXPECT_FALSE(arena.refreshButton()->isEnabled());
    // While it runs, nothing starts another.
    w.wheelUp();
    QTest::keyClick(&arena, Qt::Key_F5);
    w.world->settle();
    // Neither the further wheel turn nor F5 was remembered for later. The count is still 2, and
    // the drag below starts from the same number.
    EXPECT_EQ(w.reloads(), 2);
    w.hold = false;
    w.server.release();
    ASSERT_TRUE(w.idle());

    // Dragging the column down from its top.
    QWidget *viewport = arena.scrollArea()->viewport();
    const QPoint from(viewport->width() / 2, 40);
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    // A pull of 40 pixels must not reload. The next move ends 5 pixels past dragDistance, measured
    // from the point of the press and not from the previous move.
    QTest::mouseMove(viewport, from + QPoint(0, 40));
    EXPECT_EQ(w.reloads(), 2);
    QTest::mouseMove(viewport, from + QPoint(0, arena::PullToRefresh::dragDistance + 5));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(0, arena::PullToRefresh::dragDistance + 5));
    ASSERT_TRUE(w.idle());
    EXPECT_EQ(w.reloads(), 3);

    QTest::keyClick(&arena, Qt::Key_F5);
    ASSERT_TRUE(w.idle());
    EXPECT_EQ(w.reloads(), 4);
    w.press(arena.refreshButton());
    ASSERT_TRUE(w.idle());
    EXPECT_EQ(w.reloads(), 5);
}

TEST(ArenaScreen, aNewSessionWhileTheTabIsShownReloadsAndTheEndOfOneShowsTheInvitation) {
    ArenaWorld w(false);
    ArenaScreen &arena = w.open();
    ASSERT_TRUE(arena.loggedOutCard()->isVisible());
    w.member();
    // This handler replaces the world's own, since logging in also calls paths outside the arena.
    // Arena paths lose their prefix for the lookup, so /api/arena/leaderboard finds the answer
    // scripted as /leaderboard; a path without a script gets an empty object.
    w.server.setFallback([&w](const RecordedRequest &r) {
        if (r.path == "/api/auth/login")
            return ScriptedReply::json(200, R"({"token":"tok-2","user":{"name":"Eva"}})");
        if (r.path == "/api/sync")
            return ScriptedReply::json(200, R"({"data":{}})");
        return w.answers.value(r.path.mid(int(qstrlen("/api/arena"))), ScriptedReply::json(200, "{}"));
    });
    finish(w.world->state().login("eva@example.cz", "heslo1234567"));
    ASSERT_TRUE(w.idle());
    // Opening without a session loaded nothing, so this first load was started by the login alone.
    EXPECT_EQ(w.reloads(), 1);
    EXPECT_FALSE(arena.loggedOutCard()->isVisible());
    EXPECT_EQ(arena.heroTitle()->text(), "Plamen liga");
    // The load must carry the token the login has just returned. The count above already shows
    // that there are arena requests for this loop to look at.
    for (const RecordedRequest &r : w.server.requests())
        if (r.path.startsWith("/api/arena"))
            EXPECT_EQ(r.header("authorization"), "Bearer tok-2");

    // A notification with the same session reloads nothing.
    w.world->state().changed();
    w.world->settle();
    EXPECT_EQ(w.reloads(), 1);

    finish(w.world->state().logout());
    w.world->settle();
    EXPECT_TRUE(arena.loggedOutCard()->isVisible());
    EXPECT_FALSE(arena.scrollArea()->isVisible());
}

TEST(ArenaScreen, answersThatArriveAfterTheTabClosedChangeNothing) {
    ArenaWorld w;
    // Set before the tab is chosen, because choosing it sends the requests at once. They have to
    // be unanswered when the tab is left.
    w.hold = true;
    w.world->shell().selectTab(2);
    w.world->settle();
    ASSERT_TRUE(w.server.waitForRequests(4));
    // A QPointer becomes null when its object is destroyed, so it can prove that leaving the tab
    // deleted the screen. A plain reference would dangle here.
    QPointer<ArenaScreen> arena = &w.screen();
    w.world->shell().selectTab(0);
    w.world->settle();
    EXPECT_TRUE(arena.isNull());
    w.server.release();
    // The condition never holds, so the event loop simply runs for the whole time given and the
    // result is ignored. An answer handler that still used the deleted screen would run in this
    // stretch.
    spinUntil([] { return false; }, 300); // the answers come in
    EXPECT_EQ(w.world->shell().selectedTab(), 0);
    // Nothing is held any more, so the answers did go out and the quiet result is not due to their
    // never being sent.
    EXPECT_EQ(w.server.heldCount(), 0);
}

TEST(ArenaScreen, theOverviewsArenaCardOpensTheArenaTab) {
    ArenaWorld w;
    w.member();
    auto *overview = qobject_cast<OverviewTab *>(w.world->shell().currentTab());
    ASSERT_NE(overview, nullptr);
    overview::ActionCard *card = nullptr;
    // The card is looked up by its title, so the test does not depend on its place among the
    // overview's cards.
    for (overview::ActionCard *c : overview->actionCards())
        if (c->title() == "Zorvi! Arena")
            card = c;
    ASSERT_NE(card, nullptr);
    w.press(card);
    EXPECT_EQ(w.world->shell().selectedTab(), 2);
    ASSERT_TRUE(w.idle());
    EXPECT_EQ(w.screen().heroTitle()->text(), "Plamen liga");
}

TEST(ArenaScreen, theChipsAreTheLeagueFriendsChallengesRewardsAndCompanionInThatOrder) {
    ArenaWorld w;
    w.member();
    w.answer("/rewards/me", 200, R"({"coins": 35})");
    ArenaScreen &arena = w.open();
    EXPECT_EQ(ArenaScreen::shownSections(), (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_TRUE(arena.chip(0)->isChecked());
    w.press(arena.chip(ArenaScreen::Rewards));
    EXPECT_EQ(arena.section(), 3);
    // qobject_cast gives null for another type, so this also checks that the chip placed the right
    // kind of section.
    auto *rewards = qobject_cast<RewardsTab *>(arena.placedSection());
    ASSERT_NE(rewards, nullptr);
    // The rewards section makes its own request for its profile, so the test waits for the
    // section's state and not only for the screen's.
    ASSERT_TRUE(spinUntil([rewards] { return rewards->profile().has_value() && !rewards->loading(); }));
    EXPECT_EQ(rewards->metricValues()[1], "35");
    w.press(arena.chip(ArenaScreen::Companion));
    EXPECT_EQ(arena.section(), 4);
    EXPECT_FALSE(arena.chip(0)->isChecked());
    EXPECT_FALSE(arena.leagueSection()->isVisible());
    auto *companion = qobject_cast<Arena08SettingsTab *>(arena.placedSection());
    ASSERT_NE(companion, nullptr);
    EXPECT_TRUE(companion->isVisible());
    EXPECT_TRUE(companion->loaded());
    // Nothing was changed or scripted for the companion, so 19 and the switched-off daily reminder
    // are its starting values.
    EXPECT_EQ(companion->settings().hour, 19);
    EXPECT_FALSE(companion->settings().daily);
    // The full list of labels shows that the section holds nothing but its heading, its subtitle
    // and the note about Android; the label of a setting would appear here as an extra entry.
    QStringList texts;
    for (QLabel *l : companion->findChildren<QLabel *>())
        texts << l->text();
    EXPECT_EQ(texts, (QStringList{"Zorvi! všude s tebou", "Widgety na ploše a oznámení přesně podle tebe.",
                                  "Widgety a místní oznámení jsou dostupné v aplikaci pro Android. Na Windows "
                                  "zůstávají kurzy, Arena a synchronizace beze změny."}));
    // Each new screen starts on the league.
    w.world->shell().selectTab(0);
    // Leaving the tab destroys the screen, so `arena` and the section pointers must not be used
    // from here on. open() returns the new screen.
    w.world->settle();
    EXPECT_EQ(w.open().section(), 0);
}

// ---- Friends

TEST(ArenaFriends, theCodeIsCopiedAndARequestIsSentTrimmedAndEmptiedAfterSuccess) {
    ArenaWorld w;
    w.member();
    w.answer("/friends", 200, R"({"friends":[],"incoming":[],"outgoing":[]})");
    ArenaScreen &arena = w.open();
    w.press(arena.chip(ArenaScreen::Friends));
    arena::FriendsSection *friends = arena.friendsSection();
    EXPECT_EQ(friends->codeText()->text(), "K7M2Q9XR");
    EXPECT_EQ(friends->incomingHeading()->text(), "Čekající žádosti (0)");
    EXPECT_EQ(friends->friendsHeading()->text(), "Moji přátelé (0)");
    EXPECT_TRUE(friends->noIncomingText()->isVisible());
    EXPECT_TRUE(friends->noFriendsText()->isVisible());
    // An empty outgoing list hides its heading, whereas the other two lists keep theirs with a
    // count of 0 and an explaining text.
    EXPECT_FALSE(friends->outgoingHeading()->isVisible());

    ASSERT_TRUE(friends->copyButton()->isEnabled());
    // Emptied first so that text left over from an earlier copy cannot pass for the result of this
    // button.
    QGuiApplication::clipboard()->clear();
    w.press(friends->copyButton());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "K7M2Q9XR");
    EXPECT_EQ(w.notice(), "Kód zkopírován.");

    // A failure keeps the typed text.
    w.answer("/friends/request", 404, R"({"error":"Kód nenalezen."})");
    friends->codeField()->lineEdit()->setFocus(Qt::TabFocusReason);
    typeText(friends->codeField()->lineEdit(), "  ab12cd9x ");
    w.press(friends->sendButton());
    ASSERT_TRUE(w.idle());
    EXPECT_EQ(w.notice(), "Kód nenalezen.");
    EXPECT_EQ(friends->codeField()->text(), "  ab12cd9x ");
    // Only the text sent is trimmed. The field keeps its spaces after a failure, so the user can
    // correct exactly what was typed.
    EXPECT_EQ(w.lastBody("/friends/request"), R"({"friendCode":"ab12cd9x"})");

    w.answer("/friends/request", 200, "{}");
    // Scripted before sending, because the reload after the success fetches the list again and
    // must find the new request in it.
    w.answer("/friends", 200, R"({"friends":[],"incoming":[],"outgoing":[{"id":"r-1","name":"Ota"}]})");
    // Return in the field sends just like the button. The text is still the one that failed
    // before, so nothing is typed again.
    QTest::keyClick(friends->codeField()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(w.idle());
    EXPECT_EQ(friends->codeField()->text(), "");
    EXPECT_EQ(friends->outgoingHeading()->text(), "Odeslané žádosti (1)");
    EXPECT_TRUE(friends->outgoingHeading()->isVisible());
    ASSERT_EQ(friends->outgoingRows().size(), 1);
    EXPECT_EQ(friends->outgoingRows()[0]->name(), "Ota");

    // The input keeps its text while the user looks at another section.
    typeText(friends->codeField()->lineEdit(), "XY");
    w.press(arena.chip(ArenaScreen::Challenges));
    w.press(arena.chip(ArenaScreen::Friends));
    EXPECT_EQ(friends->codeField()->text(), "XY");
}

TEST(ArenaFriends, withoutAFriendCodeTheCopyButtonIsDisabled) {
    ArenaWorld w;
    // The answer has no friend code. Copying would put an empty text on the clipboard, hence the
    // disabled button.
    w.answer("/me", 200, R"({"optedIn":true})");
    ArenaScreen &arena = w.open();
    w.press(arena.chip(ArenaScreen::Friends));
    EXPECT_EQ(arena.friendsSection()->codeText()->text(), "");
    EXPECT_FALSE(arena.friendsSection()->copyButton()->isEnabled());
}

TEST(ArenaFriends, everyAnswerSendsTheEntrysIdBackAsItCame) {
    struct Case {
        const char *list; // "incoming", "friends" or "outgoing"
        int button;       // among the row's buttons
        QByteArray path, body;
    };
    // The ids are a number, a string and an object. Each must go back as the same JSON value:
    // turning 7 into "7" or dropping an id that is not a string would fail. For an incoming
    // request button 0 accepts and button 1 declines.
    const Case cases[] = {
        {"incoming", 0, "/friends/respond", R"({"requestId":7,"accept":true})"},
        {"incoming", 1, "/friends/respond", R"({"requestId":7,"accept":false})"},
        {"friends", 0, "/friends/remove", R"({"requestId":"f-1"})"},
        {"outgoing", 0, "/friends/remove", R"({"requestId":{"k":2}})"},
    };
    for (const Case &c : cases) {
        // A new world for each case keeps the count of reloads and the last body free of the
        // previous case: one load on opening and one after the action make 2.
        ArenaWorld w;
        w.member();
        w.answer("/friends", 200, R"({"incoming":[{"id":7,"name":"Ota"}],"friends":[{"id":"f-1"}],
                                      "outgoing":[{"id":{"k":2},"name":"Iva"}]})");
        ArenaScreen &arena = w.open();
        w.press(arena.chip(ArenaScreen::Friends));
        arena::FriendsSection *friends = arena.friendsSection();
        ASSERT_EQ(friends->incomingRows().size(), 1);
        ASSERT_EQ(friends->friendRows().size(), 1);
        // The entry has no name, so the row shows the general word for a player.
        EXPECT_EQ(friends->friendRows()[0]->name(), "Hráč");
        const QString list = QString::fromLatin1(c.list);
        PersonRow *row = list == "incoming" ? friends->incomingRows()[0]
                         : list == "friends" ? friends->friendRows()[0]
                                             : friends->outgoingRows()[0];
        w.press(row->buttons()[c.button]);
        ASSERT_TRUE(w.idle());
        EXPECT_EQ(w.lastBody(c.path), c.body) << c.list << c.button;
        EXPECT_EQ(w.reloads(), 2);
    }
}

TEST(ArenaFriends, whileAnActionRunsEveryButtonOfTheSectionIsDisabled) {
    ArenaWorld w;
    w.member();
    w.answer("/friends", 200, R"({"incoming":[{"id":1,"name":"Ota"}],"friends":[{"id":2,"name":"Iva"}],
                                  "outgoing":[{"id":3,"name":"Ema"}]})");
    ArenaScreen &arena = w.open();
    w.press(arena.chip(ArenaScreen::Friends));
    arena::FriendsSection *friends = arena.friendsSection();
    w.hold = true;
    const qsizetype before = w.server.requests().size();
    click(friends->friendRows()[0]->buttons()[0]);
    ASSERT_TRUE(w.server.waitForRequests(int(before) + 1));
    EXPECT_FALSE(friends->sendButton()->isEnabled());
    // The three lists are joined to cover rows that were not clicked as well. One action locks
    // them all, so a second request cannot start from another row.
    for (PersonRow *row : friends->incomingRows() + friends->friendRows() + friends->outgoingRows())
        for (IconButton *b : row->buttons())
            EXPECT_FALSE(b->isEnabled()) << b->toolTip().toStdString();
    w.hold = false;
    ASSERT_TRUE(spinUntil([&] {
        w.server.release();
        return !arena.busy();
    }));
}

// ---- Challenges

TEST(ArenaChallenges, aMemberPicksAnAnswerChecksItAndKeepsTheChoiceAfterAWrongOne) {
    ArenaWorld w;
    w.member();
    // The first challenge has a number as id and a category, the second a text id and no category.
    // Both kinds have to work for the choice, the request and the subtitle.
    w.answer("/challenges", 200, R"({"challenges":[
        {"id":5,"question":"Který tag vytvoří odkaz?","category":"HTML","choices":["<p>","<a>"],"solved":false},
        {"id":"c-2","question":"Barva textu?","choices":["color"],"solved":true}]})");
    ArenaScreen &arena = w.open();
    w.press(arena.chip(ArenaScreen::Challenges));
    arena::ChallengesSection *section = arena.challengesSection();
    // One of two is solved, which gives the text 1 / 2 and the bar 0.5.
    EXPECT_EQ(section->summaryLine()->text(), "1 / 2 vyřešeno tento týden");
    EXPECT_DOUBLE_EQ(section->progress()->value(), 0.5);
    ASSERT_EQ(section->cards().size(), 2);
    ChallengeCard *open = section->cards()[0];
    EXPECT_FALSE(open->body()->isVisible());
    w.press(open->header());
    ASSERT_TRUE(open->body()->isVisible());
    EXPECT_FALSE(open->note()->isVisible());
    ASSERT_TRUE(open->checkButton()->isVisible());
    EXPECT_FALSE(open->checkButton()->isEnabled());
    w.press(open->options()[1]);
    // Choices are kept by the id as text, so the number 5 is found under "5". The value is the
    // index into choices, here 1 for "<a>".
    EXPECT_EQ(arena.chosenAnswers().at("5"), 1);
    EXPECT_TRUE(open->options()[1]->isSelected());
    ASSERT_TRUE(open->checkButton()->isEnabled());

    w.answer("/challenges/submit", 200, R"({"correct":false,"message":"Špatně. Zbývají 4 pokusy."})");
    w.press(open->checkButton());
    ASSERT_TRUE(w.idle());
    // The id goes out in its text form, unlike the friends' ids, which are returned with the type
    // they came in.
    EXPECT_EQ(w.lastBody("/challenges/submit"), R"({"challengeId":"5","answerIndex":1})");
    EXPECT_EQ(w.notice(), "Špatně. Zbývají 4 pokusy.");
    // Rebuilt after the reload: still open, the choice still made.
    open = section->cards()[0];
    // Expansion and choice have to live outside the card, since the reload replaced it. Kept in
    // the card, both would be lost after every wrong answer.
    EXPECT_TRUE(open->isExpanded());
    EXPECT_TRUE(open->options()[1]->isSelected());

    // Attempts used up: the notice says so and nothing reloads.
    const int reloads = w.reloads();
    w.answer("/challenges/submit", 429, R"({"error":"Na tuto otázku už nemáš další pokusy."})");
    w.press(open->checkButton());
    ASSERT_TRUE(w.idle());
    EXPECT_EQ(w.notice(), "Na tuto otázku už nemáš další pokusy.");
    EXPECT_EQ(w.reloads(), reloads);

    // The expansion survives a change of section.
    w.press(arena.chip(ArenaScreen::League));
    w.press(arena.chip(ArenaScreen::Challenges));
    EXPECT_TRUE(section->cards()[0]->body()->isVisible());

    // A solved one: "Splněno", options locked, no button.
    ChallengeCard *solved = section->cards()[1];
    w.press(solved->header());
    // Without a category the subtitle starts with "Kód". The other card names its own category and
    // shows the +20 XP of an unsolved challenge, although its data holds no such figure.
    EXPECT_EQ(solved->subtitle()->text(), "Kód • Splněno");
    EXPECT_EQ(open->subtitle()->text(), "HTML • +20 XP");
    EXPECT_FALSE(solved->options()[0]->isEnabled());
    EXPECT_FALSE(solved->checkButton()->isVisible());
}

TEST(ArenaChallenges, theNoticeAfterAnAnswerComesFromItsMessageOrItsVerdict) {
    // A message from the service wins. Without one, only a true "correct" brings praise; false and
    // a missing member give the same text, so {} counts as a wrong answer.
    const std::pair<QByteArray, QString> cases[] = {
        {R"({"correct":true})", "Výborně!"},
        {R"({"correct":false})", "Zkus to znovu."},
        {R"({})", "Zkus to znovu."},
        {R"({"correct":true,"message":"Správně! +20 XP"})", "Správně! +20 XP"},
    };
    for (const auto &[answer, notice] : cases) {
        ArenaWorld w;
        w.member();
        w.answer("/challenges", 200, R"({"challenges":[{"id":"c","question":"?","choices":["a","b"]}]})");
        ArenaScreen &arena = w.open();
        arena.selectSection(ArenaScreen::Challenges);
        // State is set through the screen's own methods here, since the clicks are covered above.
        // The card must be open and an answer chosen before its check button can be pressed.
        arena.setExpanded("c", true);
        arena.choose("c", 0);
        w.world->settle();
        w.answer("/challenges/submit", 200, answer);
        w.press(arena.challengesSection()->cards()[0]->checkButton());
        ASSERT_TRUE(w.idle());
        EXPECT_EQ(w.notice(), notice) << answer.constData();
    }
}

TEST(ArenaChallenges, outsideTheLeagueEveryCardIsLockedWithTheNoteAndNoButton) {
    ArenaWorld w;
    w.answer("/me", 200, R"({"optedIn":false})");
    // Two challenges have no id and the third has no choices, so the test also covers incomplete
    // data. None says whether it is solved, which counts as unsolved in the 0 / 3 below.
    w.answer("/challenges", 200, R"({"challenges":[{"question":"Jedna?","choices":["a","b"]},
                                                   {"question":"Druhá?","choices":["c"]},
                                                   {"id":"x","question":"Třetí?","choices":[]}]})");
    ArenaScreen &arena = w.open();
    w.press(arena.chip(ArenaScreen::Challenges));
    const QList<ChallengeCard *> cards = arena.challengesSection()->cards();
    ASSERT_EQ(cards.size(), 3);
    // The two without an id share one expansion.
    w.press(cards[0]->header());
    EXPECT_TRUE(cards[1]->isExpanded());
    EXPECT_FALSE(cards[2]->isExpanded());
    // The third card is left out because it stayed closed: a note inside a closed card is not
    // visible, whatever its state.
    for (ChallengeCard *card : {cards[0], cards[1]}) {
        EXPECT_TRUE(card->note()->isVisible());
        EXPECT_FALSE(card->checkButton()->isVisible());
        for (auto *option : card->options())
            EXPECT_FALSE(option->isEnabled());
    }
    EXPECT_TRUE(cards[2]->options().isEmpty());
    EXPECT_EQ(arena.challengesSection()->summaryLine()->text(), "0 / 3 vyřešeno tento týden");
}

TEST(ArenaChallenges, withoutChallengesTheSummaryCountsNoneAndTheBarIsEmpty) {
    ArenaWorld w;
    w.member();
    ArenaScreen &arena = w.open();
    w.press(arena.chip(ArenaScreen::Challenges));
    EXPECT_EQ(arena.challengesSection()->summaryLine()->text(), "0 / 0 vyřešeno tento týden");
    // With no challenges there is nothing to divide by, so the share must be a plain 0.
    EXPECT_EQ(arena.challengesSection()->progress()->value(), 0.0);
    EXPECT_TRUE(arena.challengesSection()->cards().isEmpty());
}

} // namespace zorvi
