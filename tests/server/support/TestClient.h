#pragma once
#include "Asio.h"
#include "Json.h"
#include "support/ServerProcess.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zorvi::server::test {

struct Reply {
    unsigned status = 0;
    std::string body;
    http::fields headers;
    Json json() const;
    // The "error" member of a JSON object answer, or "" when there is none.
    std::string error() const;
};

// A keep-alive HTTP/1.1 client of one server on 127.0.0.1, over TLS trusting
// only the test CA (or plain, for the admin listener). It reconnects when the
// server has closed the connection.
class TestClient {
public:
    TestClient(unsigned short port, bool tls = true);
    ~TestClient();

    Reply request(http::verb method, const std::string& target, const std::string& body = {},
        const std::vector<std::pair<std::string, std::string>>& headers = {});
    Reply post(const std::string& target, const Json& body, const std::string& token = {});
    Reply put(const std::string& target, const Json& body, const std::string& token = {});
    Reply get(const std::string& target);

private:
    void connect();

    unsigned short port_;
    bool tls_;
    asio::io_context io_;
    asio::ssl::context context_;
    std::unique_ptr<beast::ssl_stream<beast::tcp_stream>> secure_;
    std::unique_ptr<beast::tcp_stream> plain_;
    beast::flat_buffer buffer_;
};

std::string testTlsFile(const char* name);

// An account made directly in the database (verified, with a live session).
struct TestAccount {
    std::int64_t id;
    std::string name;
    std::string token;
};

// A server with its own database in a fresh folder, over TLS, mailing codes to
// its log. The store comes from ZORVI_TEST_STORE ("postgresql" uses the
// database of the PG* environment; anything else a SQLite file).
class TestServer {
public:
    // With `database` given, a further instance over that (PostgreSQL) database.
    explicit TestServer(std::vector<std::string> extraArgs = {}, std::string database = {});
    ~TestServer();

    ServerProcess& process() { return *process_; }
    TestClient& client() { return *client_; }
    const std::string& database() const { return database_; }
    const std::filesystem::path& folder() const { return folder_; }
    // Stops (SIGKILL) and starts the server again on the same database.
    void restartAfterKill();
    // Stops (SIGTERM) and starts the server again on the same database.
    void restart();

    // `count` accounts named prefix1, prefix2, ... put straight into the
    // database, so tests of many players need no hashing of passwords.
    std::vector<TestAccount> createAccounts(const std::string& prefix, int count);

    // The latest code mailed to the address (read from the mail log), or "".
    std::string codeFor(const std::string& email, std::size_t skip = 0);
    std::size_t mailsTo(const std::string& email);
    // Registers, reads the code and verifies; the session token.
    std::string signUp(const std::string& email, const std::string& password = "heslo-na-zkousku",
        const std::string& name = "Eva");

private:
    void start();

    std::vector<std::string> args_;
    std::filesystem::path folder_;
    std::string database_;
    bool ownDatabase_ = true;
    std::unique_ptr<ServerProcess> process_;
    std::unique_ptr<TestClient> client_;
};

bool usingPostgres();

// True when the server was built with its test hooks (./scripts/test.sh builds so).
constexpr bool testHooksBuilt()
{
#ifdef ZORVI_TEST_HOOKS
    return true;
#else
    return false;
#endif
}

// The machine's clock, without the test offset that nowMs() of a test build
// may pick up in this process too.
inline std::int64_t realNowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Sets ZORVI_TEST_CLOCK_OFFSET_MS for the servers started while it lives (the
// test build's server adds it to its clock); removes it again at the end.
class TestClockOffset {
public:
    explicit TestClockOffset(std::int64_t offsetMs);
    ~TestClockOffset();
    TestClockOffset(const TestClockOffset&) = delete;
    TestClockOffset& operator=(const TestClockOffset&) = delete;
};

}  // namespace zorvi::server::test
