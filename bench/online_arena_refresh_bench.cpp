// The arena screen's reload against the real zorvi-server on loopback, vs.
// PeerFourRequests: the same four GETs ("/me", "/leaderboard", "/friends",
// "/challenges") in flight together from the same client, without a screen.
// ArenaRefresh runs the screen's reload and repaints it; it reports, beside
// its own time, the peer's time measured in alternation within the same
// iterations, and their ratio (the goal: at most 1.5).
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
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

using namespace zorvi;
using server::test::ServerProcess;
using server::test::SmtpSink;

namespace {

std::string tlsFile(const char *name) { return std::string(ZORVI_BINARY_DIR) + "/test-tls/" + name; }

// The service with one learner who has joined the league, and that learner's AppState.
struct Arena {
    std::string folder = [] {
        char name[] = "/tmp/zorvi-arena-bench-XXXXXX";
        return std::string(mkdtemp(name));
    }();
    SmtpSink mail;
    std::unique_ptr<ServerProcess> server;
    test::TestServices s;
    std::unique_ptr<AppState> state;
    std::unique_ptr<ArenaApi> api;
    QString failure;

    Arena() {
        std::vector<std::string> args = {"--listen", "127.0.0.1:0", "--tls-cert", tlsFile("server.pem"), "--tls-key",
                                         tlsFile("server.key"), "--database", "sqlite:" + folder + "/zorvi.db",
                                         "--hash-workers", "2"};
        for (const std::string &a : mail.serverArgs())
            args.push_back(a);
        server = std::make_unique<ServerProcess>(args);
        s.http = test::ScriptedHttpsServer::trustingClient(s.time);
        s.preferences->values.insert(QString::fromLatin1(AppState::recordKey),
                                     QStringLiteral("{\"apiBase\":\"https://127.0.0.1:%1\"}").arg(server->port()));
        state = test::readyState(s);
        api = std::make_unique<ArenaApi>(*state);
        try {
            const QString email = QStringLiteral("eva@skola.cz");
            test::finish(state->registerAccount(QStringLiteral("Eva"), email, QStringLiteral("heslo-na-zkousku")));
            const std::string code = mail.codeFor(email.toStdString());
            test::finish(state->verify(email, QString::fromStdString(code)));
            test::finish([](ArenaApi &a) -> QCoro::Task<> { co_await a.post(QStringLiteral("/join")); }(*api), 30000);
        } catch (const std::exception &error) {
            failure = QString::fromUtf8(error.what());
        }
    }
    ~Arena() {
        api.reset();
        state.reset();
        server.reset();
        std::filesystem::remove_all(folder);
    }
};

Arena &arena() {
    static Arena a;
    return a;
}

// The four GETs together, as the screen's reload starts them; false when one failed.
bool fourRequests(ArenaApi &api) {
    bool ok = true;
    test::finish([](ArenaApi &a, bool &ok) -> QCoro::Task<> {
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
    }(api, ok), 30000);
    return ok;
}

// The screen on the learner's AppState, shown offscreen.
struct ShownScreen {
    ThemeSource themes{true};
    PageStack pages;
    std::unique_ptr<ArenaScreen> screen;
    explicit ShownScreen(AppState &state) : pages(themes, arena().s.time) {
        themes.setAnimated(false);
        pages.resize(1100, 900);
        pages.show();
        screen = std::make_unique<ArenaScreen>(Ui(state, themes, pages));
        pages.setRoot(screen.get());
        QCoreApplication::processEvents();
    }
    ~ShownScreen() {
        pages.setRoot(nullptr);
        screen.release(); // the page stack deleted it
    }
    // One reload, then the screen painted with what it brought.
    bool reload() {
        test::finish(screen->_refresh(), 30000);
        screen->repaint();
        return !screen->error() && screen->me();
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
        ok = fourRequests(*a.api) && ok;
    if (!ok)
        st.SkipWithError("a request failed");
}

void ArenaRefresh(benchmark::State &st) {
    Arena &a = arena();
    if (!a.failure.isEmpty()) {
        st.SkipWithError(a.failure.toStdString().c_str());
        return;
    }
    ShownScreen shown(*a.state);
    double screenTotal = 0, peerTotal = 0;
    bool ok = true;
    for (auto _ : st) {
        const double peer = elapsedSeconds([&] { return fourRequests(*a.api); }, ok);
        const double screen = elapsedSeconds([&] { return shown.reload(); }, ok);
        peerTotal += peer;
        screenTotal += screen;
        st.SetIterationTime(screen);
    }
    if (!ok) {
        st.SkipWithError(shown.screen->error().value_or(QStringLiteral("a request failed")).toStdString().c_str());
        return;
    }
    st.counters["peer_ms"] = benchmark::Counter(peerTotal * 1000 / double(st.iterations()));
    st.counters["ratio"] = benchmark::Counter(peerTotal > 0 ? screenTotal / peerTotal : 0);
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
