// The Arena end to end: three learners, each with the application's own
// shell and arena screen (offscreen, driven by real input events), against
// the real zorvi-server. They join the league, one answers a challenge, one
// sends a friend request that another accepts on their own screen, and the
// leaderboard and the lists show it after the reload.
#include "support/SmtpSink.h"
#include "support/TestClient.h"
#include "tests/online/views/ArenaWorld.h"

#include "app/ui/views/Widgets.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace zorvi {
using namespace zorvi::test;
using server::test::SmtpSink;
using server::test::TestServer;

namespace {

const QString password = QStringLiteral("heslo-na-zkousku");

// One learner's computer: in-memory stores, virtual time, the real HTTP
// client trusting the test CA, and the shell on the "Arena" tab.
struct Learner {
    Learner(const QString& apiBase, const QString& name, SmtpSink& mail, std::size_t mailsSoFar)
        : email(name.toLower() + QStringLiteral("@skola.cz"))
    {
        world = std::make_unique<ShellWorld>(
            shellScreens(), QSize{1280, 900}, [&](TestServices& s) { s.useService(apiBase); });
        finish(world->state().registerAccount(name, email, password));
        const std::string code = mail.codeFor(email.toStdString(), mailsSoFar + 1);
        EXPECT_EQ(code.size(), 6u) << email.toStdString();
        finish(world->state().verify(email, QString::fromStdString(code)));
        EXPECT_TRUE(world->state().token());
        world->shell().selectTab(2);
        world->settle();
        EXPECT_TRUE(idle());
    }

    ArenaScreen& arena() { return *qobject_cast<ArenaScreen*>(world->shell().currentTab()); }
    // No reload or action runs, and rebuilt rows have shown.
    bool idle()
    {
        const bool done = spinUntil([&] { return !arena().loading() && !arena().busy(); }, 30000);
        world->settle();
        return done;
    }
    void press(QWidget* w)
    {
        ASSERT_TRUE(w->isVisible());
        ASSERT_TRUE(w->isEnabled());
        click(w);
        world->settle();
        ASSERT_TRUE(idle());
    }
    void reload() { press(arena().refreshButton()); }
    QStringList names(const QList<arena::PersonRow*>& rows)
    {
        QStringList out;
        for (arena::PersonRow* row : rows)
            out << row->name();
        return out;
    }

    QString email;
    std::unique_ptr<ShellWorld> world;
};

}  // namespace

TEST(ArenaScreenApp, threeLearnersJoinAnswerAndBecomeFriendsThroughTheirScreens)
{
    SmtpSink mail;
    TestServer server(mail.serverArgs());
    const QString apiBase = QStringLiteral("https://127.0.0.1:%1").arg(server.process().port());

    Learner eva(apiBase, QStringLiteral("Eva"), mail, 0);
    Learner ota(apiBase, QStringLiteral("Ota"), mail, 1);
    Learner iva(apiBase, QStringLiteral("Iva"), mail, 2);

    // Before joining: the join panel and no name in any group.
    for (Learner* l : {&eva, &ota, &iva}) {
        ArenaScreen& arena = l->arena();
        ASSERT_FALSE(arena.errorPanel()->isVisible()) << arena.errorText()->text().toStdString();
        ASSERT_TRUE(arena.joinPanel()->isVisible()) << l->email.toStdString();
        EXPECT_EQ(arena.heroTitle()->text(), "Jiskra liga");
        l->press(arena.joinButton());
        EXPECT_FALSE(arena.joinPanel()->isVisible());
        EXPECT_TRUE(arena.leagueSection()->boardCard()->isVisible());
    }

    // Eva answers the first of the week's challenges until it is solved.
    ArenaScreen& evaArena = eva.arena();
    eva.press(evaArena.chip(ArenaScreen::Challenges));
    arena::ChallengesSection* challenges = evaArena.challengesSection();
    ASSERT_EQ(challenges->cards().size(), 5);
    EXPECT_EQ(challenges->summaryLine()->text(), "0 / 5 vyřešeno tento týden");
    eva.press(challenges->cards()[0]->header());
    const int choices = int(challenges->cards()[0]->options().size());
    ASSERT_GE(choices, 2);
    for (int choice = 0; choice < choices && !challenges->cards()[0]->challenge().solved; ++choice) {
        eva.press(challenges->cards()[0]->options()[choice]);
        eva.press(challenges->cards()[0]->checkButton());
        EXPECT_FALSE(eva.world->pages().noticeText().isEmpty());
    }
    arena::ChallengeCard* solved = challenges->cards()[0];
    ASSERT_TRUE(solved->challenge().solved);
    EXPECT_TRUE(solved->subtitle()->text().endsWith(QStringLiteral(" • Splněno")));
    EXPECT_FALSE(solved->checkButton()->isVisible());
    EXPECT_EQ(challenges->summaryLine()->text(), "1 / 5 vyřešeno tento týden");
    EXPECT_EQ(evaArena.heroChips()[0]->text(), "20 týdenních XP");

    // Eva asks Ota by his code, typed in small letters with spaces.
    eva.press(evaArena.chip(ArenaScreen::Friends));
    ArenaScreen& otaArena = ota.arena();
    ota.press(otaArena.chip(ArenaScreen::Friends));
    const QString otaCode = otaArena.friendsSection()->codeText()->text();
    ASSERT_EQ(otaCode.size(), 8);
    arena::FriendsSection* evaFriends = evaArena.friendsSection();
    evaFriends->codeField()->lineEdit()->setFocus(Qt::TabFocusReason);
    typeText(evaFriends->codeField()->lineEdit(), QStringLiteral(" ") + otaCode.toLower() + QStringLiteral(" "));
    eva.press(evaFriends->sendButton());
    EXPECT_EQ(evaFriends->codeField()->text(), ""); // emptied once the service took it
    EXPECT_EQ(eva.names(evaFriends->outgoingRows()), QStringList{"Ota"});
    EXPECT_EQ(evaFriends->outgoingHeading()->text(), "Odeslané žádosti (1)");

    // Ota sees it after his reload and accepts it on his own screen.
    ota.reload();
    arena::FriendsSection* otaFriends = otaArena.friendsSection();
    ASSERT_EQ(ota.names(otaFriends->incomingRows()), QStringList{"Eva"});
    EXPECT_EQ(otaFriends->incomingHeading()->text(), "Čekající žádosti (1)");
    ota.press(otaFriends->incomingRows()[0]->buttons()[0]); // "Přijmout"
    EXPECT_TRUE(otaFriends->incomingRows().isEmpty());
    EXPECT_EQ(ota.names(otaFriends->friendRows()), QStringList{"Eva"});

    // Eva's reload: a friend, nothing pending; the league with Eva ahead.
    eva.reload();
    EXPECT_EQ(eva.names(evaFriends->friendRows()), QStringList{"Ota"});
    EXPECT_TRUE(evaFriends->outgoingRows().isEmpty());
    EXPECT_FALSE(evaFriends->outgoingHeading()->isVisible());
    eva.press(evaArena.chip(ArenaScreen::League));
    const QList<arena::PlayerRow*> rows = evaArena.leagueSection()->rows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->line().name, "Eva (ty)");
    EXPECT_EQ(rows[0]->line().xp, "20 XP");
    EXPECT_EQ(rows[0]->line().rank, "1.");
    QStringList others = {rows[1]->line().name, rows[2]->line().name};
    others.sort();
    EXPECT_EQ(others, (QStringList{"Iva", "Ota"}));
    EXPECT_EQ(evaArena.leagueSection()->groupLine()->text(), "Skupina: 3/30 • Obnova v pondělí 00:00 UTC");
    EXPECT_TRUE(evaArena.leagueSection()->fewPlayersNote()->isVisible());

    // Iva's board shows the same group, with her own row marked.
    iva.reload();
    const QList<arena::PlayerRow*> ivaRows = iva.arena().leagueSection()->rows();
    ASSERT_EQ(ivaRows.size(), 3);
    EXPECT_EQ(ivaRows[0]->line().name, "Eva");
    int marked = 0;
    for (arena::PlayerRow* row : ivaRows)
        marked += row->line().isMe ? 1 : 0;
    EXPECT_EQ(marked, 1);
}

}  // namespace zorvi
