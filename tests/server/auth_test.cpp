// Registration, verification, login and logout against the real server.
#include "ApiError.h"
#include "Clock.h"
#include "HashPool.h"
#include "Store.h"
#include "support/TestClient.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

using namespace zorvi::server;
using namespace zorvi::server::test;

namespace {

// Each test gets its own fixture object, and with it a server started in SetUp() and gone when the
// fixture is destroyed. Tests speak HTTP through client(), and use age() to change rows underneath
// the running server where waiting would take minutes or days.
class AuthTest : public testing::Test {
protected:
    void SetUp() override { server = std::make_unique<TestServer>(); }

    TestClient& client() { return server->client(); }
    // Direct access to the server's database, to age rows as time would.
    void age(const std::string& sql, const Params& params = {})
    {
        // Opened anew for each call, beside the server that is still running on the same database,
        // so a change is there for the next request to find.
        auto store = Store::open(server->database());
        store->write([&](Transaction& tx) { tx.execute(sql, params); });
    }
    // Forgets the mail limit's recent events, as if minutes had passed.
    void letAMinutePass() { age("UPDATE rate_events SET at = at - ?", {std::int64_t{2 * kMinuteMs}}); }

    // std::string(n, c) repeats a single byte, which cannot express a letter such as "Ř" that
    // takes two bytes in UTF-8. This repeats the whole sequence; zero times gives an empty string.
    static std::string repeated(const std::string& text, int times)
    {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += text;
        return out;
    }

    // The defaults pass every check, so a test spells out only the member it is about.
    static Json registration(const std::string& email, const std::string& password = "heslo-na-zkousku",
        const std::string& name = "Eva")
    {
        return {{"name", name}, {"email", email}, {"password", password}};
    }

    std::unique_ptr<TestServer> server;
};

TEST_F(AuthTest, registrationChecksEachMemberWithItsMessage)
{
    // The body is kept as text, because rows such as "nic" are not JSON and could not be held in a
    // Json value. An empty `error` goes with status 200.
    struct Case {
        std::string body;
        unsigned status;
        const char* error;
    };
    const std::string ok = "heslo-na-zkousku";
    // The rows sit on both sides of the limits: nine characters of password are refused and ten
    // accepted, 257 are too many, and a name may have 32 but not 33. Thirty-two "Ř" are 64 bytes,
    // so that row would fail if bytes were counted. A name of three spaces is refused for its
    // length, because the spaces around a name do not count.
    const Case cases[] = {
        {"nic", 400, errors::kBadRequest},
        {"[1]", 400, errors::kBadRequest},
        {R"({"name": 5, "email": "a@b.cz", "password": "heslo-na-zkousku"})", 400, errors::kBadRequest},
        {R"({"name": "Eva", "email": ["a@b.cz"], "password": "heslo-na-zkousku"})", 400, errors::kBadRequest},
        {R"({"name": "Eva", "email": "a@b.cz", "password": null})", 400, errors::kBadRequest},
        {registration("a@b.cz", ok, "   ").dump(), 400, errors::kNameLength},
        {registration("a@b.cz", ok, std::string(33, 'x')).dump(), 400, errors::kNameLength},
        {registration("eva", ok).dump(), 400, errors::kEmailInvalid},
        {registration("eva@localhost", ok).dump(), 400, errors::kEmailInvalid},
        {registration("e va@skola.cz", ok).dump(), 400, errors::kEmailInvalid},
        {registration("eva@@skola.cz", ok).dump(), 400, errors::kEmailInvalid},
        {registration("a@b.cz", "123456789").dump(), 400, errors::kPasswordShort},
        {registration("a@b.cz", std::string(257, 'x')).dump(), 400, errors::kPasswordLong},
        // Lengths are characters, not bytes.
        {registration("ctyri@skola.cz", "žžžžžžžžžž", repeated("Ř", 32)).dump(), 200, ""},
        {registration("ctyri@skola.cz", ok, repeated("Ř", 33)).dump(), 400, errors::kNameLength},
        {registration("ctyri@skola.cz", repeated("ž", 257)).dump(), 400, errors::kPasswordLong},
        {registration("  mezery@skola.cz  ", ok, "  Eva  ").dump(), 200, ""},
    };
    for (const Case& c : cases) {
        // Sent through request(), which takes the body as it stands, while post() takes a Json
        // value.
        const Reply reply = client().request(http::verb::post, "/api/auth/register", c.body);
        EXPECT_EQ(reply.status, c.status) << c.body;
        EXPECT_EQ(reply.error(), c.error) << c.body;
        if (c.status == 200)
            EXPECT_EQ(reply.body, "{}");
    }
}

// Follows one account from registration through its mailed code to a login. The address is matched
// without regard to case, yet shown in the spelling it was registered with.
TEST_F(AuthTest, aVerifiedAccountLogsInWithAnyCaseOfItsAddress)
{
    const Reply registered = client().post("/api/auth/register", registration("Jana.Nova@Skola.cz", "tajne-heslo-1", " Jana "));
    ASSERT_EQ(registered.status, 200u);
    // The size is asserted before the code is used, since an empty code would make the later
    // failures hard to read.
    const std::string code = server->codeFor("Jana.Nova@Skola.cz");
    ASSERT_EQ(code.size(), 6u);

    // Not usable before verification, and only a correct password learns that.
    EXPECT_EQ(client().post("/api/auth/login", {{"email", "jana.nova@skola.cz"}, {"password", "spatne-heslo"}}).error(),
        errors::kWrongCredentials);
    // The right password gets 403 here where the wrong one above got the ordinary credentials
    // error, so only the account's owner hears that verification is still due.
    const Reply early = client().post("/api/auth/login", {{"email", "jana.nova@skola.cz"}, {"password", "tajne-heslo-1"}});
    EXPECT_EQ(early.status, 403u);
    EXPECT_EQ(early.error(), errors::kUnverified);

    // Other capitals in the address and spaces around the code must not matter, as both may come
    // from typing or pasting.
    const Reply verified = client().post("/api/auth/verify", {{"email", "JANA.NOVA@skola.cz"}, {"code", " " + code + " "}});
    ASSERT_EQ(verified.status, 200u) << verified.body;
    // Position 0 pins the raw text of the reply: the token is the first member, with no space
    // before it.
    EXPECT_EQ(verified.body.find(R"({"token":")"), 0u);
    // The name has lost the spaces of " Jana ", and the address is the registered spelling, not
    // the capitals sent with the code.
    EXPECT_EQ(verified.json()["user"].dump(), R"({"name":"Jana","email":"Jana.Nova@Skola.cz"})");
    // 32 bytes are 256 bits; at 6 bits a character that takes 43 characters without padding.
    EXPECT_EQ(verified.json()["token"].get<std::string>().size(), 43u);  // 32 bytes, base64url

    // A code works once.
    EXPECT_EQ(client().post("/api/auth/verify", {{"email", "jana.nova@skola.cz"}, {"code", code}}).error(), errors::kCodeInvalid);

    const Reply login = client().post("/api/auth/login", {{"email", " jana.NOVA@skola.cz"}, {"password", "tajne-heslo-1"}});
    ASSERT_EQ(login.status, 200u);
    // Verifying already opened a session, and a login opens another with a token of its own.
    EXPECT_NE(login.json()["token"], verified.json()["token"]);
    EXPECT_EQ(login.json()["user"]["email"], "Jana.Nova@Skola.cz");

    // Passwords are taken as typed.
    EXPECT_EQ(client().post("/api/auth/login", {{"email", "jana.nova@skola.cz"}, {"password", " tajne-heslo-1"}}).status, 401u);
}

// The whole bodies are compared, not just the error, so that a reply gives no hint whether an
// address has an account.
TEST_F(AuthTest, wrongCredentialsLookTheSameForUnknownAddresses)
{
    server->signUp("petr@skola.cz", "petrovo-heslo");
    const Reply wrongPassword = client().post("/api/auth/login", {{"email", "petr@skola.cz"}, {"password", "jine-heslo-0"}});
    const Reply unknown = client().post("/api/auth/login", {{"email", "nikdo@skola.cz"}, {"password", "jine-heslo-0"}});
    EXPECT_EQ(wrongPassword.status, 401u);
    EXPECT_EQ(wrongPassword.body, unknown.body);
    EXPECT_EQ(unknown.error(), errors::kWrongCredentials);
}

// Covers the two ways a code dies unused: too many wrong guesses, and age. Each needs a code of
// its own, so a second one is requested in between.
TEST_F(AuthTest, codesFailAfterFiveWrongTriesAndWhenExpired)
{
    ASSERT_EQ(client().post("/api/auth/register", registration("hadac@skola.cz")).status, 200u);
    const std::string code = server->codeFor("hadac@skola.cz");
    // The guess must differ from the real code, which could itself be "000000"; then "111111" is
    // sent.
    const std::string wrong = code == "000000" ? "111111" : "000000";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(client().post("/api/auth/verify", {{"email", "hadac@skola.cz"}, {"code", wrong}}).error(), errors::kCodeInvalid);
    // The sixth try carries the right code and must still fail, with the same error as a wrong
    // one.
    EXPECT_EQ(client().post("/api/auth/verify", {{"email", "hadac@skola.cz"}, {"code", code}}).error(), errors::kCodeInvalid);

    // The registration has just sent a mail, so without this the resend would be refused by the
    // mail limit.
    letAMinutePass();
    ASSERT_EQ(client().post("/api/auth/resend", {{"email", "hadac@skola.cz"}}).status, 200u);
    // Index 1 asks for the second code; the first, at the default index, is the one used up above.
    const std::string fresh = server->codeFor("hadac@skola.cz", 1);
    // There is no WHERE, so the expiry of every stored code moves to one millisecond ago.
    age("UPDATE verification_codes SET expires_at = ?", {nowMs() - 1});
    EXPECT_EQ(client().post("/api/auth/verify", {{"email", "hadac@skola.cz"}, {"code", fresh}}).error(), errors::kCodeInvalid);

    // The code is a JSON number here instead of a string, which counts as a malformed request and
    // not as a wrong code.
    const Reply bad = client().request(http::verb::post, "/api/auth/verify", R"({"email": "hadac@skola.cz", "code": 123456})");
    EXPECT_EQ(bad.error(), errors::kBadRequest);
}

// Until an address is verified nobody has proved to own it, so the latest registration wins
// completely, down to the spelling of the address.
TEST_F(AuthTest, registeringAnUnverifiedAddressAgainReplacesItsNamePasswordAndCode)
{
    ASSERT_EQ(client().post("/api/auth/register", registration("znovu@skola.cz", "prvni-heslo-1", "Prvni")).status, 200u);
    const std::string first = server->codeFor("znovu@skola.cz");
    letAMinutePass();
    ASSERT_EQ(client().post("/api/auth/register", registration("Znovu@skola.cz", "druhe-heslo-2", "Druha")).status, 200u);
    const std::string second = server->codeFor("Znovu@skola.cz", 1);
    // Two codes can happen to be equal. The first would then be valid and this check would use it
    // up, so it is skipped. Otherwise it costs the second code one of its five tries at most.
    if (first != second)
        EXPECT_EQ(client().post("/api/auth/verify", {{"email", "znovu@skola.cz"}, {"code", first}}).error(), errors::kCodeInvalid);
    const Reply verified = client().post("/api/auth/verify", {{"email", "znovu@skola.cz"}, {"code", second}});
    ASSERT_EQ(verified.status, 200u);
    EXPECT_EQ(verified.json()["user"].dump(), R"({"name":"Druha","email":"Znovu@skola.cz"})");
    // The first password must be gone, not kept beside the second.
    EXPECT_EQ(client().post("/api/auth/login", {{"email", "znovu@skola.cz"}, {"password", "prvni-heslo-1"}}).status, 401u);
    EXPECT_EQ(client().post("/api/auth/login", {{"email", "znovu@skola.cz"}, {"password", "druhe-heslo-2"}}).status, 200u);
}

// The reply equals that of a new registration, so it does not reveal the account; its owner learns
// of the attempt by mail. Name and password stay as they were.
TEST_F(AuthTest, registeringAVerifiedAddressAnswersAlikeAndMailsANoticeInstead)
{
    server->signUp("hotovo@skola.cz", "puvodni-heslo");
    letAMinutePass();
    // Taken before the second registration, to show later that the count for this spelling has not
    // moved.
    const std::size_t mails = server->mailsTo("hotovo@skola.cz");
    const Reply again = client().post("/api/auth/register", registration("HOTOVO@skola.cz", "utocnikovo-heslo", "Utocnik"));
    EXPECT_EQ(again.status, 200u);
    EXPECT_EQ(again.body, "{}");
    // Waiting for the notice in the server's log has to come before the counts below, which would
    // otherwise be read too early.
    EXPECT_FALSE(server->process().waitForLine(std::regex("mail-log: to HOTOVO@skola.cz: Účet na Zorvi! už máš")).empty());
    // Mails are counted by the exact spelling, and the notice goes to the address as typed in this
    // request: one for the capitals, none more for the small letters.
    EXPECT_EQ(server->mailsTo("HOTOVO@skola.cz"), 1u);
    EXPECT_EQ(server->mailsTo("hotovo@skola.cz"), mails);
    EXPECT_EQ(client().post("/api/auth/login", {{"email", "hotovo@skola.cz"}, {"password", "utocnikovo-heslo"}}).status, 401u);
    const Reply login = client().post("/api/auth/login", {{"email", "hotovo@skola.cz"}, {"password", "puvodni-heslo"}});
    // Still the name from signUp(), not "Utocnik" from the refused registration.
    EXPECT_EQ(login.json()["user"]["name"], "Eva");
}

TEST_F(AuthTest, resendAnswersAlikeForEveryAddressWithinTheMailLimits)
{
    ASSERT_EQ(client().post("/api/auth/register", registration("posli@skola.cz")).status, 200u);
    // The mail of the registration counts towards the limit, so a resend straight after it is
    // refused.
    EXPECT_EQ(client().post("/api/auth/resend", {{"email", "posli@skola.cz"}}).error(), errors::kTooManyRequests);
    letAMinutePass();
    const Reply known = client().post("/api/auth/resend", {{"email", "posli@skola.cz"}});
    const Reply unknown = client().post("/api/auth/resend", {{"email", "neznamy@skola.cz"}});
    EXPECT_EQ(known.status, 200u);
    EXPECT_EQ(known.body, unknown.body);
    EXPECT_FALSE(server->codeFor("posli@skola.cz", 1).empty());
    // The unknown address got the same answer as the known one, but no mail was sent to it.
    EXPECT_EQ(server->mailsTo("neznamy@skola.cz"), 0u);
    // A malformed address may have an error of its own, since that says nothing about which
    // accounts exist.
    EXPECT_EQ(client().post("/api/auth/resend", {{"email", "neplatny"}}).error(), errors::kEmailInvalid);

    // Ten a day: eight more after the two so far, then none.
    for (int i = 0; i < 8; ++i) {
        letAMinutePass();
        EXPECT_EQ(client().post("/api/auth/resend", {{"email", "posli@skola.cz"}}).status, 200u) << i;
    }
    // Ten mails have gone out: one from the registration, one resend, and eight from the loop. The
    // steps add up to only some twenty minutes, so what refuses the eleventh is the limit for the
    // day.
    letAMinutePass();
    EXPECT_EQ(client().post("/api/auth/resend", {{"email", "posli@skola.cz"}}).status, 429u);
}

TEST_F(AuthTest, failedLoginsAreLimitedPerAddress)
{
    server->signUp("zapomnel@skola.cz", "spravne-heslo");
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(client().post("/api/auth/login", {{"email", "zapomnel@skola.cz"}, {"password", "spatne-heslo"}}).status, 401u);
    // The password is correct this time. After ten failures it must be refused all the same, or
    // guessing could simply go on until it hits.
    const Reply limited = client().post("/api/auth/login", {{"email", "zapomnel@skola.cz"}, {"password", "spravne-heslo"}});
    EXPECT_EQ(limited.status, 429u);
    EXPECT_EQ(limited.error(), errors::kTooManyRequests);
    // Only the buckets whose name begins with "login" are moved. Sixteen minutes are enough for
    // the ten failures to stop counting.
    age("UPDATE rate_events SET at = at - ? WHERE bucket LIKE 'login%'", {std::int64_t{16 * kMinuteMs}});
    EXPECT_EQ(client().post("/api/auth/login", {{"email", "zapomnel@skola.cz"}, {"password", "spravne-heslo"}}).status, 200u);
}

// The seeded bucket must have the very name the server uses for a client on the loopback address;
// under another name the rows would not count and the second registration would pass.
TEST_F(AuthTest, registrationsAreLimitedPerClientAddress)
{
    // Nineteen earlier registrations from this address within the hour.
    for (int i = 0; i < 19; ++i)
        age("INSERT INTO rate_events (bucket, at) VALUES ('register:127.0.0.1', ?)", {nowMs() - kMinuteMs});
    EXPECT_EQ(client().post("/api/auth/register", registration("dvacata@skola.cz")).status, 200u);
    EXPECT_EQ(client().post("/api/auth/register", registration("jednadvacata@skola.cz")).error(), errors::kTooManyRequests);
    // Moves the seeded rows and the twentieth registration alike out of the hour, after which the
    // address refused before is accepted.
    age("UPDATE rate_events SET at = at - ? WHERE bucket = 'register:127.0.0.1'", {std::int64_t{kHourMs}});
    EXPECT_EQ(client().post("/api/auth/register", registration("jednadvacata@skola.cz")).status, 200u);
}

TEST_F(AuthTest, anUnverifiedAccountExpiresAfterAWeek)
{
    ASSERT_EQ(client().post("/api/auth/register", registration("pozde@skola.cz", "stare-heslo-1")).status, 200u);
    const std::string code = server->codeFor("pozde@skola.cz");
    // Eight days is one past the week. Only the account's age changes, so the code is refused
    // because of the account and not because of its own expiry.
    age("UPDATE accounts SET created_at = ? WHERE email_key = 'pozde@skola.cz'", {nowMs() - 8 * kDayMs});
    EXPECT_EQ(client().post("/api/auth/verify", {{"email", "pozde@skola.cz"}, {"code", code}}).error(), errors::kCodeInvalid);
    // 401 and not the 403 of an unverified account: the expired one is treated as if it did not
    // exist.
    EXPECT_EQ(client().post("/api/auth/login", {{"email", "pozde@skola.cz"}, {"password", "stare-heslo-1"}}).status, 401u);
    letAMinutePass();
    // The address is free again. signUp() returns the session token, so a non-empty string means
    // the whole registration went through.
    EXPECT_NE(server->signUp("pozde@skola.cz", "nove-heslo-22"), "");
}

// A sync request serves as the probe for a live session: accepted before the logout, refused with
// the same token after it. Logout itself answers alike for a live, an ended and an unknown token.
TEST_F(AuthTest, logoutEndsTheSessionAndAnswersAlikeForAnyToken)
{
    const std::string token = server->signUp("odchod@skola.cz");
    // Json::object() writes {}, whereas a default Json value would be null.
    const Json empty = {{"data", Json::object()}};
    EXPECT_EQ(client().put("/api/sync", empty, token).status, 200u);
    EXPECT_EQ(client().post("/api/auth/logout", Json::object(), token).body, "{}");
    EXPECT_EQ(client().put("/api/sync", empty, token).error(), errors::kSessionMissing);
    EXPECT_EQ(client().post("/api/auth/logout", Json::object(), token).body, "{}");
    EXPECT_EQ(client().post("/api/auth/logout", Json::object(), "neznamy").body, "{}");
    EXPECT_EQ(client().post("/api/auth/logout", Json::object()).status, 200u);
}

// Ten failed logins, each for another address, sent as from `forwardedFor`.
void failLogins(TestServer& server, const std::string& forwardedFor)
{
    // Ten different accounts with one failure each stay far below the limit per account, so only
    // the count for the client's address fills up.
    for (int i = 0; i < 10; ++i) {
        const Json body = {{"email", "nikdo" + std::to_string(i) + "@skola.cz"}, {"password", "spatne-heslo"}};
        EXPECT_EQ(server.client().request(http::verb::post, "/api/auth/login", body.dump(), {{"X-Forwarded-For", forwardedFor}}).status, 401u);
    }
}

// Tries an account that failLogins() does not touch. 401 means that the password was checked, 429
// that the client's address had already used up its failures.
unsigned loginStatus(TestServer& server, const std::string& forwardedFor)
{
    const Json body = {{"email", "jiny@skola.cz"}, {"password", "spatne-heslo"}};
    return server.client().request(http::verb::post, "/api/auth/login", body.dump(), {{"X-Forwarded-For", forwardedFor}}).status;
}

TEST(ClientAddressLimits, clientsBehindATrustedProxyAreCountedApart)
{
    TestServer server({"--trusted-proxy", "127.0.0.1"});
    failLogins(server, "198.51.100.1");
    EXPECT_EQ(loginStatus(server, "198.51.100.1"), 429u);
    EXPECT_EQ(loginStatus(server, "198.51.100.2"), 401u);
}

// Without the option the header has no effect: all requests count for the loopback peer, so a new
// address in the header does not escape the limit.
TEST(ClientAddressLimits, aForgedForwardedForFromAnUntrustedPeerIsIgnored)
{
    TestServer server;
    failLogins(server, "198.51.100.1");
    EXPECT_EQ(loginStatus(server, "198.51.100.2"), 429u);
}

// The server's children as /proc shows them: the live hash workers and the
// dead ones not yet reaped.
struct Children {
    std::set<int> workers;
    int zombies = 0;
};

// Takes a snapshot by walking /proc, so it needs Linux. A process may end between being listed and
// being read; its stat line is then empty and it is skipped.
Children childrenOf(int parent)
{
    Children children;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        // Only the directories named by digits alone are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string stat;
        std::getline(std::ifstream(entry.path() / "stat"), stat);
        // The command name stands in parentheses and may itself contain spaces or a ')', so the
        // last ')' is the one that ends it.
        const auto nameEnd = stat.rfind(')');
        if (nameEnd == std::string::npos)
            continue;
        // From "1234 (name) S 1200 ..." the two skipped characters leave "S 1200 ...", which gives
        // state S and parent 1200.
        std::istringstream fields(stat.substr(nameEnd + 2));
        char state = 0;
        int parentPid = 0;
        fields >> state >> parentPid;
        if (parentPid != parent)
            continue;
        std::ifstream cmdline(entry.path() / "cmdline");
        const std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
        // A zombie has an empty command line and cannot be told by the worker flag, so its state
        // is tested first.
        if (state == 'Z')
            ++children.zombies;
        else if (args.find(HashPool::kWorkerFlag) != std::string::npos)
            children.workers.insert(std::stoi(name));
    }
    return children;
}

// The entries are separated by NUL bytes, which the string keeps. A file that cannot be read gives
// an empty string too.
std::string environmentOf(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The entries are named after the descriptor numbers, such as "0". For a process that is gone the
// iterator throws.
std::set<std::string> openFiles(int pid)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
        names.insert(entry.path().filename());
    return names;
}

TEST(HashWorkers, areProcessesOfTheirOwnWithNoneOfTheServersFilesOrEnvironment)
{
    TestServer server({"--hash-workers", "3"});
    const Children children = childrenOf(server.process().pid());
    // Asserted, because with no workers found the loop below would check nothing and pass.
    ASSERT_EQ(children.workers.size(), 3u);
    for (const int worker : children.workers) {
        // stdin and stdout are its socket to the server, stderr the log; no
        // listening socket, no database file.
        EXPECT_EQ(openFiles(worker), (std::set<std::string>{"0", "1", "2"})) << worker;
        // Where passwords of the SMTP server or the database may be.
        EXPECT_EQ(environmentOf(worker), "") << worker;
    }
    // The counterpart on the server itself: three standard streams and a socket for each of three
    // workers make six, and the listening socket and the database come on top.
    EXPECT_GT(openFiles(server.process().pid()).size(), 6u);
    EXPECT_NE(environmentOf(server.process().pid()), "");
}

TEST(HashWorkers, aKilledWorkerIsReplacedAndLoginsGoOn)
{
    TestServer server({"--hash-workers", "2"});
    server.signUp("vydrzi@skola.cz", "odolne-heslo");
    const int pid = server.process().pid();
    const Json login = {{"email", "vydrzi@skola.cz"}, {"password", "odolne-heslo"}};
    std::set<int> killed;
    // Killed at different points of a login in flight, and idle: the request
    // a worker had is tried again on its successor, and a dead idle one is
    // replaced by the next request that gets it.
    for (const int delayMs : {0, 20, 50, 90, 150}) {
        // Fixed before the request is sent, so that the killer hits these processes and not the
        // successors started meanwhile.
        const std::set<int> workers = childrenOf(pid).workers;
        // Stands before the thread is created: leaving the test with a thread still unjoined would
        // end the whole program.
        ASSERT_FALSE(workers.empty()) << "before the kill after " << delayMs << " ms";
        std::thread killer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            // All of them are killed, so whichever worker holds the request dies with it.
            for (const int worker : workers)
                ::kill(worker, SIGKILL);
        });
        const Reply during = server.client().post("/api/auth/login", login);
        // The thread refers to `workers` and `delayMs` of this round, so it must finish before the
        // round does.
        killer.join();
        killed.insert(workers.begin(), workers.end());
        EXPECT_EQ(during.status, 200u) << "killed after " << delayMs << " ms: " << during.body;
        EXPECT_EQ(server.client().post("/api/auth/login", login).status, 200u) << delayMs;
    }
    // The workers take turns: the next login gets the last one still dead.
    EXPECT_EQ(server.client().post("/api/auth/login", {{"email", "vydrzi@skola.cz"}, {"password", "jine-heslo"}}).status, 401u);
    const Children after = childrenOf(pid);
    // Back to full strength, with the dead reaped and none of the killed process ids among the
    // living.
    EXPECT_EQ(after.workers.size(), 2u);
    EXPECT_EQ(after.zombies, 0);
    for (const int worker : after.workers)
        EXPECT_EQ(killed.count(worker), 0u) << worker;
    EXPECT_FALSE(server.process().waitForLine(std::regex("hash worker [0-9]+ lost"), std::chrono::seconds(1)).empty());
}

TEST(HashWorkers, beyondTheWorkersAndTheQueueLoginsAreRefusedAtOnce)
{
    // One login is hashed and one waits, so with eight clients at once others must be turned away.
    TestServer server({"--hash-workers", "1", "--hash-queue", "1"});
    server.signUp("specha@skola.cz", "rychle-heslo");
    const unsigned short port = server.process().port();
    std::mutex mutex;
    std::map<unsigned, int> statuses;
    std::vector<std::thread> clients;
    for (int i = 0; i < 8; ++i)
        clients.emplace_back([&] {
            TestClient client(port);
            client.get("/healthz");  // connected before the rush
            for (int n = 0; n < 3; ++n) {
                const Reply reply = client.post("/api/auth/login", {{"email", "specha@skola.cz"}, {"password", "rychle-heslo"}});
                // Locked only once the reply is there. Holding the mutex during the request would
                // send the logins one by one and nothing would overflow.
                std::lock_guard lock(mutex);
                ++statuses[reply.status];
                if (reply.status == 503)
                    EXPECT_EQ(reply.error(), errors::kOverloaded);
            }
        });
    // After the joins no thread writes to `statuses` any more, so it is read below without the
    // mutex.
    for (auto& client : clients)
        client.join();
    EXPECT_GT(statuses[200], 0);
    EXPECT_GT(statuses[503], 0);
    // Eight clients with three logins each make 24, so a reply with any other status shows up as a
    // missing one here.
    EXPECT_EQ(statuses[200] + statuses[503], 24);
}

}  // namespace
