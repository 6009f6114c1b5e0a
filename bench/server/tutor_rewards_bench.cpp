// Figures of the AI tutor's endpoint and the rewards profile of the real
// zorvi-server, each next to its peer measured in the same run:
//   GET /api/arena/rewards/me (64 learners, 64 connections)  vs  25 % of GET /healthz's requests/s (wrk, 4 threads)
//   POST /api/assistant/chat p50   vs  1.05 x the fake model server's own p50 + one loopback round trip
// The fake model server answers after a fixed delay standing in for the model's
// thinking time; the figure is what the service adds around it.
// The store is SQLite, or PostgreSQL with ZORVI_TEST_STORE=postgresql (inside pg_virtualenv).
#include "ServerBenchKit.h"
#include "support/FakeAssistant.h"
#include "support/TestClient.h"

#include <cstdio>
#include <thread>

using namespace zorvi::server;
using namespace zorvi::server::test;
using namespace zorvi::server::bench;

namespace {

double millis(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

bool report(const char* what, double value, double goal, bool atLeast, const std::string& detail)
{
    const bool ok = atLeast ? value >= goal : value <= goal;
    std::printf("%-58s %12.2f  goal %s %.2f  %s  %s\n", what, value, atLeast ? ">=" : "<=", goal, ok ? "ok" : "MISSED",
        detail.c_str());
    return ok;
}

// Registers and verifies through the trusted proxy's header, so the
// registration limit per client address does not apply across accounts.
std::string account(TestServer& server, int n)
{
    const std::string email = "bench" + std::to_string(n) + "@skola.cz";
    const std::string from = "10.1." + std::to_string(n / 250) + "." + std::to_string(n % 250 + 1);
    const Json body = {{"name", "Bench"}, {"email", email}, {"password", "heslo-na-zkousku"}};
    server.client().request(http::verb::post, "/api/auth/register", body.dump(), {{"X-Forwarded-For", from}});
    const std::string code = server.codeFor(email);
    return server.client().post("/api/auth/verify", {{"email", email}, {"code", code}}).json().value("token", "");
}

// One byte to another thread over a loopback TCP connection and back: a round
// trip between two programs, with the wake-up on each side that a hop costs
// (a TCP handshake alone never wakes the listening side).
class LoopbackEcho {
public:
    LoopbackEcho() : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}), client_(io_), peer_(io_)
    {
        client_.connect(acceptor_.local_endpoint());
        acceptor_.accept(peer_);
        client_.set_option(asio::ip::tcp::no_delay(true));
        peer_.set_option(asio::ip::tcp::no_delay(true));
        echo_ = std::thread([this] {
            char byte = 0;
            boost::system::error_code ec;
            while (asio::read(peer_, asio::buffer(&byte, 1), ec) == 1)
                asio::write(peer_, asio::buffer(&byte, 1), ec);
        });
    }
    ~LoopbackEcho()
    {
        boost::system::error_code ignored;
        client_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
        echo_.join();
    }

    double roundTrip()
    {
        char byte = 'x';
        const auto start = Clock::now();
        asio::write(client_, asio::buffer(&byte, 1));
        asio::read(client_, asio::buffer(&byte, 1));
        return millis(Clock::now() - start);
    }

private:
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    asio::ip::tcp::socket client_;
    asio::ip::tcp::socket peer_;
    std::thread echo_;
};

bool assistantLatency()
{
    constexpr auto kModelTime = std::chrono::milliseconds(250);
    FakeAssistant upstream(kModelTime);
    TestServer server({"--trusted-proxy", "127.0.0.1", "--assistant-url", upstream.base(), "--assistant-model", "bench",
        "--assistant-per-hour", "100000"});
    constexpr int kAccounts = 3;
    constexpr int kPerAccount = 20;  // below the hourly limit of one account
    std::vector<std::string> tokens;
    for (int n = 0; n < kAccounts; ++n)
        tokens.push_back(account(server, n));

    const std::string code(3000, 'x');
    const Json question = {{"message", "Proč se mi nezobrazuje obrázek?"}, {"lesson", "Obrázky"}, {"language", "html"},
        {"code", "HTML:\n" + code + "\nCSS:\n\nJS:\n"}};
    // The peer: the same kind of request, straight to the model server, over a kept-alive connection.
    const Json direct = {{"model", "bench"},
        {"messages", Json::array({{{"role", "system"}, {"content", std::string(900, 's')}},
                         {{"role", "user"}, {"content", question["code"].get<std::string>()}}})}};
    TestClient toUpstream(upstream.port(), false);
    TestClient toServer(server.process().port());
    LoopbackEcho echo;
    std::vector<double> upstreamTimes;
    std::vector<double> serviceTimes;
    std::vector<double> roundTrips;
    int failures = 0;
    for (int i = 0; i < kAccounts * kPerAccount; ++i) {
        roundTrips.push_back(echo.roundTrip());
        auto start = Clock::now();
        failures += toUpstream.request(http::verb::post, "/v1/chat/completions", direct.dump()).status != 200;
        upstreamTimes.push_back(millis(Clock::now() - start));
        start = Clock::now();
        const Reply reply = toServer.request(http::verb::post, "/api/assistant/chat", question.dump(),
            {{"Authorization", "Bearer " + tokens[i % kAccounts]}, {"X-Forwarded-For", "10.2.0." + std::to_string(i % 200 + 1)}});
        serviceTimes.push_back(millis(Clock::now() - start));
        failures += reply.status != 200;
    }
    const double rtt = median(roundTrips);
    const double peer = median(upstreamTimes);
    const double ours = median(serviceTimes);
    // The service's own time from reading a question to its answer, from its access log:
    // what is left of the difference is the way there and back.
    std::vector<double> handling;
    const std::regex logged(R"(POST /api/assistant/chat 200 ([0-9.]+)ms)");
    for (const std::string& line : server.process().lines()) {
        std::smatch m;
        if (std::regex_search(line, m, logged))
            handling.push_back(std::stod(m[1]));
    }
    char detail[200];
    std::snprintf(detail, sizeof detail,
        "(model server p50 %.2f ms, the service's handling p50 %.2f ms, loopback round trip %.3f ms, %d failed)", peer,
        handling.empty() ? 0.0 : median(handling), rtt, failures);
    return report("POST /api/assistant/chat p50 (ms)", ours, 1.05 * peer + rtt, false, detail) && failures == 0;
}

// Rounds of /healthz and /api/arena/rewards/me alternate; the medians are compared.
bool rewardsThroughput(int duration)
{
    TestServer server;
    const auto learners = server.createAccounts("hrac", 64);
    for (const auto& l : learners) {
        // A day done by sync and a profile settled, as for a learner who uses the app daily.
        server.client().put("/api/sync", {{"data", {{"completed", {{"html-01-struktura", 1}}}}}}, l.token);
        server.client().request(http::verb::get, "/api/arena/rewards/me", {}, {{"Authorization", "Bearer " + l.token}});
    }
    const std::string script = tokenScript(server.folder() / "rewards.lua", learners, "/api/arena/rewards/me");
    std::vector<double> floors, profiles;
    long non2xx = 0;
    for (int round = 0; round < 3; ++round) {
        floors.push_back(wrk(server.process().port(), "/healthz", "", duration).requestsPerSecond);
        const WrkResult me = wrk(server.process().port(), "/api/arena/rewards/me", script, duration);
        profiles.push_back(me.requestsPerSecond);
        non2xx += me.non2xx;
    }
    char detail[200];
    std::snprintf(detail, sizeof detail, "(/healthz %.0f requests/s, /api/arena/rewards/me %.0f, %ld non-2xx; medians of 3 rounds)",
        median(floors), median(profiles), non2xx);
    return report("rewards/me requests/s as a share of /healthz's (%)", 100 * median(profiles) / median(floors), 25, true, detail)
        && non2xx == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    std::printf("zorvi-server tutor and rewards benchmarks on %s\n", usingPostgres() ? "PostgreSQL" : "SQLite");
    bool ok = true;
    ok &= rewardsThroughput(durationOption(argc, argv));
    ok &= assistantLatency();
    return ok ? 0 : 1;
}
