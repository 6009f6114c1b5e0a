// Scenes of the arena tab: without a session, loading, unreachable, before
// joining, the league at 11 and 30 players (also narrow), friends with and
// without entries, the challenges for a member and for a non-member, and
// the companion section. The service is a stand-in that answers every arena
// path with a fixed document.

#include "tools/zorvi-shots/Scene.h"

#include "app/core/AppState.h"
#include "app/core/Catalogue.h"
#include "app/online/views/ArenaScreen.h"
#include "app/platform/MemoryStores.h"
#include "app/platform/VirtualTime.h"
#include "app/shell/views/AppShell.h"
#include "app/shell/views/ZorviBoot.h"

#include <QCoro/QCoroTimer>
#include <QMap>

#include <functional>

namespace zorvi::shots {

namespace {

// Monday 2 March 2026, 10:00 in Prague.
constexpr qint64 arenaSceneNowMs = 1772442000000;

// Answers each arena path with its document, or never (the loading scene).
class ArenaStandIn final : public HttpClient {
public:
    QMap<QString, QByteArray> documents; // by path below /api/arena
    bool silent = false;

    // The request is taken by value so that it lives in the coroutine's frame and is still there
    // after a suspension.
    QCoro::Task<HttpResponse> exchange(HttpRequest request) override {
        // An hour is far beyond the 20 s a scene may take to settle, so in practice the request
        // stays open until the picture is taken.
        if (silent)
            co_await QCoro::sleepFor(std::chrono::hours(1));
        // Cuts the prefix by its length: "/api/arena/me" becomes "/me". A path without a document
        // gets "{}" with status 200, so a scene lists just the documents it cares about.
        const QString path = request.url.path().mid(QStringLiteral("/api/arena").size());
        co_return HttpResponse{200, documents.value(path, QByteArrayLiteral("{}"))};
    }
};

// The defaults describe a player in the league "Jiskra" with 140 XP, so most scenes pass only
// optedIn. The prestige is 2 for all of them.
QByteArray meDocument(bool optedIn, const char *league = "Jiskra", const char *symbol = "⚡", int xp = 140,
                      const char *code = "K7M2Q9XR") {
    Json me = Json::object();
    me["optedIn"] = optedIn;
    me["league"] = {{"name", league}, {"symbol", symbol}};
    me["weeklyXp"] = xp;
    me["prestige"] = 2;
    me["friendCode"] = code;
    return QByteArray::fromStdString(me.dump());
}

// A group of `count` players ordered by XP; the user is at `myRank`. Zones
// as the service computes them: none below 12 players.
QByteArray boardDocument(int count, int myRank) {
    static const char *const names[] = {"Kuba_dev", "Terka", "Matěj", "Anička", "Vojta", "Eliška", "Ondra", "Natálka",
                                        "Filip", "Zuzka", "Adam", "Klárka", "Šimon", "Bára", "Tonda", "Lucka",
                                        "Dominik", "Verča", "Marek", "Jana", "Pepa", "Sofie", "Lukáš", "Amálie",
                                        "Tadeáš", "Julie", "Štěpán", "Kristýna", "Radek", "Nela"};
    Json players = Json::array();
    // With 11 players both zones are 0, so everyone is "waiting". With 30, up = 10 and down = 5:
    // ranks 1 to 10 go up, 11 to 25 wait and 26 to 30 go down. A count of 0 skips the loop and
    // leaves an empty list.
    const int up = count >= 12 ? count / 3 : 0;
    const int down = count >= 12 ? count / 6 : 0;
    for (int rank = 1; rank <= count; ++rank) {
        Json p = Json::object();
        p["rank"] = rank;
        // The remainder keeps the index inside the 30 names for larger groups. The user's entry
        // takes the place of the name at that rank, so nobody is shifted.
        p["name"] = rank == myRank ? "Eva" : names[(rank - 1) % 30];
        // Falls with the rank but not evenly: of 11 players the first three have 225, 210 and 180.
        // The extra term changes by at most 10 between neighbours, less than the step of 20, so
        // the order by rank is also the order by XP.
        p["xp"] = 20 * (count - rank + 1) + (rank % 3) * 5;
        p["isMe"] = rank == myRank;
        p["zone"] = rank <= up ? "up" : rank > count - down ? "down" : "waiting";
        players.push_back(std::move(p));
    }
    Json board = Json::object();
    board["groupSize"] = count;
    board["players"] = std::move(players);
    return QByteArray::fromStdString(board.dump());
}

// Covers uneven input on purpose: one incoming id is a number where the others are strings, and
// its name is very long.
const QByteArray someFriends = R"({
  "incoming": [{"id": "r-11", "name": "Matěj"}, {"id": 12, "name": "Natálka s moc dlouhou přezdívkou do ligy"}],
  "friends": [{"id": "f-1", "name": "Terka"}, {"id": "f-2", "name": "Kuba_dev"}, {"id": "f-3", "name": "Zuzka"}],
  "outgoing": [{"id": "r-9", "name": "Ondra"}]})";

// c-1 and c-4 are solved, the other three are not. The challenges scenes name c-1 and c-2 by id,
// so these two must stay one solved and one unsolved.
const QByteArray weekChallenges = R"({"challenges": [
  {"id": "c-1", "question": "Který tag vytvoří odkaz?", "category": "HTML", "choices": ["<a>", "<link>", "<href>", "<url>"], "solved": true},
  {"id": "c-2", "question": "Která vlastnost mění barvu textu?", "category": "CSS", "choices": ["color", "background", "font-color", "text-style"], "solved": false},
  {"id": "c-3", "question": "Co vypíše console.log(typeof [])?", "category": "JavaScript", "choices": ["\"array\"", "\"object\"", "\"list\"", "\"undefined\""], "solved": false},
  {"id": "c-4", "question": "Který atribut obrázku popisuje jeho obsah pro čtečky?", "category": "HTML", "choices": ["alt", "title", "src", "aria-image"], "solved": true},
  {"id": "c-5", "question": "Jak v CSS vybereš prvek s id „menu“?", "category": "CSS", "choices": ["#menu", ".menu", "menu", "*menu"], "solved": false}]})";

struct ArenaWorld {
    std::shared_ptr<VirtualTime> time = std::make_shared<VirtualTime>(arenaSceneNowMs);
    std::shared_ptr<MemoryPreferenceStore> preferences = std::make_shared<MemoryPreferenceStore>();
    std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>();
    std::shared_ptr<MemoryAssetLoader> assets = std::make_shared<MemoryAssetLoader>();
    std::shared_ptr<ArenaStandIn> service = std::make_shared<ArenaStandIn>();
    bool reachable = true;
    ZorviBoot *boot = nullptr;

    ArenaWorld(const SceneContext &ctx, bool loggedIn) {
        assets->files.insert(QString::fromLatin1(catalogueAsset), QStringLiteral("[]"));
        // The theme is also written into the stored record, so that what the state loads agrees
        // with the theme set in start().
        preferences->values.insert(QString::fromLatin1(AppState::recordKey),
                                   QStringLiteral(R"({"darkMode": %1})").arg(ctx.dark ? "true" : "false"));
        // Without a login the secure store stays empty, and the state finds no token there.
        if (loggedIn) {
            secure->values.insert(QString::fromLatin1(AppState::tokenKey), QStringLiteral("scene-token"));
            secure->values.insert(QString::fromLatin1(AppState::userKey), QStringLiteral(R"({"name": "Eva"})"));
        }
    }

    // The shell on the "Arena" tab, showing `section`; `arrange` runs on the
    // screen once its documents have come. The shell is built asynchronously,
    // so all of it happens while the scene settles.
    SceneResult start(const SceneContext &ctx, QSize size, int section = ArenaScreen::League,
                      std::function<void(ArenaScreen &)> arrange = {}) {
        Services s = memoryServices(time, preferences, assets, secure);
        if (reachable)
            s.http = service;
        auto widget = std::make_unique<ZorviBoot>(s, PlatformPlugins{}, QString(), shellScreens());
        boot = widget.get();
        boot->themes().setAnimated(false);
        boot->themes().setDark(ctx.dark);
        SceneResult r;
        r.size = size;
        r.widget = std::move(widget);
        // Works as a small state machine, one step per poll: wait for the shell, select the tab
        // and section (stage 0), wait for the documents and run arrange (stage 1), then let some
        // polls pass. The stage lives inside the lambda, hence mutable, and advances only if the
        // same function object is polled each time. It captures this, so the result must also keep
        // the world alive, which scene() sees to.
        r.isSettled = [this, section, arrange = std::move(arrange), stage = 0]() mutable {
            if (!boot->shell())
                return false;
            if (stage == 0) {
                boot->shell()->selectTab(2);
                if (ArenaScreen *arena = screen())
                    arena->selectSection(section);
                stage = 1;
                return false;
            }
            ArenaScreen *arena = screen();
            // In the silent scene loading does not end, and the loading state is the very thing to
            // picture, so the wait is skipped there.
            if (arena && arena->loading() && !service->silent)
                return false;
            if (stage == 1) {
                if (arena && arrange)
                    arrange(*arena);
                stage = 2;
                return false;
            }
            // Entered with stage 2, so the polls raise it to 3, 4 and 5, and the third one reports
            // the scene as settled.
            return ++stage > 4; // a few turns of the loop for layouts
        };
        return r;
    }

    // Null until the shell is built, and also when the current tab is some other screen, so
    // callers test the result.
    ArenaScreen *screen() const {
        return boot && boot->shell() ? qobject_cast<ArenaScreen *>(boot->shell()->currentTab()) : nullptr;
    }
};

// start() has only a bare this, so the shared pointer that keeps the world alive is added here;
// scenes return through this function for that reason.
SceneResult scene(const std::shared_ptr<ArenaWorld> &world, SceneResult r) {
    r.keepAlive = world;
    return r;
}

SceneResult league(const SceneContext &ctx, int players, QSize size) {
    auto w = std::make_shared<ArenaWorld>(ctx, true);
    // Rank 8 of 30 lies in the upper zone, which reaches to rank 10. In the group of 11 the user
    // is fourth and there are no zones.
    w->service->documents = {{"/me", meDocument(true, "Plamen", "🔥", 260)},
                             {"/leaderboard", boardDocument(players, players > 12 ? 8 : 4)},
                             {"/friends", someFriends},
                             {"/challenges", weekChallenges}};
    return scene(w, w->start(ctx, size));
}

SceneResult challenges(const SceneContext &ctx, bool member) {
    auto w = std::make_shared<ArenaWorld>(ctx, true);
    // A non-member gets a board for 0 players, which is an empty list, and the rank 3 then has no
    // effect.
    w->service->documents = {{"/me", meDocument(member)},
                             {"/leaderboard", boardDocument(member ? 11 : 0, 3)},
                             {"/challenges", weekChallenges}};
    // Runs once the documents have come, as the ids must be known to the screen. It opens the
    // unsolved c-2 and the solved c-1; a member also picks choice 0, "color", in c-2, while a
    // non-member gets the same two open without a choice.
    SceneResult r = w->start(ctx, {1280, 1300}, ArenaScreen::Challenges, [member](ArenaScreen &arena) {
        arena.setExpanded(QStringLiteral("c-2"), true);
        arena.setExpanded(QStringLiteral("c-1"), true);
        if (member)
            arena.choose(QStringLiteral("c-2"), 0);
    });
    return scene(w, std::move(r));
}

// Building the array registers the scenes; the elements themselves are not read afterwards. Each
// entry makes a new world when it is called, so the light and the dark picture share no state.
const Registration arenaScenes[] = {
    {"arena-logged-out",
     [](const SceneContext &c) {
         auto w = std::make_shared<ArenaWorld>(c, false);
         return scene(w, w->start(c, {1280, 800}));
     }},
    {"arena-loading",
     [](const SceneContext &c) {
         auto w = std::make_shared<ArenaWorld>(c, true);
         w->service->silent = true;
         return scene(w, w->start(c, {1280, 800}));
     }},
    {"arena-error",
     [](const SceneContext &c) {
         auto w = std::make_shared<ArenaWorld>(c, true);
         w->reachable = false;
         return scene(w, w->start(c, {1280, 800}));
     }},
    {"arena-join",
     [](const SceneContext &c) {
         auto w = std::make_shared<ArenaWorld>(c, true);
         // The player has a league and 45 XP but optedIn is false, and the board is empty.
         w->service->documents = {{"/me", meDocument(false, "Jiskra", "⚡", 45)},
                                  {"/leaderboard", R"({"groupSize": 0, "players": []})"}};
         return scene(w, w->start(c, {1280, 1000}));
     }},
    {"arena-league-11", [](const SceneContext &c) { return league(c, 11, {1280, 1500}); }},
    {"arena-league-30", [](const SceneContext &c) { return league(c, 30, {1280, 2400}); }},
    {"arena-league-849", [](const SceneContext &c) { return league(c, 30, {849, 2500}); }},
    {"arena-friends",
     [](const SceneContext &c) {
         auto w = std::make_shared<ArenaWorld>(c, true);
         // The leaderboard and the challenges are left out, so those paths answer "{}".
         w->service->documents = {{"/me", meDocument(true)}, {"/friends", someFriends}};
         return scene(w, w->start(c, {1280, 1250}, ArenaScreen::Friends));
     }},
    {"arena-friends-empty",
     [](const SceneContext &c) {
         auto w = std::make_shared<ArenaWorld>(c, true);
         // The three lists are present but empty, which differs from a missing document, where the
         // keys would be absent too.
         w->service->documents = {{"/me", meDocument(true)},
                                  {"/friends", R"({"friends": [], "incoming": [], "outgoing": []})"}};
         return scene(w, w->start(c, {1280, 1100}, ArenaScreen::Friends));
     }},
    {"arena-challenges", [](const SceneContext &c) { return challenges(c, true); }},
    {"arena-challenges-not-member", [](const SceneContext &c) { return challenges(c, false); }},
    {"arena-companion",
     [](const SceneContext &c) {
         auto w = std::make_shared<ArenaWorld>(c, true);
         w->service->documents = {{"/me", meDocument(true)}};
         return scene(w, w->start(c, {1280, 1000}, ArenaScreen::Companion));
     }},
};

} // namespace

} // namespace zorvi::shots
