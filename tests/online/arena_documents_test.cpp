/*
 * Checks the functions that turn the Arena's JSON answers into the values the views show. Each
 * test passes small documents with absent, null or wrongly typed members and compares the result
 * with the expected defaults. No server or application state is involved, so the tests are
 * independent of each other and of any order.
 */
#include "app/online/ArenaDocuments.h"

#include <gtest/gtest.h>

namespace zorvi {
using namespace zorvi::arena;

namespace {

Json parsed(const char *text) { return Json::parse(text); }

} // namespace

TEST(ArenaDocuments, playerRowsShowEveryMemberAsItComesWithTheDefaultsForWhatIsMissing) {
    struct Case {
        const char *player;
        const char *rank, *initial, *name, *xp;
        bool isMe;
        Zone zone;
    };
    // A missing or null name becomes the default, while an empty one stays empty; both get "?" as
    // their initial. Numbers and numeric texts read alike, but isMe needs a real boolean, so
    // "true" as text does not count. An unknown zone falls back to waiting. The emoji takes two
    // UTF-16 units, so the initial must be a whole character and not the first QChar.
    const Case cases[] = {
        {R"({"rank":1,"name":"eva","xp":120,"isMe":true,"zone":"up"})", "1.", "E", "eva (ty)", "120 XP", true, Zone::Up},
        {R"({"rank":"2","name":"Řehoř","xp":"95","zone":"down"})", "2.", "Ř", "Řehoř", "95 XP", false, Zone::Down},
        {R"({"rank":3,"name":"","xp":0,"isMe":"true","zone":"waiting"})", "3.", "?", "", "0 XP", false, Zone::Waiting},
        {R"({"rank":4})", "4.", "?", "Hráč", "0 XP", false, Zone::Waiting},
        {R"({"rank":5,"name":null,"xp":null,"zone":"sideways"})", "5.", "?", "Hráč", "0 XP", false, Zone::Waiting},
        {R"({"rank":6,"name":42,"xp":12.5,"zone":{"up":true}})", "6.", "4", "42", "12.5 XP", false, Zone::Waiting},
        {R"({"rank":7,"name":"😀 smajlík","xp":1})", "7.", "😀", "😀 smajlík", "1 XP", false, Zone::Waiting},
    };
    for (const Case &c : cases) {
        // Every player gets a board of its own, so a row cannot borrow anything from a neighbour.
        Json board = Json::object();
        board["players"] = Json::array({parsed(c.player)});
        const std::vector<PlayerLine> lines = playerLines(board);
        // Must stop the test, since front() on an empty vector is undefined.
        ASSERT_EQ(lines.size(), 1u) << c.player;
        const PlayerLine &l = lines.front();
        EXPECT_EQ(l.rank, QString::fromUtf8(c.rank)) << c.player;
        EXPECT_EQ(l.initial, QString::fromUtf8(c.initial)) << c.player;
        EXPECT_EQ(l.name, QString::fromUtf8(c.name)) << c.player;
        EXPECT_EQ(l.xp, QString::fromUtf8(c.xp)) << c.player;
        EXPECT_EQ(l.isMe, c.isMe) << c.player;
        EXPECT_EQ(l.zone, c.zone) << c.player;
    }
}

TEST(ArenaDocuments, membersOfAnUnexpectedKindCountAsMissing) {
    // Both members are present but of the wrong kind: a text instead of a boolean and an array
    // instead of an object. The results must equal those for no document at all.
    const auto me = std::optional<Json>(parsed(R"({"optedIn":"true","league":["Zlato"]})"));
    EXPECT_FALSE(optedIn(me));
    EXPECT_EQ(leagueOf(me).name, "Jiskra");
    EXPECT_EQ(leagueOf(me).symbol, "⚡");
    EXPECT_EQ(leagueOf(std::nullopt).name, "Jiskra");
    const auto league = std::optional<Json>(parsed(R"({"optedIn":true,"league":{"name":"Plamen","symbol":3}})"));
    EXPECT_TRUE(optedIn(league));
    EXPECT_EQ(leagueOf(league).name, "Plamen");
    EXPECT_EQ(leagueOf(league).symbol, "3");

    // Entries that are not objects count in the group but get no row.
    const auto board = std::optional<Json>(parsed(R"({"players":[{"rank":1},7,"x"]})"));
    // The count and the rows differ on purpose: the array has three entries, but 7 and "x" are not
    // objects, which leaves one row.
    EXPECT_EQ(playerCount(board), 3);
    EXPECT_EQ(playerLines(board).size(), 1u);
    EXPECT_EQ(playerCount(std::optional<Json>(parsed(R"({"players":{"rank":1}})"))), 0);

    // Every list is read on its own: the text under friends empties only that list, and the 3 in
    // outgoing is skipped without losing the entry after it.
    const FriendLists lists = friendLists(parsed(R"({"incoming":[{"id":7,"name":"Ota"},{"name":"Bez id"}],
                                                     "friends":"nikdo","outgoing":[3,{"id":"r-2"}]})"));
    ASSERT_EQ(lists.incoming.size(), 2u);
    EXPECT_EQ(lists.incoming[0].id, Json(7));
    // A person without an id keeps their row, with a null id.
    EXPECT_TRUE(lists.incoming[1].id.is_null());
    EXPECT_TRUE(lists.friends.empty());
    ASSERT_EQ(lists.outgoing.size(), 1u);
    EXPECT_EQ(lists.outgoing[0].id, Json("r-2"));
    EXPECT_EQ(lists.outgoing[0].name, "Hráč");
}

TEST(ArenaDocuments, challengesReadTheirIdAsTextAndDefaultTheRest) {
    // The first entry has every member, with choices of mixed kinds that all become text. The
    // second has only wrongly typed ones, which must give defaults without dropping the entry.
    const auto doc = std::optional<Json>(parsed(R"({"challenges":[
        {"id":5,"question":"Který tag?","category":"HTML","choices":["<p>",1,true],"solved":true},
        {"choices":"žádné","solved":"true"}]})"));
    const std::vector<Challenge> list = challengesOf(doc);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].id, "5");
    EXPECT_EQ(list[0].question, "Který tag?");
    EXPECT_EQ(list[0].choices, (QStringList{"<p>", "1", "true"}));
    EXPECT_TRUE(list[0].solved);
    EXPECT_EQ(list[1].id, "");
    EXPECT_EQ(list[1].question, "");
    EXPECT_EQ(list[1].category, "Kód");
    EXPECT_TRUE(list[1].choices.isEmpty());
    EXPECT_FALSE(list[1].solved);
}

TEST(ArenaDocuments, theNoticeAfterAnAnswerPrefersItsMessage) {
    // Only a real true counts as correct, so the text "true" gives the same notice as a wrong
    // answer. A null message is treated as absent.
    const std::pair<const char *, const char *> cases[] = {
        {R"({"correct":true})", "Výborně!"},
        {R"({"correct":false})", "Zkus to znovu."},
        {R"({})", "Zkus to znovu."},
        {R"({"correct":"true"})", "Zkus to znovu."},
        {R"({"correct":false,"message":"Špatně, zbývají 3 pokusy."})", "Špatně, zbývají 3 pokusy."},
        {R"({"correct":true,"message":"Správně! +20 XP"})", "Správně! +20 XP"},
        {R"({"correct":true,"message":null})", "Výborně!"},
    };
    for (const auto &[answer, notice] : cases)
        EXPECT_EQ(answerNotice(parsed(answer)), QString::fromUtf8(notice)) << answer;
}

TEST(ArenaDocuments, theReminderHourIsClampedToSevenToTwentyOne) {
    // Whole numbers are clamped: 5 becomes 7 and 23 becomes 21. Anything else, such as 12.5, "8"
    // or no hour, gives the default of 19. The last value is the largest unsigned 64-bit number;
    // narrowed to a signed type before clamping it would turn into -1 and give 7 instead of 21.
    const std::pair<const char *, int> cases[] = {
        {R"({"hour":5})", 7},         {R"({"hour":23})", 21},       {R"({"hour":19})", 19},
        {R"({"hour":7})", 7},         {R"({"hour":21})", 21},       {R"({"hour":-3})", 7},
        {R"({"hour":12.5})", 19},     {R"({"hour":"8"})", 19},      {R"({})", 19},
        {R"({"hour":18446744073709551615})", 21},
    };
    for (const auto &[record, hour] : cases)
        EXPECT_EQ(companionSettings(parsed(record)).hour, hour) << record;
    // The 1 shows that a number does not pass for a boolean.
    const CompanionSettings s = companionSettings(parsed(R"({"daily":true,"weekly":true,"permission":1})"));
    EXPECT_TRUE(s.daily);
    EXPECT_FALSE(s.permission);
}

} // namespace zorvi
