/*
 * Gives tests a server with its own folder, a client connected to it and shortcuts for accounts
 * and mailed codes. TestServer::start builds the arguments, launches a ServerProcess and points a
 * new TestClient at the port it logged. The client connects on its first request and keeps the
 * connection until an error or until the server asks to close it. Codes come from the process's
 * log lines, which begin anew with every start. The clock offset travels through the environment,
 * so it must be set before a server starts.
 */
#include "support/TestClient.h"

#include "Clock.h"
#include "Crypto.h"
#include "Store.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/socket.h>

namespace zorvi::server::test {

Json Reply::json() const
{
    // Parsing without exceptions: a body that is not JSON gives a discarded value, which is no
    // object, so error() returns "" for it.
    return Json::parse(body, nullptr, false);
}

std::string Reply::error() const
{
    const Json value = json();
    return value.is_object() && value.contains("error") && value["error"].is_string() ? value["error"].get<std::string>() : "";
}

std::string testTlsFile(const char* name)
{
    return std::string(ZORVI_TEST_TLS_DIR) + "/" + name;
}

TestClient::TestClient(unsigned short port, bool tls) : port_(port), tls_(tls), context_(asio::ssl::context::tls_client)
{
    context_.load_verify_file(testTlsFile("ca.pem"));
    context_.set_verify_mode(asio::ssl::verify_peer);
}

TestClient::~TestClient() = default;

void TestClient::connect()
{
    // Bytes left over from the previous connection would otherwise be read as the start of the
    // next response.
    buffer_.clear();
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port_);
    asio::ip::tcp::socket socket(io_);
    socket.connect(endpoint);
    // Blocking reads give up rather than hang a test on a server that never answers.
    timeval limit{30, 0};
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(socket.native_handle(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (!tls_) {
        plain_ = std::make_unique<beast::tcp_stream>(std::move(socket));
        return;
    }
    secure_ = std::make_unique<beast::ssl_stream<beast::tcp_stream>>(beast::tcp_stream(std::move(socket)), context_);
    // The socket goes to an IP address, so the name must be given by hand, both for the server to
    // see and for the certificate check. Both settings have to be in place before the handshake.
    SSL_set_tlsext_host_name(secure_->native_handle(), "localhost");
    secure_->set_verify_callback(asio::ssl::host_name_verification("localhost"));
    secure_->handshake(asio::ssl::stream_base::client);
}

Reply TestClient::request(http::verb method, const std::string& target, const std::string& body,
    const std::vector<std::pair<std::string, std::string>>& headers)
{
    http::request<http::string_body> request(method, target, 11);
    request.set(http::field::host, "localhost");
    request.set(http::field::content_type, "application/json");
    for (const auto& [name, value] : headers)
        request.set(name, value);
    request.body() = body;
    request.prepare_payload();
    request.keep_alive(true);
    // The second round runs only after a failed write or read. Errors thrown by connect() go
    // straight to the caller.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!secure_ && !plain_)
            connect();
        boost::system::error_code ec;
        // A parser handles one message, so each attempt needs its own.
        http::response_parser<http::string_body> parser;
        // 256u << 20 is 268435456 bytes (256 MiB), well above Beast's default limit for responses.
        parser.body_limit(256u << 20);
        if (secure_) {
            http::write(*secure_, request, ec);
            if (!ec)
                http::read(*secure_, buffer_, parser, ec);
        } else {
            http::write(*plain_, request, ec);
            if (!ec)
                http::read(*plain_, buffer_, parser, ec);
        }
        if (ec) {
            // The server closed a kept-alive connection: one new try.
            secure_.reset();
            plain_.reset();
            if (attempt == 1)
                throw boost::system::system_error(ec);
            continue;
        }
        auto response = parser.release();
        Reply reply{response.result_int(), std::move(response.body()), {}};
        // insert, unlike set, keeps several fields of the same name.
        for (const auto& field : response)
            reply.headers.insert(field.name_string(), field.value());
        // The server will close this connection, so it is dropped here and the next request opens
        // a new one.
        if (!response.keep_alive()) {
            secure_.reset();
            plain_.reset();
        }
        return reply;
    }
    return {};
}

Reply TestClient::post(const std::string& target, const Json& body, const std::string& token)
{
    std::vector<std::pair<std::string, std::string>> headers;
    // An empty token sends no Authorization header at all, which is how a test makes a request
    // without a session.
    if (!token.empty())
        headers.emplace_back("Authorization", "Bearer " + token);
    return request(http::verb::post, target, body.dump(), headers);
}

Reply TestClient::put(const std::string& target, const Json& body, const std::string& token)
{
    std::vector<std::pair<std::string, std::string>> headers;
    if (!token.empty())
        headers.emplace_back("Authorization", "Bearer " + token);
    return request(http::verb::put, target, body.dump(), headers);
}

Reply TestClient::get(const std::string& target)
{
    return request(http::verb::get, target);
}

bool usingPostgres()
{
    const char* store = std::getenv("ZORVI_TEST_STORE");
    return store && std::string(store) == "postgresql";
}

TestClockOffset::TestClockOffset(std::int64_t offsetMs)
{
    if (!testHooksBuilt())
        throw std::runtime_error("the server has no test clock: configure with -DZORVI_TEST_HOOKS=ON (./scripts/test.sh does)");
    // A child process gets a copy of the environment when it starts, so a server already running
    // does not notice the change, while a restart picks it up.
    setenv("ZORVI_TEST_CLOCK_OFFSET_MS", std::to_string(offsetMs).c_str(), 1);
}

TestClockOffset::~TestClockOffset()
{
    unsetenv("ZORVI_TEST_CLOCK_OFFSET_MS");
}

// ownDatabase_ reads the member database_, not the moved-from parameter. This relies on database_
// being declared before ownDatabase_ in the class.
TestServer::TestServer(std::vector<std::string> extraArgs, std::string database)
    : args_(std::move(extraArgs)), database_(std::move(database)), ownDatabase_(database_.empty())
{
    char pattern[] = "/tmp/zorvi-server-test-XXXXXX";
    folder_ = mkdtemp(pattern);
    // A database given by the caller is used as it is; nothing is created for it.
    if (!ownDatabase_) {
    } else if (usingPostgres()) {
        // One empty database per server, in the cluster the test command started.
        const std::string name = "zorvi_" + folder_.filename().string().substr(18);
        // The 18 characters cut off above are "zorvi-server-test-", which leaves mkdtemp's random
        // part: a folder ending in "aB3xYz" gives "zorvi_ab3xyz". The same lowered name goes to
        // createdb and into the URL.
        std::string lower;
        for (char c : name)
            lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::string command = "createdb " + lower;
        if (std::system(command.c_str()) != 0)
            throw std::runtime_error("createdb failed");
        database_ = "postgresql://localhost/" + lower;
    } else {
        database_ = "sqlite:" + (folder_ / "zorvi.db").string();
    }
    start();
}

TestServer::~TestServer()
{
    client_.reset();
    // The server has to be gone before its folder, which may hold the SQLite file, is removed.
    process_.reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
}

void TestServer::start()
{
    // Port 0 lets the system choose, so servers running side by side do not collide. ServerProcess
    // reads the real ports from the log.
    std::vector<std::string> args = {"--listen", "127.0.0.1:0", "--tls-cert", testTlsFile("server.pem"), "--tls-key",
        testTlsFile("server.key"), "--database", database_, "--admin-listen", "127.0.0.1:0", "--hash-workers", "2"};
    // codeFor() and mailsTo() search for mail-log lines, so they depend on this option. A test
    // that passes --smtp gets its codes from the SmtpSink instead.
    if (std::find(args_.begin(), args_.end(), "--smtp") == args_.end())
        args.push_back("--mail-log");
    args.insert(args.end(), args_.begin(), args_.end());
    process_ = std::make_unique<ServerProcess>(args);
    client_ = std::make_unique<TestClient>(process_->port());
}

void TestServer::restart()
{
    // Destroying the process object sends SIGTERM and waits for the end. The port may differ after
    // the new start, so the client is replaced too, and references from client() or process()
    // become invalid.
    client_.reset();
    process_.reset();
    start();
}

std::vector<TestAccount> TestServer::createAccounts(const std::string& prefix, int count)
{
    crypto::initialize();
    std::vector<TestAccount> accounts;
    auto store = Store::open(database_);
    store->write([&](Transaction& tx) {
        for (int i = 1; i <= count; ++i) {
            const std::string name = prefix + std::to_string(i);
            const std::string email = name + "@skola.cz";
            // The address serves as both email and email_key, and '-' fills the place of the
            // password hash, so these accounts are used through their token.
            const std::int64_t id = tx.query("INSERT INTO accounts (email, email_key, name, password_hash, verified, created_at) "
                                             "VALUES (?, ?, ?, '-', 1, ?) RETURNING id",
                                          {email, email, name, nowMs()})
                                        .at(0)
                                        .integer(0);
            // Only the SHA-256 of the token goes into the database. The token itself is returned
            // in TestAccount, for use as the bearer token.
            const std::string token = crypto::newToken();
            tx.execute("INSERT INTO sessions (token_hash, account_id, created_at, last_used_at) VALUES (?, ?, ?, ?)",
                {crypto::sha256Hex(token), id, nowMs(), nowMs()});
            accounts.push_back({id, name, token});
        }
    });
    return accounts;
}

void TestServer::restartAfterKill()
{
    client_.reset();
    // Killing first marks the process as reaped, so the destructor that follows sends no SIGTERM
    // and the server gets no chance to shut down in order.
    process_->kill();
    process_.reset();
    start();
}

// `skip` is the number of codes logged before the one wanted. With skip 1 a single old code is not
// enough, and the call polls for up to about 5 s until a second appears, then returns the last.
std::string TestServer::codeFor(const std::string& email, std::size_t skip)
{
    const std::regex pattern("mail-log: to " + email + ":.*kód je ([0-9]{6})", std::regex::icase);
    // Mail goes out from the outbox a moment after the answer.
    for (int i = 0; i < 100; ++i) {
        std::vector<std::string> codes;
        for (const std::string& line : process_->lines()) {
            std::smatch m;
            if (std::regex_search(line, m, pattern))
                codes.push_back(m[1]);
        }
        if (codes.size() > skip)
            return codes.back();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

std::size_t TestServer::mailsTo(const std::string& email)
{
    // The "to " before and the colon after the address keep longer addresses that contain it from
    // being counted.
    const std::string needle = "mail-log: to " + email + ":";
    std::size_t n = 0;
    for (const std::string& line : process_->lines())
        n += line.find(needle) != std::string::npos;
    return n;
}

std::string TestServer::signUp(const std::string& email, const std::string& password, const std::string& name)
{
    // Counted before registering, so that a code from an earlier mail to the same address is not
    // taken for the new one.
    const std::size_t before = mailsTo(email);
    const Reply registered = client().post("/api/auth/register", {{"name", name}, {"email", email}, {"password", password}});
    // EXPECT_EQ records a failure and carries on, so the steps below still run after a refused
    // registration.
    EXPECT_EQ(registered.status, 200u) << registered.body;
    const std::string code = codeFor(email, before);
    const Reply verified = client().post("/api/auth/verify", {{"email", email}, {"code", code}});
    EXPECT_EQ(verified.status, 200u) << verified.body;
    return verified.json().value("token", "");
}

}  // namespace zorvi::server::test
