/*
 * Drives the real HTTP client against a scripted HTTPS server and checks what arrives there and
 * how failures are classified. An Exchange starts its coroutine when constructed; finish() then
 * waits for it and hands back an Outcome with either a response or a failure kind. The server
 * answers from a script or a fallback and records the requests for later comparison. Client and
 * test share one VirtualTime, so a timeout happens when the test advances the clock, not after
 * real waiting.
 */
#include "app/platform/QtHttpClient.h"
#include "app/platform/VirtualTime.h"
#include "tests/support/ScriptedHttpsServer.h"

#include <QSslServer>

#include <gtest/gtest.h>

namespace zorvi {
using namespace zorvi::test;

namespace {

using Kind = HttpTransportError::Kind;

// Both members are empty until the exchange ends: an answer fills response, an HttpTransportError
// fills failure.
struct Outcome {
    std::optional<HttpResponse> response;
    std::optional<Kind> failure;
};

// Starts an exchange and lets it run on the event loop.
struct Exchange {
    Exchange(HttpClient &client, HttpRequest request) {
        auto out = outcome;
        // The lambda captures nothing and takes what it needs as parameters: parameters live in
        // the coroutine's frame, while captures would die with the temporary lambda at the end of
        // this statement. The client is a reference, so it must outlive the exchange.
        started.emplace([](HttpClient &c, HttpRequest r, std::shared_ptr<Outcome> o) -> QCoro::Task<> {
            try {
                o->response = co_await c.exchange(std::move(r));
            } catch (const HttpTransportError &error) {
                o->failure = error.kind();
            }
        }(client, std::move(request), out));
    }
    // A wait that fails is recorded without stopping the test, and the outcome returned then has
    // neither member set.
    Outcome finish() {
        EXPECT_TRUE(started->wait());
        return *outcome;
    }
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();
    std::optional<Started> started;
};

// Resolving an absolute path against the base keeps the server's scheme, host and port and
// replaces the path and query.
HttpRequest at(const ScriptedHttpsServer &server, const char *path, HttpRequest::Method method = HttpRequest::Method::Get) {
    HttpRequest request;
    request.method = method;
    request.url = server.base().resolved(QUrl(QString::fromLatin1(path)));
    return request;
}

} // namespace

TEST(QtHttpClient, sendsMethodHeadersAndBodyAndHandsBackEveryStatusWithItsBody) {
    auto time = std::make_shared<VirtualTime>();
    ScriptedHttpsServer server;
    auto client = ScriptedHttpsServer::trustingClient(time);
    struct Case {
        HttpRequest::Method method;
        QByteArray sentMethod;
        ScriptedReply reply;
    };
    ScriptedReply redirect = ScriptedReply::json(302, R"({"moved":true})");
    // The target lies away from the scripted server, so following it would lose the 302 that this
    // case expects back.
    redirect.headers.append(std::pair<QByteArray, QByteArray>("Location", "https://127.0.0.1:1/elsewhere"));
    const Case cases[] = {
        {HttpRequest::Method::Get, "GET", ScriptedReply::json(200, R"({"ok":"žluťoučký kůň"})")},
        {HttpRequest::Method::Put, "PUT", ScriptedReply::json(201, "{}")},
        {HttpRequest::Method::Post, "POST", ScriptedReply::json(400, R"({"error":"špatně"})")},
        {HttpRequest::Method::Post, "POST", ScriptedReply::json(401, "{}")},
        {HttpRequest::Method::Post, "POST", ScriptedReply::json(403, "<html>blocked</html>")},
        {HttpRequest::Method::Post, "POST", ScriptedReply::json(404, "")},
        {HttpRequest::Method::Post, "POST", ScriptedReply::json(500, "{}")},
        {HttpRequest::Method::Post, "POST", ScriptedReply::json(502, "Bad gateway")},
        {HttpRequest::Method::Get, "GET", redirect}, // a redirect is not followed
    };
    int index = 0;
    for (const Case &c : cases) {
        server.script(c.reply);
        HttpRequest request = at(server, "/api/x?q=1", c.method);
        request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer t-1"}};
        // Set for Get as well, so that the check on the received body can show it is left out
        // there.
        request.body = R"({"a":"é"})";
        const Outcome out = Exchange(*client, request).finish();
        // Statuses such as 404 and 500 must come back as responses too, not as transport failures.
        ASSERT_TRUE(out.response) << index;
        EXPECT_EQ(out.response->status, c.reply.status) << index;
        EXPECT_EQ(out.response->body, c.reply.body) << index;
        // With index 2, the third case, three requests must have arrived: one per exchange, with
        // no silent repeat. It also makes back() the request of this case.
        ASSERT_EQ(server.requests().size(), index + 1);
        const RecordedRequest &seen = server.requests().back();
        EXPECT_EQ(seen.method, c.sentMethod);
        EXPECT_EQ(seen.path, "/api/x?q=1");
        EXPECT_EQ(seen.header("content-type"), "application/json");
        EXPECT_EQ(seen.header("authorization"), "Bearer t-1");
        EXPECT_EQ(seen.body, c.method == HttpRequest::Method::Get ? QByteArray() : request.body) << index;
        ++index;
    }
    EXPECT_EQ(server.requests().size(), int(std::size(cases))) << "the redirect was not followed";
}

TEST(QtHttpClient, endsWithATransportFailureWhenNoCompleteAnswerArrives) {
    auto time = std::make_shared<VirtualTime>();
    ScriptedHttpsServer server;
    auto client = ScriptedHttpsServer::trustingClient(time);
    struct Case {
        const char *name;
        ScriptedReply reply;
        Kind failure;
    };
    // The oversized body is one byte past the limit, the smallest size that has to be refused.
    const Case cases[] = {
        {"closed without an answer", ScriptedReply::closed(), Kind::Broken},
        {"body stalls halfway", ScriptedReply::stalled(200, QByteArray(4000, 'x')), Kind::TimedOut},
        {"held past the limit", ScriptedReply::held(200, "{}"), Kind::TimedOut},
        {"larger than 48 MiB", ScriptedReply::json(200, QByteArray(HttpClient::maxAnswerBytes + 1, ' ')), Kind::TooLarge},
    };
    for (const Case &c : cases) {
        // Every attempt gets the same reply (the client may try a closed connection again).
        server.setFallback([reply = c.reply](const RecordedRequest &) { return reply; });
        HttpRequest request = at(server, "/api/sync", HttpRequest::Method::Put);
        request.timeoutMs = 12000;
        Exchange exchange(*client, request);
        if (c.failure == Kind::TimedOut) {
            const int before = server.requests().size();
            // The clock may move once the request has reached the server, so the exchange is under
            // way. Of the 12000 ms limit, 11999 must leave it running and the last one must end
            // it.
            ASSERT_TRUE(server.waitForRequests(before + 1)) << c.name;
            // The limit covers the whole exchange, on the injected timers.
            time->advance(11'999);
            // The condition never holds, so the event loop gets the whole 50 ms, in which a
            // timeout fired too early would show up.
            spinUntil([] { return false; }, 50);
            EXPECT_FALSE(exchange.started->done()) << c.name;
            time->advance(1);
        }
        const Outcome out = exchange.finish();
        EXPECT_FALSE(out.response) << c.name;
        EXPECT_EQ(out.failure, c.failure) << c.name;
    }
    server.release();
}

TEST(QtHttpClient, trustsOnlyItsAuthoritiesAndRefusesWhatIsNotHttpsBeforeSending) {
    auto time = std::make_shared<VirtualTime>();
    ScriptedHttpsServer server;
    server.setFallback([](const RecordedRequest &) { return ScriptedReply::json(200, "{}"); });

    // The shipped configuration trusts the system's CAs only, so not the test CA.
    QtHttpClient systemTrust(time);
    EXPECT_EQ(Exchange(systemTrust, at(server, "/api/a")).finish().failure, Kind::Tls);

    // The right CA, but an address the certificate does not name.
    ScriptedHttpsServer otherName(QHostAddress(QStringLiteral("127.0.0.2")));
    auto trusting = ScriptedHttpsServer::trustingClient(time);
    EXPECT_EQ(Exchange(*trusting, at(otherName, "/api/a")).finish().failure, Kind::Tls);

    for (const char *address : {"http://127.0.0.1:%1/api/a", "ftp://127.0.0.1:%1/api/a", "/api/a"}) {
        HttpRequest request;
        // The last address has no %1, so arg() leaves its text alone and the URL stays relative,
        // with no scheme at all.
        request.url = QUrl(QString::fromLatin1(address).arg(server.port()));
        EXPECT_EQ(Exchange(*trusting, request).finish().failure, Kind::NotHttps) << address;
    }
    // Has to come before the working exchange at the end, which does reach the server.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(otherName.requests().isEmpty());

    // A port where nothing listens.
    quint16 freePort = 0;
    {
        // Listening on port 0 lets the system pick a free port; leaving the block closes the
        // socket, so the port number is known but connections to it are refused.
        QSslServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        freePort = probe.serverPort();
    }
    HttpRequest refused;
    refused.url = QUrl(QStringLiteral("https://127.0.0.1:%1/api/a").arg(freePort));
    EXPECT_EQ(Exchange(*trusting, refused).finish().failure, Kind::Refused);

    // Same client and server as above, which shows that the earlier failures came from the
    // addresses and not from a broken setup.
    EXPECT_TRUE(Exchange(*trusting, at(server, "/api/a")).finish().response) << "the trusted exchange works";
}

} // namespace zorvi
