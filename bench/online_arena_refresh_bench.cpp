// The arena screen's reload against the real zorvi-server on loopback, vs.
// PeerFourRequests: the same four GETs ("/me", "/leaderboard", "/friends",
// "/challenges") in flight together from the same client (the same network
// manager, so the same kept-alive connections), without a screen.
// ArenaRefresh runs the screen's reload and then paints and flushes the
// frame that shows it; it reports, beside its own time, the peer's time
// measured in alternation within the same iterations, and their ratio (the
// goal: at most 1.5). Before each round a second learner joins or leaves the
// group, so every reload brings a changed leaderboard (a row more or less,
// other figures in the hero) for both sides to fetch and the screen to draw.
// For comparison it also reports what painting every widget of the screen
// costs (whole_screen_ms, outside the measured time).
//
// Both sides wait on an event loop that ends the moment their task ends (no
// polling), and nothing the screen leaves to paint spills into the peer's
// turn.
//
// The service is started as the server's tests start it: a fresh SQLite
// store, the test CA, mail to a loopback sink for the account's code.

#include "app/core/AppState.h"
#include "app/online/ArenaApi.h"
#include "app/online/views/ArenaScreen.h"
#include "app/platform/MemoryStores.h"
#include "app/platform/VirtualTime.h"
#include "app/ui/views/PageStack.h"
#include "support/ServerProcess.h"
#include "support/SmtpSink.h"
#include "tests/support/ScriptedHttpsServer.h"
#include "tests/support/TestServices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <filesystem>

using namespace zorvi;
using server::test::ServerProcess;
using server::test::SmtpSink;

namespace {

std::string tlsFile(const char *name) { return std::string(ZORVI_BINARY_DIR) + "/test-tls/" + name; }

// A learner's own app state on the service, and an arena client on it.
struct Learner {
    test::TestServices s;
    std::unique_ptr<AppState> state;
    std::unique_ptr<ArenaApi> api;
    bool joined = false;

    // `mailsSoFar`: the messages the sink has received before this learner's code.
    Learner(int port, SmtpSink &mail, std::size_t mailsSoFar, const QString &name, const QString &email) {
        s.http = test::ScriptedHttpsServer::trustingClient(s.time);
        s.preferences->values.insert(QString::fromLatin1(AppState::recordKey),
                                     QStringLiteral("{\"apiBase\":\"https://127.0.0.1:%1\"}").arg(port));
        state = test::readyState(s);
        api = std::make_unique<ArenaApi>(*state);
        test::finish(state->registerAccount(name, email, QStringLiteral("heslo-na-zkousku")));
        const std::string code = mail.codeFor(email.toStdString(), mailsSoFar + 1);
        test::finish(state->verify(email, QString::fromStdString(code)));
    }
    // Joins the league, or leaves it when in.
    void toggleLeague() {
        const QString path = joined ? QStringLiteral("/leave") : QStringLiteral("/join");
        test::finish([](ArenaApi &a, QString path) -> QCoro::Task<> { co_await a.post(path); }(*api, path), 30000);
        joined = !joined;
    }
};

// The service with one learner who has joined the league (the screen's),
// and a second who joins and leaves the same group between rounds, so that
// every reload brings a changed leaderboard to draw.
struct Arena {
    std::string folder = [] {
        char name[] = "/tmp/zorvi-arena-bench-XXXXXX";
        return std::string(mkdtemp(name));
    }();
    SmtpSink mail;
    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<Learner> eva, ota;
    QString failure;

    Arena() {
        std::vector<std::string> args = {"--listen", "127.0.0.1:0", "--tls-cert", tlsFile("server.pem"), "--tls-key",
                                         tlsFile("server.key"), "--database", "sqlite:" + folder + "/zorvi.db",
                                         "--hash-workers", "2"};
        for (const std::string &a : mail.serverArgs())
            args.push_back(a);
        server = std::make_unique<ServerProcess>(args);
        try {
            eva = std::make_unique<Learner>(server->port(), mail, 0, QStringLiteral("Eva"), QStringLiteral("eva@skola.cz"));
            eva->toggleLeague();
            ota = std::make_unique<Learner>(server->port(), mail, 1, QStringLiteral("Ota"), QStringLiteral("ota@skola.cz"));
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
    }
    ~Arena() {
        eva.reset();
        ota.reset();
        server.reset();
        std::filesystem::remove_all(folder);
    }
};

Arena &arena() {
    static Arena a;
    return a;
}

// Runs the event loop until `task` has ended; false when it did not within 30 s.
bool await(QCoro::Task<> task) {
    struct Wait {
        QEventLoop loop;
        bool done = false;
    };
    const auto wait = std::make_shared<Wait>(); // the task may outlive a wait that timed out
    [](QCoro::Task<> inner, std::shared_ptr<Wait> wait) -> QCoro::Task<> {
        co_await std::move(inner);
        wait->done = true;
        wait->loop.quit();
    }(std::move(task), wait);
    if (!wait->done) {
        QTimer::singleShot(30000, &wait->loop, &QEventLoop::quit);
        wait->loop.exec();
    }
    return wait->done;
}

// The four GETs together, as the screen's reload starts them; false when one failed.
bool fourRequests(ArenaApi &api) {
    bool ok = true;
    const bool done = await([](ArenaApi &a, bool &ok) -> QCoro::Task<> {
        QCoro::Task<Json> me = a.get(QStringLiteral("/me"));
        QCoro::Task<Json> board = a.get(QStringLiteral("/leaderboard"));
        QCoro::Task<Json> friends = a.get(QStringLiteral("/friends"));
        QCoro::Task<Json> challenges = a.get(QStringLiteral("/challenges"));
        for (QCoro::Task<Json> *t : {&me, &board, &friends, &challenges}) {
            try {
                co_await *t;
            } catch (const std::exception &) {
                ok = false;
            }
        }
    }(api, ok));
    return done && ok;
}

// The screen on the learner's AppState, shown offscreen.
struct ShownScreen {
    ThemeSource themes{true};
    PageStack pages;
    std::unique_ptr<ArenaScreen> screen;
    explicit ShownScreen(Learner &learner) : pages(themes, learner.s.time) {
        themes.setAnimated(false);
        pages.resize(1100, 900);
        pages.show();
        screen = std::make_unique<ArenaScreen>(Ui(*learner.state, themes, pages));
        pages.setRoot(screen.get());
        QCoreApplication::processEvents();
    }
    ~ShownScreen() {
        pages.setRoot(nullptr);
        screen.release(); // the page stack deleted it
    }
    // One reload, then the frame that shows what it brought.
    bool reload() {
        const bool done = await(screen->_refresh());
        QElapsedTimer timer;
        timer.start();
        paintFrame();
        frameSeconds += double(timer.nsecsElapsed()) / 1e9;
        return done && !screen->error() && screen->me();
    }
    double frameSeconds = 0; // of the frames after the reloads
    // The window's next frame painted and flushed now, rather than when the
    // platform's update timer fires: first all that the event loop would
    // deliver before it (the rows shown, and the layouts: a layout that grew
    // asks its parent's layout in a new event, which a pass of posted events
    // leaves to the next one, as the event loop leaves it to its next turn),
    // then every region marked for repainting.
    void paintFrame() {
        struct Delivered : QObject {
            int count = 0;
            bool eventFilter(QObject *, QEvent *) override {
                ++count;
                return false;
            }
        } delivered;
        qApp->installEventFilter(&delivered);
        for (int pass = 0; pass < 64; ++pass) {
            delivered.count = 0;
            QCoreApplication::sendPostedEvents();
            if (delivered.count == 0)
                break;
        }
        qApp->removeEventFilter(&delivered);
        QEvent frame(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(&pages, &frame);
    }
    // A frame with every widget of the screen in it, for comparison. (A
    // repaint() of the screen alone paints nothing: its opaque children
    // cover it.)
    void paintWholeScreen() {
        for (QWidget *w : screen->findChildren<QWidget *>())
            if (w->isVisible())
                w->update();
        paintFrame();
    }
};

double elapsedSeconds(const std::function<bool()> &run, bool &ok) {
    QElapsedTimer timer;
    timer.start();
    ok = run() && ok;
    return double(timer.nsecsElapsed()) / 1e9;
}

void PeerFourRequests(benchmark::State &st) {
    Arena &a = arena();
    if (!a.failure.isEmpty()) {
        st.SkipWithError(a.failure.toStdString().c_str());
        return;
    }
    bool ok = true;
    for (auto _ : st)
        ok = fourRequests(*a.eva->api) && ok;
    if (!ok)
        st.SkipWithError("a request failed");
}

void ArenaRefresh(benchmark::State &st) {
    Arena &a = arena();
    if (!a.failure.isEmpty()) {
        st.SkipWithError(a.failure.toStdString().c_str());
        return;
    }
    ShownScreen shown(*a.eva);
    double screenTotal = 0, peerTotal = 0, wholeTotal = 0;
    bool ok = true;
    for (auto _ : st) {
        a.ota->toggleLeague(); // the group changes before each round
        const double peer = elapsedSeconds([&] { return fourRequests(*a.eva->api); }, ok);
        const double screen = elapsedSeconds([&] { return shown.reload(); }, ok);
        wholeTotal += elapsedSeconds([&] { shown.paintWholeScreen(); return true; }, ok);
        peerTotal += peer;
        screenTotal += screen;
        st.SetIterationTime(screen);
    }
    if (!ok) {
        st.SkipWithError(shown.screen->error().value_or(QStringLiteral("a request failed")).toStdString().c_str());
        return;
    }
    const double n = double(st.iterations());
    st.counters["peer_ms"] = benchmark::Counter(peerTotal * 1000 / n);
    st.counters["ratio"] = benchmark::Counter(peerTotal > 0 ? screenTotal / peerTotal : 0);
    // Of the screen's time, the frame after the reload's answers.
    st.counters["frame_ms"] = benchmark::Counter(shown.frameSeconds * 1000 / n);
    // Not part of the reload's time: what painting every widget of the screen costs.
    st.counters["whole_screen_ms"] = benchmark::Counter(wholeTotal * 1000 / n);
}

} // namespace

BENCHMARK(PeerFourRequests)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(ArenaRefresh)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2.0);

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
