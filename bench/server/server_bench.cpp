// Throughput, hashing, large-record and idle-connection figures of the real
// zorvi-server, each next to the peer it is judged against, measured in the
// same run:
//   PUT /api/sync (64 accounts, each resending its typical 30 KB state)  vs  GET /healthz (wrk, 64 connections, 4 threads)
//   GET /api/arena/rewards/me (the same 64 accounts)                      vs  GET /healthz
//   logins per second with N hash workers                                 vs  N / the time of one Argon2id hash here
//   syncing a 4 MB record                                                 vs  nlohmann parsing and serialising it
//   resident memory with 1,000 idle keep-alive connections                vs  150 MB
// The store is SQLite, or PostgreSQL with ZORVI_TEST_STORE=postgresql (inside pg_virtualenv).
#include "HashPool.h"
#include "ServerBenchKit.h"
#include "support/TestClient.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sys/resource.h>

using namespace zorvi::server;
using namespace zorvi::server::test;
using namespace zorvi::server::bench;

namespace {

// About 30 KB: 40 completions, 5 lesson drafts and 2 projects.
Json typicalState()
{
    Json completed = Json::object();
    for (int i = 0; i < 40; ++i)
        completed["lekce-" + std::to_string(i)] = 1766300000000 + i;
    Json drafts = Json::object();
    for (int i = 0; i < 5; ++i)
        drafts["lekce-" + std::to_string(i)] = {{"html", std::string(3000, 'h')}, {"css", std::string(1500, 'c')},
            {"js", std::string(500, 'j')}, {"updatedAt", 1766300000000 + i}};
    Json projects = Json::array();
    for (int i = 0; i < 2; ++i)
        projects.push_back({{"id", "p-" + std::to_string(i)}, {"name", "Projekt"}, {"updatedAt", 1766300000000},
            {"files", {{"html", std::string(2000, 'h')}, {"css", std::string(1000, 'c')}, {"js", std::string(400, 'j')}}}});
    return {{"completed", completed}, {"drafts", drafts}, {"projects", projects}};
}

// About 4 MB: 200 drafts of 20 KB.
Json largeState()
{
    Json state = typicalState();
    for (int i = 0; i < 200; ++i)
        state["drafts"]["velky-" + std::to_string(i)] = {{"html", std::string(12000, 'h')}, {"css", std::string(6000, 'c')},
            {"js", std::string(2000, 'j')}, {"updatedAt", 1766300000000 + i}};
    return state;
}

// Registers and verifies through the trusted proxy's header, so the
// registration limit per client address does not apply across accounts.
std::string account(TestServer& server, int n)
{
    const std::string email = "bench" + std::to_string(n) + "@skola.cz";
    const std::string from = "10.0." + std::to_string(n / 250) + "." + std::to_string(n % 250 + 1);
    const Json body = {{"name", "Bench"}, {"email", email}, {"password", "heslo-na-zkousku"}};
    server.client().request(http::verb::post, "/api/auth/register", body.dump(), {{"X-Forwarded-For", from}});
    const std::string code = server.codeFor(email);
    return server.client().post("/api/auth/verify", {{"email", email}, {"code", code}}).json().value("token", "");
}

// A wrk script that sends one request per call, each with the next account's token.
void writeTokenScript(const std::string& path, const std::vector<std::string>& tokens, const char* method,
    const char* target, const std::string& body)
{
    std::ofstream lua(path);
    lua << "local tokens = {";
    for (const auto& t : tokens)
        lua << "\"" << t << "\",";
    lua << "}\nlocal body = " << (body.empty() ? "nil" : "[==[" + body + "]==]") << "\n"
        << "local n = 0\n"
        << "request = function()\n  n = n + 1\n"
        << "  return wrk.format(\"" << method << "\", \"" << target
        << "\", {[\"Authorization\"] = \"Bearer \" .. tokens[n % #tokens + 1],"
        << " [\"Content-Type\"] = \"application/json\"}, body)\nend\n";
}

long residentKb(int pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

bool report(const char* what, double value, double goal, bool atLeast, const std::string& detail)
{
    const bool ok = atLeast ? value >= goal : value <= goal;
    std::printf("%-58s %12.2f  goal %s %.2f  %s  %s\n", what, value, atLeast ? ">=" : "<=", goal, ok ? "ok" : "MISSED",
        detail.c_str());
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    const int duration = durationOption(argc, argv);
    // "--only large": just the 4 MB record, as the median of several first syncs.
    bool onlyLarge = false;
    for (int i = 1; i + 1 < argc; ++i)
        onlyLarge |= std::string(argv[i]) == "--only" && std::string(argv[i + 1]) == "large";
    if (sodium_init() < 0)
        return 1;
    // A thousand client sockets here and as many in the server (which inherits this).
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    const unsigned workers = std::min(4u, std::max(1u, std::thread::hardware_concurrency()));
    const char* store = usingPostgres() ? "PostgreSQL" : "SQLite";
    std::printf("zorvi-server benchmarks on %s, %u hash workers\n", store, workers);
    TestServer server({"--trusted-proxy", "127.0.0.1", "--hash-workers", std::to_string(workers)});
    bool ok = true;

    // Throughput: the floor, then syncs that change nothing.
    const Json typical = typicalState();
    std::vector<std::string> tokens;
    for (int n = 0; n < (onlyLarge ? 9 : 64); ++n) {
        tokens.push_back(account(server, n));
        server.client().put("/api/sync", {{"data", typical}}, tokens.back());
    }
    if (!onlyLarge) {
        const std::string script = (server.folder() / "sync.lua").string();
        writeTokenScript(script, tokens, "PUT", "/api/sync", Json{{"data", typical}}.dump());
        const WrkResult floor = wrk(server.process().port(), "/healthz", "", duration);
        const WrkResult sync = wrk(server.process().port(), "/api/sync", script, duration);
        std::printf("GET /healthz: %.0f requests/s, p99 %s; PUT /api/sync (%zu-byte body): %.0f requests/s, p99 %s, %ld non-2xx\n",
            floor.requestsPerSecond, floor.p99.c_str(), Json{{"data", typical}}.dump().size(), sync.requestsPerSecond,
            sync.p99.c_str(), sync.non2xx);
        ok &= report("sync requests/s as a share of the floor's (%)", 100 * sync.requestsPerSecond / floor.requestsPerSecond,
            20, true, "");
        ok &= sync.non2xx == 0;

        // The rewards profile of the same accounts (each settled once before the run).
        const std::string rewardsScript = (server.folder() / "rewards.lua").string();
        writeTokenScript(rewardsScript, tokens, "GET", "/api/arena/rewards/me", "");
        for (const auto& t : tokens)
            server.client().request(http::verb::get, "/api/arena/rewards/me", {}, {{"Authorization", "Bearer " + t}});
        const WrkResult rewards = wrk(server.process().port(), "/api/arena/rewards/me", rewardsScript, duration);
        std::printf("GET /api/arena/rewards/me: %.0f requests/s, p99 %s, %ld non-2xx\n", rewards.requestsPerSecond,
            rewards.p99.c_str(), rewards.non2xx);
        ok &= report("rewards/me requests/s as a share of the floor's (%)",
            100 * rewards.requestsPerSecond / floor.requestsPerSecond, 25, true, "");
        ok &= rewards.non2xx == 0;

        // Logins per second against one hash measured here.
        std::vector<double> hashTimes;
        for (int i = 0; i < 5; ++i) {
            const auto start = Clock::now();
            HashPool::hashNow("heslo-na-zkousku");
            hashTimes.push_back(seconds(Clock::now() - start));
        }
        const double oneHash = median(hashTimes);
        std::atomic<long> logins{0};
        {
            std::vector<std::thread> clients;
            const auto end = Clock::now() + std::chrono::seconds(duration);
            for (unsigned c = 0; c < 2 * workers; ++c) {
                clients.emplace_back([&, c] {
                    TestClient client(server.process().port());
                    const Json body = {{"email", "bench" + std::to_string(c) + "@skola.cz"}, {"password", "heslo-na-zkousku"}};
                    while (Clock::now() < end) {
                        if (client.post("/api/auth/login", body).status == 200)
                            ++logins;
                    }
                });
            }
            for (auto& c : clients)
                c.join();
        }
        const double loginRate = static_cast<double>(logins) / duration;
        ok &= report("logins/s", loginRate, 0.8 * workers / oneHash, true,
            "(one Argon2id hash " + std::to_string(oneHash * 1000).substr(0, 6) + " ms)");
    }

    // The large record against nlohmann alone.
    const std::string large = Json{{"data", largeState()}}.dump();
    const auto parseAndDump = [&] {
        const auto start = Clock::now();
        const std::string again = Json::parse(large).dump();
        if (again.size() != large.size())
            std::exit(1);
        return seconds(Clock::now() - start);
    };
    const auto syncLarge = [&](TestClient& client, const std::string& token, unsigned* status) {
        const auto start = Clock::now();
        *status = client.request(http::verb::put, "/api/sync", large, {{"Authorization", "Bearer " + token}}).status;
        return seconds(Clock::now() - start);
    };
    if (onlyLarge) {
        // Several first syncs, each of its own account (holding the typical
        // state) on a fresh connection, as below; the peer in runs of five.
        std::vector<double> peer, firsts;
        for (const auto& t : tokens) {
            for (int i = 0; i < 5; ++i)
                peer.push_back(parseAndDump());
            TestClient client(server.process().port());
            unsigned status = 0;
            firsts.push_back(syncLarge(client, t, &status));
            ok &= status == 200;
        }
        std::printf("4 MB record (%zu bytes): nlohmann parse+dump %.1f ms; first sync %.1f ms (median of %zu)\n",
            large.size(), median(peer) * 1000, median(firsts) * 1000, firsts.size());
        ok &= report("first sync of the 4 MB record / nlohmann parse+dump", median(firsts) / median(peer), 3, false, "");
        return ok ? 0 : 1;
    }
    std::vector<double> peer;
    for (int i = 0; i < 5; ++i)
        peer.push_back(parseAndDump());
    const std::string bigToken = tokens[0];
    TestClient client(server.process().port());
    unsigned firstStatus = 0;
    const double first = syncLarge(client, bigToken, &firstStatus);
    std::vector<double> syncs;
    for (int i = 0; i < 5; ++i) {
        unsigned status = 0;
        syncs.push_back(syncLarge(client, bigToken, &status));
        if (status != 200)
            ok = false;
    }
    const double nlohmann = median(peer);
    std::printf("4 MB record (%zu bytes): nlohmann parse+dump %.1f ms; first sync %.1f ms (status %u); resync %.1f ms\n",
        large.size(), nlohmann * 1000, first * 1000, firstStatus, median(syncs) * 1000);
    ok &= report("first sync of the 4 MB record / nlohmann parse+dump", first / nlohmann, 3, false, "");
    ok &= report("resync of the 4 MB record / nlohmann parse+dump", median(syncs) / nlohmann, 3, false, "");

    // Memory with a thousand idle keep-alive connections.
    {
        std::vector<std::unique_ptr<TestClient>> idle;
        for (int i = 0; i < 1000; ++i) {
            idle.push_back(std::make_unique<TestClient>(server.process().port()));
            if (idle.back()->get("/healthz").status != 200) {
                std::printf("connection %d was refused\n", i);
                ok = false;
                break;
            }
        }
        const long kb = residentKb(server.process().pid());
        ok &= report("resident memory with 1,000 idle connections (MB)", kb / 1024.0, 150, false, "");
    }
    return ok ? 0 : 1;
}
