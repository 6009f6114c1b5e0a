// Synchronisation, each against its peer in the same run:
//   synchronize of a large record (200 projects of 20 KB, 100 drafts, 5,000
//     completions) with a loopback HTTPS service that answers with the same
//     data, vs. PeerBareExchange: the same exchange with QNetworkAccessManager
//     and nlohmann alone (serialise the same body, PUT it, parse the same answer)
//   the merge of N received completions, drafts and projects into N local
//     ones, at 1,000 and 10,000 (it must grow linearly)

#include "app/core/AppState.h"
#include "app/core/LocalRecord.h"
#include "app/core/SyncMerge.h"
#include "app/platform/MemoryStores.h"
#include "app/platform/VirtualTime.h"
#include "tests/support/ScriptedHttpsServer.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

using namespace zorvi;

namespace {

// Local items of the merge carry this time and received ones are 10 ms later, which makes the
// received side the newer one.
constexpr qint64 baseMs = 1767225600000LL;

// The progress of the large record as its JSON object (completed, drafts, projects).
Json largeProgress() {
    Json completed = Json::object();
    for (int i = 0; i < 5000; ++i)
        completed["lesson-" + std::to_string(i)] = baseMs + qint64(i) * 3'600'000;
    std::string block;
    // Whole sections are appended until the text reaches 20,000 bytes, then resize trims the
    // excess. Sizes count UTF-8 bytes, and dump() throws on a broken character, so after any
    // change to the text or lengths both this cut and the 4,000-byte one for the drafts must fall
    // between characters.
    while (block.size() < 20'000)
        block += "<section class=\"card\">\n  <h2>Příklad \"" + std::to_string(block.size()) + "\"</h2>\n\t<p>Žluťoučký kůň</p>\n</section>\n";
    block.resize(20'000);
    Json drafts = Json::object();
    for (int i = 0; i < 100; ++i)
        drafts["lesson-" + std::to_string(i)] = {{"html", block.substr(0, 4000)}, {"css", "h1 { color: red; }"}, {"js", "console.log(1);"}, {"updatedAt", baseMs + i}};
    Json projects = Json::array();
    for (int i = 0; i < 200; ++i)
        projects.push_back({{"id", "p-" + std::to_string(baseMs * 1000 + i)}, {"name", "Projekt " + std::to_string(i)},
                            {"updatedAt", baseMs + i}, {"files", {{"html", block}, {"css", ""}, {"js", ""}}}});
    return {{"completed", completed}, {"drafts", drafts}, {"projects", projects}};
}

// Member order matters: answer is serialised from progress, and server, declared last, is
// destroyed before the answer its handler reads. The handler holds this, so the object must stay
// where it was built.
struct Service {
    Json progress = largeProgress();
    QByteArray answer = QByteArray::fromStdString(Json{{"data", progress}}.dump());
    test::ScriptedHttpsServer server;
    Service() {
        // The request is ignored and the prepared bytes are returned, so building the answer adds
        // nothing to the measured exchanges.
        server.setFallback([this](const test::RecordedRequest &) { return test::ScriptedReply::json(200, answer); });
    }
};

// Built on the first call and shared by both exchange benchmarks. They call it before their loops,
// which keeps its construction out of the timings.
Service &service() {
    static Service s;
    return s;
}

// Runs the event loop until `done` is called.
template <typename Start>
void runLoop(Start start) {
    // The callback passed to start refers to these locals, so it must not be called after runLoop
    // returns.
    QEventLoop loop;
    bool finished = false;
    start([&] {
        finished = true;
        loop.quit();
    });
    // start may finish before returning. A quit() on a loop that is not yet running has no effect,
    // so entering exec() then would wait forever.
    if (!finished)
        loop.exec();
}

// Local record and answer hold the same progress, so the lists keep their size and each pass
// handles the same amount of data.
void Synchronize(benchmark::State &st) {
    Service &svc = service();
    auto time = std::make_shared<VirtualTime>(baseMs);
    auto preferences = std::make_shared<MemoryPreferenceStore>();
    Json record = svc.progress;
    // Points the restored state at the loopback server; it has to be set before the record is
    // stored and restored.
    record["apiBase"] = svc.server.baseText().toStdString();
    preferences->values.insert(QString::fromLatin1(AppState::recordKey), QString::fromStdString(record.dump()));
    auto secure = std::make_shared<MemorySecureStore>();
    // The same token that PeerBareExchange sends in its Authorization header.
    secure->values.insert("session_token", "bench-token");
    secure->values.insert("session_user", R"({"name":"Eva"})");
    Services services = memoryServices(time, preferences, std::make_shared<MemoryAssetLoader>(), secure);
    services.http = test::ScriptedHttpsServer::trustingClient(time);
    AppState state(services);
    test::finish(state.restoreLocalState());
    for (auto _ : st) {
        runLoop([&](auto done) {
            // The lambda captures nothing because the coroutine can outlive the temporary lambda
            // object. Parameters are kept in the coroutine frame instead, and state itself
            // outlives runLoop.
            [](AppState &s, auto finished) -> QCoro::Task<> {
                co_await s.synchronize();
                finished();
            }(state, done);
        });
    }
    // The drafts and projects are there from the restore, so the counts reveal lost data, while
    // writeCount reveals that nothing was ever written to the store.
    if (state.drafts().size() != 100 || state.projects().size() != 200 || preferences->writeCount < 1)
        st.SkipWithError("the synchronisation did not run");
}

void PeerBareExchange(benchmark::State &st) {
    Service &svc = service();
    QNetworkAccessManager network;
    // Redirects are not followed, so one pass is one request.
    network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Replaces the default authorities with those of the test server, so its certificate passes
    // verification.
    tls.setCaCertificates(test::ScriptedHttpsServer::authorities());
    // The leading slash makes this replace any path in the base address.
    const QUrl url = svc.server.base().resolved(QUrl(QStringLiteral("/api/sync")));
    const Json body = {{"data", svc.progress}};
    size_t received = 0;
    for (auto _ : st) {
        QNetworkRequest request(url);
        request.setSslConfiguration(tls);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer bench-token");
        // The body object is built once, but turning it into text belongs to the exchange and is
        // timed in every pass.
        const std::string text = body.dump();
        QNetworkReply *reply = network.put(request, QByteArray::fromStdString(text));
        // The reply finishes through the event loop, so connecting after put() does not miss the
        // signal.
        runLoop([&](auto done) { QObject::connect(reply, &QNetworkReply::finished, done); });
        const QByteArray bytes = reply->readAll();
        reply->deleteLater();
        const Json answer = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
        // Summing the project counts makes use of the parsed answer and lets the check below
        // detect that no projects came back.
        received += answer["data"]["projects"].size();
    }
    if (received == 0)
        st.SkipWithError("no answer");
}

// N local and N received items of each kind: half the received ones are new,
// half replace a local one.
struct MergeInput {
    OrderedMap<qint64> completed;
    Drafts drafts;
    Projects projects;
};

Json receivedData(int n) {
    Json completed = Json::object();
    Json drafts = Json::object();
    Json projects = Json::array();
    for (int i = 0; i < n; ++i) {
        // With n = 1,000, i = 4 keeps key 4, which exists locally, and i = 5 becomes 1005, which
        // does not. Both sides together hold 1,500 different keys of each kind.
        const int key = i % 2 == 0 ? i : n + i; // even: an existing key, odd: a new one
        completed["item-" + std::to_string(key)] = baseMs + 10;
        drafts["lesson-" + std::to_string(key)] = {{"html", "<p>neu</p>"}, {"css", ""}, {"js", ""}, {"updatedAt", baseMs + 10}};
        projects.push_back({{"id", "p-" + std::to_string(key)}, {"name", "P"}, {"updatedAt", baseMs + 10}, {"files", {{"html", "<p>neu</p>"}}}});
    }
    return {{"data", {{"completed", completed}, {"drafts", drafts}, {"projects", projects}}}};
}

// Keys run from 0 to n - 1 with the prefixes receivedData uses; the even ones are met again in the
// answer.
MergeInput localData(int n) {
    MergeInput in;
    for (int i = 0; i < n; ++i) {
        const QString n_ = QString::number(i);
        in.completed.insertOrAssign(QStringLiteral("item-") + n_, baseMs);
        in.drafts.insertOrAssign(QStringLiteral("lesson-") + n_, std::make_unique<CodeFiles>(CodeFiles{"<p>x</p>", "", "", baseMs}));
        in.projects.push_back(std::make_shared<UserProject>(UserProject{QStringLiteral("p-") + n_, "P", CodeFiles{"<p>x</p>", "", "", baseMs}}));
    }
    return in;
}

void Merge(benchmark::State &st) {
    const int n = int(st.range(0));
    // Built once and passed to every merge, unlike the local lists, which each merge changes.
    const Json answer = receivedData(n);
    for (auto _ : st) {
        // Each pass needs fresh local lists, since merging into already merged ones would find no
        // new keys. Building them is kept out of the time.
        st.PauseTiming();
        MergeInput in = localData(n);
        st.ResumeTiming();
        mergeSyncAnswer(answer, in.completed, in.drafts, in.projects, baseMs);
        benchmark::DoNotOptimize(in.projects.size());
        st.PauseTiming();
        in = MergeInput{}; // freeing the lists is not the merge
        // The timer must be running again when the pass ends, because the next one starts by
        // pausing it.
        st.ResumeTiming();
    }
    // Counts received items of all three kinds, so n = 1,000 gives 3,000 per pass, while the
    // complexity fit below uses n itself.
    st.SetItemsProcessed(st.iterations() * int64_t(n) * 3);
    st.SetComplexityN(n);
}

} // namespace

// Both exchanges spend time waiting in the event loop, which CPU time would leave out, so they are
// measured by wall clock.
BENCHMARK(Synchronize)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(PeerBareExchange)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(Merge)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

int main(int argc, char **argv) {
    // The application object must exist before the benchmarks run event loops and network
    // requests.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
