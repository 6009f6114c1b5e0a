// The HTTP layer of the real server: routing, limits, listeners and logs.
#include "ApiError.h"
#include "support/TestClient.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

using namespace zorvi::server;
using namespace zorvi::server::test;

namespace {

// A TLS connection driven by hand, for clients that misbehave.
class RawConnection {
public:
    explicit RawConnection(unsigned short port) : context_(asio::ssl::context::tls_client), stream_(io_, context_)
    {
        context_.load_verify_file(testTlsFile("ca.pem"));
        beast::get_lowest_layer(stream_).connect({asio::ip::make_address("127.0.0.1"), port});
        timeval limit{15, 0};
        setsockopt(beast::get_lowest_layer(stream_).native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    bool handshake()
    {
        boost::system::error_code ec;
        stream_.handshake(asio::ssl::stream_base::client, ec);
        return !ec;
    }
    void send(const std::string& bytes) { asio::write(stream_, asio::buffer(bytes)); }
    std::string readSome()
    {
        char buffer[4096];
        boost::system::error_code ec;
        const std::size_t n = stream_.read_some(asio::buffer(buffer), ec);
        return std::string(buffer, n);
    }
    // Everything until the server closes (or 15 s pass); "closed" says which.
    std::string readToEnd(bool& closed)
    {
        std::string all;
        char buffer[4096];
        for (;;) {
            boost::system::error_code ec;
            const std::size_t n = stream_.read_some(asio::buffer(buffer), ec);
            all.append(buffer, n);
            if (ec) {
                closed = ec != asio::error::would_block && ec != asio::error::try_again;
                return all;
            }
        }
    }

private:
    asio::io_context io_;
    asio::ssl::context context_;
    asio::ssl::stream<asio::ip::tcp::socket> stream_;
};

TEST(Http, answersEveryPathWithJson)
{
    TestServer server;
    struct Case {
        http::verb method;
        const char* path;
        unsigned status;
        const char* body;
    };
    const Case cases[] = {
        {http::verb::get, "/healthz", 200, R"({"ok":true})"},
        {http::verb::get, "/healthz?x=1", 200, R"({"ok":true})"},
        {http::verb::get, "/api/neni", 404, R"({"error":"Tahle adresa na serveru neexistuje."})"},
        {http::verb::get, "/metrics", 404, R"({"error":"Tahle adresa na serveru neexistuje."})"},
        {http::verb::get, "/api/sync", 405, R"({"error":"Tato metoda tu není povolená."})"},
        {http::verb::delete_, "/api/auth/login", 405, R"({"error":"Tato metoda tu není povolená."})"},
    };
    for (const Case& c : cases) {
        const Reply reply = server.client().request(c.method, c.path);
        EXPECT_EQ(reply.status, c.status) << c.path;
        EXPECT_EQ(reply.body, c.body) << c.path;
        EXPECT_EQ(reply.headers[http::field::content_type], "application/json; charset=utf-8");
    }
    EXPECT_EQ(server.client().get("/api/sync").headers[http::field::allow], "PUT");
}

TEST(Http, refusesOversizedRequestsWithJson)
{
    TestServer server;
    const Reply body = server.client().request(http::verb::put, "/api/sync", std::string(50u << 20, ' '));
    EXPECT_EQ(body.status, 413u);
    EXPECT_EQ(body.error(), errors::kBodyTooLarge);
    const Reply header = server.client().request(http::verb::get, "/healthz", {}, {{"X-Padding", std::string(32 * 1024, 'a')}});
    EXPECT_EQ(header.status, 431u);
    EXPECT_EQ(header.error(), errors::kBodyTooLarge);
    EXPECT_EQ(server.client().get("/healthz").status, 200u);
}

TEST(Http, invitesTheBodyWhenTheClientExpectsContinue)
{
    TestServer server;
    RawConnection connection(server.process().port());
    ASSERT_TRUE(connection.handshake());
    connection.send("PUT /api/sync HTTP/1.1\r\nHost: localhost\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n");
    EXPECT_EQ(connection.readSome(), "HTTP/1.1 100 Continue\r\n\r\n");
    connection.send("{}");
    EXPECT_EQ(connection.readSome().rfind("HTTP/1.1 401 Unauthorized\r\n", 0), 0u);
}

TEST(Http, dropsASlowClientWhileServingOthers)
{
    TestServer server({"--read-timeout", "400"});
    RawConnection slow(server.process().port());
    ASSERT_TRUE(slow.handshake());
    slow.send("PUT /api/sync HTTP/1.1\r\nHost: localhost\r\nContent-Length: 100\r\n\r\n{\"data\":");
    EXPECT_EQ(server.client().get("/healthz").status, 200u);
    bool closed = false;
    const std::string answer = slow.readToEnd(closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(answer, "");
    EXPECT_EQ(server.client().get("/healthz").status, 200u);
}

TEST(Http, closesIdleKeepAliveConnections)
{
    TestServer server({"--idle-timeout", "300"});
    RawConnection idle(server.process().port());
    ASSERT_TRUE(idle.handshake());
    idle.send("GET /healthz HTTP/1.1\r\nHost: localhost\r\n\r\n");
    bool closed = false;
    const std::string answer = idle.readToEnd(closed);
    EXPECT_TRUE(closed);
    EXPECT_NE(answer.find("HTTP/1.1 200 OK"), std::string::npos);
    EXPECT_NE(answer.find(R"({"ok":true})"), std::string::npos);
}

TEST(Http, capsTheNumberOfConnections)
{
    TestServer server({"--max-connections", "2"});
    server.client().get("/healthz");  // the first of two
    RawConnection second(server.process().port());
    ASSERT_TRUE(second.handshake());
    RawConnection third(server.process().port());
    EXPECT_FALSE(third.handshake());
}

TEST(Http, refusesUnsafeStartUps)
{
    const std::string cert = testTlsFile("server.pem");
    const std::string key = testTlsFile("server.key");
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"--listen", "0.0.0.0:0", "--mail-log"}, "needs --tls-cert and --tls-key"},
        {{"--listen", "0.0.0.0:0", "--tls-cert", cert, "--tls-key", key, "--mail-log"}, "--mail-log is allowed only"},
        {{"--listen", "127.0.0.1:0", "--admin-listen", "0.0.0.0:0", "--mail-log"}, "--admin-listen must be a loopback"},
        {{"--listen", "127.0.0.1:0", "--smtp", "smtp://ja:heslo@127.0.0.1:25", "--mail-from", "a@b.cz"}, "must not hold a password"},
        {{"--listen", "127.0.0.1:0"}, "exactly one of --smtp URL and --mail-log"},
        {{"--listen", "127.0.0.1:0", "--mail-log", "--tls-cert", cert}, "go together"},
        {{"--listen", "127.0.0.1:0", "--mail-log", "--database", "postgresql://ja:heslo@localhost/db"}, "must not hold a password"},
    };
    for (const Case& c : cases) {
        const Finished run = runServerToEnd(c.args);
        EXPECT_NE(run.status, 0) << c.message;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    }
}

TEST(Http, metricsAreOnTheAdminListenerOnly)
{
    TestServer server;
    server.client().get("/healthz");
    server.client().get("/api/nic");
    TestClient admin(server.process().adminPort(), false);
    const Reply metrics = admin.get("/metrics");
    EXPECT_EQ(metrics.status, 200u);
    EXPECT_NE(metrics.body.find(R"(zorvi_http_requests_total{route="/healthz",status="200"} 1)"), std::string::npos) << metrics.body;
    EXPECT_NE(metrics.body.find(R"(zorvi_http_requests_total{route="other",status="404"} 1)"), std::string::npos);
    EXPECT_NE(metrics.body.find("zorvi_http_request_duration_seconds_bucket{route=\"/healthz\",le=\"+Inf\"} 1"), std::string::npos);
    EXPECT_NE(metrics.body.find("zorvi_store_errors_total 0"), std::string::npos);
    EXPECT_EQ(admin.get("/healthz").body, R"({"ok":true})");
}

TEST(Http, theLogHoldsNoSecrets)
{
    TestServer server;
    const std::string password = "velmi-tajne-heslo-42";
    const std::string token = server.signUp("tajna@skola.cz", password);
    const std::string draft = "obsah-konceptu-ktery-patri-jen-zakovi";
    server.client().put("/api/sync?token=" + token, {{"data", {{"drafts", {{"d", {{"html", draft}}}}}}}}, token);
    server.client().post("/api/auth/login", {{"email", "tajna@skola.cz"}, {"password", password}});
    const std::string code = server.codeFor("tajna@skola.cz");
    // The access line is written once the answer has gone out.
    ASSERT_FALSE(server.process().waitForLine(std::regex(" POST /api/auth/login 200 ")).empty());
    int accessLines = 0;
    for (const std::string& line : server.process().lines()) {
        EXPECT_EQ(line.find(password), std::string::npos) << line;
        EXPECT_EQ(line.find(token), std::string::npos) << line;
        EXPECT_EQ(line.find(draft), std::string::npos) << line;
        if (line.find(" PUT ") != std::string::npos || line.find(" POST ") != std::string::npos) {
            ++accessLines;
            EXPECT_EQ(line.find(code), std::string::npos) << line;
        }
    }
    EXPECT_GE(accessLines, 4);
}

}  // namespace
