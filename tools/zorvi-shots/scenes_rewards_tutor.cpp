// Scenes of the rewards section and the tutor: the rewards section while it loads, with a
// profile, without attempts left, asking before a purchase and after a
// failure; the AI tutor greeting, logged out, waiting, answering, failing,
// inside a lesson and at the narrow width. The service is a canned answer
// per path inside the process: nothing goes out.

#include "tools/zorvi-shots/Scene.h"

#include "app/core/AppState.h"
#include "app/core/Catalogue.h"
#include "app/platform/MemoryStores.h"
#include "app/platform/VirtualTime.h"
#include "app/online/views/AiTutorScreen.h"
#include "app/online/views/RewardsTab.h"
#include "app/ui/views/Dialogs.h"
#include "app/ui/views/PageStack.h"

#include <QAbstractButton>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QMap>
#include <chrono>

namespace zorvi::shots {

namespace {

// Builds widgets in fixed states and registers them by scene name, each with an `isSettled` poll
// that says when it can be pictured. A scene creates an OnlineWorld, puts canned HTTP answers into
// it, and then calls `open`, which pushes the page onto a PageStack and returns a SceneResult that
// keeps the world alive. The polls also act as the user: on an early call they click or type, and
// later calls report whether the page has come to rest. Answers must be in place before the
// request for their path starts, because a waiting request does not look again.
constexpr qint64 sceneNowMs = 1772442000000; // Monday 2 March 2026, 10:00 in Prague

// Answers by path; a path without an answer never answers (a request that waits).
class CannedHttp : public HttpClient {
public:
    // Keyed by the URL path alone, so host, query and method make no difference to the answer. A
    // second entry for the same path replaces the first.
    QMap<QString, HttpResponse> answers;
    QCoro::Task<HttpResponse> exchange(HttpRequest request) override {
        // The lookup happens once, when the exchange starts. An answer inserted later does not
        // wake a request that already waits below.
        const auto it = answers.constFind(request.url.path());
        if (it == answers.constEnd()) {
            // This is an hour of real time, not of the world's VirtualTime, so advancing the
            // virtual clock does not end the wait. If the hour does pass, the request ends as a
            // timeout and not as an empty answer.
            co_await QCoro::sleepFor(std::chrono::hours(1));
            throw HttpTransportError(HttpTransportError::Kind::TimedOut, QStringLiteral("scene"));
        }
        co_return *it;
    }
};

// The 135 coins cover the freeze cost of 50, and 1 of 2 freezes is held, so there is room for one
// more; the confirm scene relies on this profile for its click on the buy button. The history
// holds a positive, a zero and a negative delta. The choice <color> looks like markup, so it reads
// correctly only where the text is shown as plain text.
const char *const profile = R"({
  "streak": 6, "bestStreak": 12, "coins": 135, "todayDone": true,
  "calendar": [
    {"day": "2026-02-17", "done": true}, {"day": "2026-02-18", "done": true}, {"day": "2026-02-19", "done": false},
    {"day": "2026-02-20", "done": true}, {"day": "2026-02-21", "done": true}, {"day": "2026-02-22", "done": false},
    {"day": "2026-02-23", "done": false}, {"day": "2026-02-24", "done": true}, {"day": "2026-02-25", "done": true},
    {"day": "2026-02-26", "done": true}, {"day": "2026-02-27", "done": true}, {"day": "2026-02-28", "done": true},
    {"day": "2026-03-01", "done": true}, {"day": "2026-03-02", "done": true}],
  "daily": {"id": "d-2026-03-02", "question": "Která vlastnost CSS mění barvu textu?",
            "choices": ["background", "color", "font-size", "<color>"], "attemptsLeft": 2, "reward": 15, "solved": false},
  "freezes": 1, "maxFreezes": 2, "freezeCost": 50, "recoveryCost": 100, "recoveryAvailable": true,
  "history": [{"delta": 15, "description": "Kód dne"}, {"delta": 0, "description": "Ochrana série použita"},
              {"delta": -50, "description": "Ochrana série"}, {"delta": 10, "description": "Týden v řadě"}]
})";

// The 20 coins are below both the freeze cost of 50 and the recovery cost of 100. The daily
// question is unsolved with 0 attempts left, the history is empty, and the calendar has three days
// instead of the fourteen in `profile`.
const char *const noAttempts = R"({
  "streak": 0, "bestStreak": 3, "coins": 20, "todayDone": false,
  "calendar": [{"day": "2026-02-28", "done": true}, {"day": "2026-03-01", "done": false},
               {"day": "2026-03-02", "done": false}],
  "daily": {"id": "d-2026-03-02", "question": "Co udělá značka <br>?",
            "choices": ["Zalomí řádek", "Udělá tučné písmo", "Vloží obrázek"], "attemptsLeft": 0, "solved": false},
  "freezes": 0, "maxFreezes": 2, "freezeCost": 50, "recoveryCost": 100, "recoveryAvailable": false, "history": []
})";

// Holds what a page needs besides its widget. Members are destroyed in reverse order, so the Ui
// goes before the themes and the state it was built from.
struct OnlineWorld {
    std::shared_ptr<VirtualTime> time = std::make_shared<VirtualTime>(sceneNowMs);
    std::shared_ptr<CannedHttp> http = std::make_shared<CannedHttp>();
    std::unique_ptr<AppState> state;
    std::unique_ptr<ThemeSource> themes;
    // Null until `open` has run, and valid only as long as the widget in the SceneResult exists.
    PageStack *pages = nullptr; // owned by the scene's widget
    std::unique_ptr<Ui> ui;

    OnlineWorld(const SceneContext &ctx, bool loggedIn) {
        auto secure = std::make_shared<MemorySecureStore>();
        // The login is written to the secure store before the state is initialized, so the state
        // can find it at its start. Without it the store stays empty, which is the logged-out
        // case.
        if (loggedIn) {
            secure->values.insert(QString::fromLatin1(AppState::tokenKey), QStringLiteral("scene-token"));
            secure->values.insert(QString::fromLatin1(AppState::userKey), QStringLiteral(R"({"name": "Eva"})"));
        }
        auto assets = std::make_shared<MemoryAssetLoader>();
        assets->files.insert(QString::fromLatin1(catalogueAsset), QStringLiteral(R"([{"id": "css", "name": "CSS",
            "available": true, "lessons": [{"id": "css-1", "title": "Barva textu", "level": "a", "brief": "b",
            "task": "t", "hint": "h"}]}])"));
        // The memory stores stand behind every service except HTTP, which is replaced by the
        // canned one before the state receives the services.
        Services services = memoryServices(time, std::make_shared<MemoryPreferenceStore>(), assets, secure);
        services.http = http;
        state = std::make_unique<AppState>(services);
        QCoro::Task<> init = state->initialize();
        // Blocks in a local event loop until the initialization has finished, so the constructor
        // returns with a started state and the scenes need no check for readiness.
        QCoro::waitFor(std::move(init));
        themes = std::make_unique<ThemeSource>(ctx.dark);
        // Without animations a picture does not depend on how far a transition had got when it was
        // taken.
        themes->setAnimated(false);
    }

    void answer(const char *path, int status, const QByteArray &body) { http->answers.insert(QString::fromLatin1(path), {status, body}); }

    // The page stack with `page` (made for the world's Ui) on top.
    SceneResult open(std::shared_ptr<OnlineWorld> self, QSize size, const std::function<QWidget *(const Ui &)> &page) {
        auto widget = std::make_unique<PageStack>(*themes, time);
        pages = widget.get();
        ui = std::make_unique<Ui>(*state, *themes, *pages);
        // An empty root lies under the scene's page, which is pushed on top of it below.
        pages->setRoot(new QWidget());
        // The listener captures the stack pointer and not `this`, and makes every change of the
        // state refresh the pages.
        PageStack *stack = pages;
        state->addListener([stack] { stack->refreshAll(); });
        pages->resize(size);
        // The lambda captures nothing and takes the stack and the page as parameters: a coroutine
        // keeps its parameters in its frame, while captures would vanish with the temporary
        // closure. The task is dropped, so `open` does not wait for the push to complete.
        [](PageStack &p, QWidget *w) -> QCoro::Task<> { co_await p.push(w); }(*pages, page(*ui));
        SceneResult r;
        r.size = size;
        r.widget = std::move(widget);
        r.keepAlive = self;
        return r;
    }
};

// The rewards section on a page of its own.
QWidget *rewardsPage(const Ui &ui) {
    return new TitledPage(ui.pages(), ui.themes(), QStringLiteral("Odměny"), new RewardsTab(ui));
}

// Gives null when the top page is not a TitledPage or its body is not a RewardsTab, so callers
// must check the result.
RewardsTab *rewardsOf(PageStack *pages) {
    auto *page = qobject_cast<TitledPage *>(pages->top());
    return page ? qobject_cast<RewardsTab *>(page->body()) : nullptr;
}

// A null `answer` leaves the path without an entry, so the request stays pending and `status` is
// ignored. With `confirm`, the buy button is clicked once after loading.
SceneResult rewardsScene(const SceneContext &ctx, const char *answer, int status = 200, bool confirm = false) {
    auto world = std::make_shared<OnlineWorld>(ctx, true);
    if (answer)
        world->answer("/api/arena/rewards/me", status, answer);
    SceneResult r = world->open(world, {900, 1100}, &rewardsPage);
    PageStack *pages = world->pages;
    const bool waits = !answer;
    // Shared between copies of the `isSettled` function; a plain bool captured by value would be
    // separate in each copy, and a copy could click again.
    auto asked = std::make_shared<bool>(false);
    r.isSettled = [pages, waits, confirm, asked] {
        RewardsTab *tab = rewardsOf(pages);
        // A scene that waits would report loading for an hour, so it counts as settled at once. A
        // missing tab also ends the polling instead of holding it up.
        if (!tab || waits)
            return true;
        if (tab->loading())
            return false;
        if (confirm && !*asked) {
            *asked = true;
            // The flag is set before the click, so a poll that happens during the click cannot
            // click a second time. The scene stops at the question and does not confirm it.
            tab->buyButton()->click();
        }
        return true;
    };
    return r;
}

AiTutorScreen *tutorOf(PageStack *pages) { return qobject_cast<AiTutorScreen *>(pages->top()); }

// Built by hand with the id of the single lesson in the world's catalogue, but with its own brief
// and hint for the tutor to show.
Lesson sceneLesson() {
    Lesson lesson;
    lesson.id = QStringLiteral("css-1");
    lesson.title = QStringLiteral("Barva textu");
    lesson.brief = QStringLiteral("Barvu textu měníš vlastností color, například p { color: teal; }.");
    lesson.hint = QStringLiteral("Vlastnost píšeš do složených závorek za selektor.");
    lesson.mode = QStringLiteral("CSS");
    return lesson;
}

struct TutorScene {
    bool loggedIn = true;
    bool lesson = false;
    QSize size{1100, 800};
    QString question;           // typed and sent
    // A value other than 0 is the HTTP status sent with `body`; with 0, `body` is ignored.
    int status = 0;             // 0: the question waits
    QByteArray body;
    bool hint = false;          // the offline tip after all
};

SceneResult tutorScene(const SceneContext &ctx, TutorScene scene) {
    auto world = std::make_shared<OnlineWorld>(ctx, scene.loggedIn);
    if (scene.status)
        world->answer("/api/assistant/chat", scene.status, scene.body);
    auto files = std::make_shared<CodeFiles>();
    files->html = QStringLiteral("<p>Ahoj</p>");
    // The misspelt property is part of the scene: the canned answer of the 849 scene points out
    // `colour` against `color`.
    files->css = QStringLiteral("p { colour: teal; }");
    const std::optional<Lesson> lesson = scene.lesson ? std::optional<Lesson>(sceneLesson()) : std::nullopt;
    // Outside a lesson the screen gets neither a lesson nor code, so this pointer is null.
    CodeFiles *code = scene.lesson ? files.get() : nullptr;
    SceneResult r = world->open(world, scene.size,
                                [&](const Ui &ui) { return new AiTutorScreen(ui, lesson, code); });
    // Replaces the `keepAlive` set by `open`. The screen was given a raw pointer to the code
    // files, so they have to live as long as the world does.
    r.keepAlive = std::make_shared<std::pair<std::shared_ptr<OnlineWorld>, std::shared_ptr<CodeFiles>>>(world, files);
    PageStack *pages = world->pages;
    auto started = std::make_shared<bool>(false);
    const bool waits = !scene.status;
    // The first poll performs the user's steps and returns false, so at least one more poll
    // follows before the picture. The scene is captured by value because the poll runs after this
    // function has returned.
    r.isSettled = [pages, scene, started, waits] {
        AiTutorScreen *page = tutorOf(pages);
        if (!page)
            return true;
        if (!*started) {
            *started = true;
            // The box is clicked before the question is sent, so the click can still affect that
            // question.
            if (scene.lesson)
                page->attachBox()->click();
            if (!scene.question.isEmpty()) {
                page->input()->setPlainText(scene.question);
                page->send();
            }
            if (scene.hint)
                page->localHint();
            return false;
        }
        // A waiting scene is pictured while the screen is still busy; the others are held until
        // the answer or the failure has arrived.
        return waits || !page->busy();
    };
    return r;
}

// The lambda delays the building of the scene until it is called. Widgets cannot be made here,
// since these objects are constructed before the application object exists.
const Registration rewardsLoading{"rewards-loading", [](const SceneContext &c) { return rewardsScene(c, nullptr); }};
const Registration rewards{"rewards", [](const SceneContext &c) { return rewardsScene(c, profile); }};
const Registration rewardsNoAttempts{"rewards-no-attempts",
                                     [](const SceneContext &c) { return rewardsScene(c, noAttempts); }};
const Registration rewardsConfirm{"rewards-confirm-freeze",
                                  [](const SceneContext &c) { return rewardsScene(c, profile, 200, true); }};
// The body is HTML and not JSON, as a gateway in front of the service might send, so no error text
// can be read from a JSON field.
const Registration rewardsError{"rewards-error", [](const SceneContext &c) {
                                    return rewardsScene(c, "<html><body>Bad Gateway</body></html>", 502);
                                }};

const Registration tutorGreeting{"tutor-greeting", [](const SceneContext &c) { return tutorScene(c, {}); }};
// No status is set, so the poll does not wait for the screen to become idle after sending without
// a stored login.
const Registration tutorLoggedOut{"tutor-logged-out", [](const SceneContext &c) {
                                      TutorScene s;
                                      s.loggedIn = false;
                                      s.question = QStringLiteral("Jak udělám červený nadpis?");
                                      return tutorScene(c, s);
                                  }};
// The question is sent but its path has no entry, which keeps the request pending while the
// picture is taken.
const Registration tutorBusy{"tutor-busy", [](const SceneContext &c) {
                                 TutorScene s;
                                 s.question = QStringLiteral("Proč se mi nezobrazuje obrázek?");
                                 return tutorScene(c, s);
                             }};
const Registration tutorAnswer{"tutor-answer", [](const SceneContext &c) {
                                   TutorScene s;
                                   s.question = QStringLiteral("Co dělá značka <strong>?");
                                   s.status = 200;
                                   // In a raw string each \n stays a backslash and an n; parsing
                                   // the JSON turns them into line breaks. The tags in the answer
                                   // are meant to be read as text.
                                   s.body = R"({"answer": "Značka <strong> označí důležitý text a prohlížeč ho obvykle ukáže tučně.\n\nPříklad:\n<p>Tohle je <strong>důležité</strong>.</p>\n\nZkus ji použít v odstavci své stránky."})";
                                   return tutorScene(c, s);
                               }};
const Registration tutorFailure{"tutor-failure", [](const SceneContext &c) {
                                    TutorScene s;
                                    s.question = QStringLiteral("Vysvětli mi flexbox.");
                                    // Unlike the rewards failure, this one carries a JSON body
                                    // with an error message.
                                    s.status = 503;
                                    s.body = R"({"error": "AI pomocník není na tomto serveru zapnutý."})";
                                    return tutorScene(c, s);
                                }};
// The hint is asked for without a question, so this scene sends no chat message and needs no
// canned answer.
const Registration tutorLesson{"tutor-lesson", [](const SceneContext &c) {
                                   TutorScene s;
                                   s.lesson = true;
                                   s.hint = true;
                                   return tutorScene(c, s);
                               }};
const Registration tutor849{"tutor-849", [](const SceneContext &c) {
                                TutorScene s;
                                s.lesson = true;
                                // One pixel below the 850 at which the shell scenes are also
                                // taken, so this shows the narrow side of that width.
                                s.size = {849, 900};
                                s.question = QStringLiteral("Proč je můj text pořád černý?");
                                s.status = 200;
                                s.body = R"({"answer": "Podívej se na název vlastnosti: v CSS se píše color, ne colour. Oprav ji a použij Zkontrolovat."})";
                                return tutorScene(c, s);
                            }};

} // namespace

} // namespace zorvi::shots
