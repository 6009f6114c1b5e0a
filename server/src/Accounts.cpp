/*
 * Takes an account from registration through an e-mailed code to a verified one, and hands out the
 * bearer tokens that other requests are checked against. Handlers validate the body first, do
 * their database work in store transactions and throw ApiError to refuse. Password hashing is
 * awaited between two transactions, so what the first one read may have aged and the time is taken
 * afresh. Codes and tokens are stored only as SHA-256 hashes. A mail is queued in the same
 * transaction as the change it reports, and mailQueued_ is called once that transaction has
 * returned.
 */
#include "Accounts.h"

#include "ApiError.h"
#include "Clock.h"
#include "Crypto.h"
#include "HashPool.h"
#include "Mail.h"
#include "RateLimit.h"
#include "Store.h"
#include "Text.h"

namespace zorvi::server {
namespace {

// The text in codeMail names these 15 minutes in words, so the two must change together.
constexpr std::int64_t kCodeLifetimeMs = 15 * kMinuteMs;
// The fifth wrong try deletes the code, see verify.
constexpr std::int64_t kCodeTries = 5;
// Counted from created_at, which registering again while still unverified sets to the current
// time.
constexpr std::int64_t kUnverifiedLifetimeMs = 7 * kDayMs;
constexpr std::int64_t kSessionIdleMs = 90 * kDayMs;
// last_used_at may lag behind the real last use by up to this long, so an idle session can end up
// to an hour short of its 90 days.
constexpr std::int64_t kSessionTouchMs = kHourMs;
constexpr std::int64_t kRegistrationsPerHour = 20;
// One allowance per address, shared by registering and resending.
constexpr std::int64_t kMailsPerDay = 10;
// Applied separately to the address typed in and to the client's network address; reaching it on
// either one refuses the login.
constexpr std::int64_t kLoginFailures = 10;
constexpr std::int64_t kLoginWindowMs = 15 * kMinuteMs;

std::string lowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// A plain mailbox: local@domain.tld, no spaces or control characters, no
// quoting or comments (nobody learning HTML types those).
bool validEmail(const std::string& email)
{
    if (email.size() > 254)
        return false;
    const auto at = email.find('@');
    // The index of the @ is also the length of the local part, so 64 bytes before it pass and 65
    // do not.
    if (at == std::string::npos || at == 0 || at > 64 || email.find('@', at + 1) != std::string::npos)
        return false;
    // Read as unsigned, because a UTF-8 byte in a signed char would be negative and fail the check
    // for control characters.
    for (const unsigned char c : email) {
        if (c <= 0x20 || c == 0x7F || c == '"' || c == '(' || c == ')' || c == ',' || c == ':' || c == ';' || c == '<'
            || c == '>' || c == '[' || c == ']' || c == '\\')
            return false;
    }
    const std::string domain = email.substr(at + 1);
    // The size is tested first, so front() and back() never see an empty domain. The shortest that
    // passes has the shape "a.b".
    if (domain.size() < 3 || domain.find('.') == std::string::npos || domain.front() == '.' || domain.back() == '.'
        || domain.front() == '-' || domain.find("..") != std::string::npos)
        return false;
    const std::string local = email.substr(0, at);
    // The local part has at least one character here, since an @ at index 0 was refused above.
    return local.front() != '.' && local.back() != '.' && local.find("..") == std::string::npos;
}

// The account id is part of the hashed text, so equal codes of two accounts give different hashes.
// Account 7 with code "abc" hashes "7:abc"; storing and checking both have to build it here.
std::string codeHash(std::int64_t accountId, const std::string& code)
{
    return crypto::sha256Hex(std::to_string(accountId) + ":" + code);
}

// Allows a mail when the address had none in the last minute and fewer than ten in the last day:
// with nine counted the tenth passes, the eleventh waits. It only checks; the caller records the
// event under the same "mail:" bucket.
bool mailAllowed(Transaction& tx, const std::string& emailKey, std::int64_t now)
{
    const std::string bucket = "mail:" + emailKey;
    return rate::count(tx, bucket, now - kMinuteMs) == 0 && rate::count(tx, bucket, now - kDayMs) < kMailsPerDay;
}

Mail codeMail(const std::string& to, const std::string& name, const std::string& code)
{
    return {to, "Tvůj ověřovací kód pro Zorvi!",
        "Ahoj " + name + ",\n\ntvůj ověřovací kód je " + code
            + ". Platí 15 minut.\n\nPokud ses na Zorvi! neregistroval(a), tento e-mail ignoruj.\n"};
}

Mail existingAccountMail(const std::string& to)
{
    return {to, "Účet na Zorvi! už máš",
        "Ahoj,\n\nněkdo se právě pokusil zaregistrovat tuto adresu, ale účet s ní už máš. Stačí se přihlásit; "
        "pokud si nepamatuješ heslo, napiš správci serveru.\n\nPokud jsi to nebyl(a) ty, tento e-mail ignoruj.\n"};
}

// Replaces the account's code with a new one and queues the mail with it.
void sendNewCode(Transaction& tx, std::int64_t accountId, const std::string& email, const std::string& name,
    std::int64_t now)
{
    // The plain code goes into the mail; the codes table gets only its hash.
    const std::string code = crypto::newCode();
    // Deleting first leaves the account one code at a time: the earlier one stops working and the
    // count of failed tries starts again at 0.
    tx.execute("DELETE FROM verification_codes WHERE account_id = ?", {accountId});
    tx.execute("INSERT INTO verification_codes (account_id, code_hash, expires_at, failed_tries) VALUES (?, ?, ?, 0)",
        {accountId, codeHash(accountId, code), now + kCodeLifetimeMs});
    // The mail is given the same end time as the code it carries.
    enqueueMail(tx, codeMail(email, name, code), now, now + kCodeLifetimeMs);
}

Json sessionAnswer(const std::string& token, const std::string& name, const std::string& email)
{
    Json user = Json::object();
    user["name"] = name;
    user["email"] = email;
    Json answer = Json::object();
    answer["token"] = token;
    answer["user"] = std::move(user);
    return answer;
}

// Returns the plain token, which cannot be read back later because the table keeps only its hash.
// Earlier sessions of the account stay as they are.
std::string newSession(Transaction& tx, std::int64_t accountId, std::int64_t now)
{
    std::string token = crypto::newToken();
    tx.execute("INSERT INTO sessions (token_hash, account_id, created_at, last_used_at) VALUES (?, ?, ?, ?)",
        {crypto::sha256Hex(token), accountId, now, now});
    return token;
}

// A verified account is usable for good, an unverified one for seven days after created_at. The
// column positions depend on the caller's SELECT (1 and 2 in registerAccount, 3 and 4 in verify
// and resend, 4 and 5 in login), so reordering a SELECT means changing its call too.
bool usable(const Row& account, std::int64_t verifiedColumn, std::int64_t createdColumn, std::int64_t now)
{
    return account.integer(verifiedColumn) != 0 || account.integer(createdColumn) >= now - kUnverifiedLifetimeMs;
}

}  // namespace

Accounts::Accounts(Store& store, HashPool& hashes, std::function<void()> mailQueued)
    : store_(store), hashes_(hashes), mailQueued_(std::move(mailQueued))
{
}

// Answers with the same empty object whether the address is new, waiting for its code or already
// verified; only the mail differs. The account is looked up after the hashing, in the transaction
// that changes it.
asio::awaitable<Response> Accounts::registerAccount(const Request& request)
{
    const Json body = parseRequestObject(request.body);
    const std::string name = trimmed(stringMember(body, "name").value_or(""));
    const std::string email = trimmed(stringMember(body, "email").value_or(""));
    const std::string password = stringMember(body, "password").value_or("");
    const std::size_t nameLength = characters(name);
    if (nameLength < 1 || nameLength > 32)
        throw ApiError(400, errors::kNameLength);
    if (!validEmail(email))
        throw ApiError(400, errors::kEmailInvalid);
    const std::size_t passwordLength = characters(password);
    if (passwordLength < 10)
        throw ApiError(400, errors::kPasswordShort);
    if (passwordLength > 256)
        throw ApiError(400, errors::kPasswordLong);
    const std::string key = lowerAscii(email);

    // Limits first, so that a refused request costs no hash.
    const bool allowed = store_.write([&](Transaction& tx) {
        const std::int64_t now = nowMs();
        const std::string bucket = "register:" + request.clientAddress;
        // Only requests that pass are recorded, so refused ones do not prolong the wait. The mail
        // itself is recorded in the second transaction, together with the queueing.
        if (rate::count(tx, bucket, now - kHourMs) >= kRegistrationsPerHour || !mailAllowed(tx, key, now))
            return false;
        rate::record(tx, bucket, now);
        return true;
    });
    if (!allowed)
        throw ApiError(429, errors::kTooManyRequests);

    // Hashed in every case, so that an address with an account answers as fast as a new one.
    auto hashing = hashes_.hash(password);
    const std::string passwordHash = co_await std::move(hashing);

    store_.write([&](Transaction& tx) {
        // Taken again because hashing took time; the code's 15 minutes run from here.
        const std::int64_t now = nowMs();
        const Rows found = tx.query("SELECT id, verified, created_at FROM accounts WHERE email_key = ?", {key});
        if (!found.empty() && !usable(found[0], 1, 2, now)) {
            // An unverified account past its seven days gives up the address. Control then falls
            // through to the INSERT below, which creates a new account with its own id.
            tx.execute("DELETE FROM accounts WHERE id = ?", {found[0].integer(0)});
        } else if (!found.empty() && found[0].integer(1) != 0) {
            // The verified account stays untouched: the name and password just sent are dropped.
            enqueueMail(tx, existingAccountMail(email), now, now + kDayMs);
            rate::record(tx, "mail:" + key, now);
            return;
        } else if (!found.empty()) {
            const std::int64_t id = found[0].integer(0);
            // Still waiting for its code, so the latest registration wins: its name and password
            // replace the earlier ones, and the new code below invalidates the one mailed before.
            tx.execute("UPDATE accounts SET email = ?, name = ?, password_hash = ?, created_at = ? WHERE id = ?",
                {email, name, passwordHash, now, id});
            sendNewCode(tx, id, email, name, now);
            rate::record(tx, "mail:" + key, now);
            return;
        }
        const std::int64_t id = tx.query("INSERT INTO accounts (email, email_key, name, password_hash, verified, created_at) "
                                         "VALUES (?, ?, ?, ?, 0, ?) RETURNING id",
                                      {email, key, name, passwordHash, now})
                                    .at(0)
                                    .integer(0);
        sendNewCode(tx, id, email, name, now);
        rate::record(tx, "mail:" + key, now);
    });
    // Called after the transaction, when the queued mail is already stored.
    mailQueued_();
    co_return jsonResponse(200, Json::object());
}

// Exchanges a correct code for a first session. An unknown address, a verified or lapsed account,
// an expired code and a wrong one all get the same 400.
asio::awaitable<Response> Accounts::verify(const Request& request)
{
    const Json body = parseRequestObject(request.body);
    const std::string key = lowerAscii(trimmed(stringMember(body, "email").value_or("")));
    const std::string code = trimmed(stringMember(body, "code").value_or(""));

    // Failures leave the transaction as nullopt and are thrown only afterwards, so that the failed
    // try counted inside is kept.
    const std::optional<Json> session = store_.write([&](Transaction& tx) -> std::optional<Json> {
        const std::int64_t now = nowMs();
        const Rows found = tx.query(
            "SELECT a.id, a.name, a.email, a.verified, a.created_at, c.code_hash, c.expires_at, c.failed_tries "
            "FROM accounts a JOIN verification_codes c ON c.account_id = a.id WHERE a.email_key = ?",
            {key});
        if (found.empty())
            return std::nullopt;
        const Row& row = found[0];
        const std::int64_t id = row.integer(0);
        if (row.integer(3) != 0 || !usable(row, 3, 4, now) || row.integer(6) <= now)
            return std::nullopt;
        if (!crypto::equalConstantTime(codeHash(id, code), row.text(5))) {
            // With 4 failures stored, this one makes 5 and the code goes. The join above then
            // finds no row, and even the right code is refused until a new one is sent.
            if (row.integer(7) + 1 >= kCodeTries)
                tx.execute("DELETE FROM verification_codes WHERE account_id = ?", {id});
            else
                tx.execute("UPDATE verification_codes SET failed_tries = failed_tries + 1 WHERE account_id = ?", {id});
            return std::nullopt;
        }
        tx.execute("UPDATE accounts SET verified = 1 WHERE id = ?", {id});
        // A code works once.
        tx.execute("DELETE FROM verification_codes WHERE account_id = ?", {id});
        return sessionAnswer(newSession(tx, id, now), row.text(1), row.text(2));
    });
    if (!session)
        throw ApiError(400, errors::kCodeInvalid);
    co_return jsonResponse(200, *session);
}

asio::awaitable<Response> Accounts::resend(const Request& request)
{
    const Json body = parseRequestObject(request.body);
    const std::string email = trimmed(stringMember(body, "email").value_or(""));
    if (!validEmail(email))
        throw ApiError(400, errors::kEmailInvalid);
    const std::string key = lowerAscii(email);
    // Counted for every address, known or not, so the limit tells nothing either.
    const bool allowed = store_.write([&](Transaction& tx) {
        const std::int64_t now = nowMs();
        if (!mailAllowed(tx, key, now))
            return false;
        rate::record(tx, "mail:" + key, now);
        const Rows found = tx.query("SELECT id, email, name, verified, created_at FROM accounts WHERE email_key = ?", {key});
        // Goes to the stored spelling of the address, not the one just typed. created_at stays, so
        // resending does not extend the seven days.
        if (!found.empty() && found[0].integer(3) == 0 && usable(found[0], 3, 4, now))
            sendNewCode(tx, found[0].integer(0), found[0].text(1), found[0].text(2), now);
        return true;
    });
    if (!allowed)
        throw ApiError(429, errors::kTooManyRequests);
    mailQueued_();
    co_return jsonResponse(200, Json::object());
}

// Checks the limits, then the password, then whether the account is verified. An unknown address
// and a wrong password get the same 401.
asio::awaitable<Response> Accounts::login(const Request& request)
{
    const Json body = parseRequestObject(request.body);
    const std::string key = lowerAscii(trimmed(stringMember(body, "email").value_or("")));
    std::string password = stringMember(body, "password").value_or("");
    const std::string addressBucket = "login-ip:" + request.clientAddress;
    const std::string emailBucket = "login:" + key;

    const auto [limited, found] = store_.read([&](Transaction& tx) {
        const std::int64_t since = nowMs() - kLoginWindowMs;
        const bool over = rate::count(tx, emailBucket, since) >= kLoginFailures
            || rate::count(tx, addressBucket, since) >= kLoginFailures;
        return std::pair(over,
            tx.query("SELECT id, name, email, password_hash, verified, created_at FROM accounts WHERE email_key = ?",
                {key}));
    });
    if (limited)
        throw ApiError(429, errors::kTooManyRequests);
    // An unverified account past its seven days counts as unknown, even though its row may still
    // be there.
    const bool known = !found.empty() && usable(found[0], 4, 5, nowMs());
    // An unknown address is checked against a dummy hash, so it costs a verification like a known
    // one. The test of known below refuses it whatever the result.
    std::string storedHash = known ? found[0].text(3) : hashes_.dummyHash();
    auto checking = hashes_.verify(std::move(storedHash), std::move(password));
    const bool correct = co_await std::move(checking);
    if (!known || !correct) {
        store_.write([&](Transaction& tx) {
            // A failure counts against both buckets. A successful login neither adds to them nor
            // clears them.
            rate::record(tx, emailBucket, nowMs());
            rate::record(tx, addressBucket, nowMs());
        });
        throw ApiError(401, errors::kWrongCredentials);
    }
    const Row& account = found[0];
    // Reached only with the right password, so the unverified state is revealed only to someone
    // who knows it.
    if (account.integer(4) == 0)
        throw ApiError(403, errors::kUnverified);
    const std::string token = store_.write([&](Transaction& tx) { return newSession(tx, account.integer(0), nowMs()); });
    co_return jsonResponse(200, sessionAnswer(token, account.text(1), account.text(2)));
}

// Ends only the session of this token; other devices stay logged in. A missing or unknown token
// gets the same 200.
asio::awaitable<Response> Accounts::logout(const Request& request)
{
    if (!request.bearerToken.empty()) {
        store_.write([&](Transaction& tx) {
            tx.execute("DELETE FROM sessions WHERE token_hash = ?", {crypto::sha256Hex(request.bearerToken)});
        });
    }
    co_return jsonResponse(200, Json::object());
}

std::string Accounts::sessionKey(const Request& request)
{
    if (request.bearerToken.empty())
        throw ApiError(401, errors::kSessionMissing);
    return crypto::sha256Hex(request.bearerToken);
}

std::int64_t Accounts::authenticate(const Request& request)
{
    const std::string key = sessionKey(request);
    const Rows found = store_.read([&](Transaction& tx) {
        return tx.query("SELECT account_id, last_used_at FROM sessions WHERE token_hash = ?", {key});
    });
    // The pointer refers into found, which lives until the call returns.
    return authenticate(request, found.empty() ? nullptr : &found[0]);
}

std::int64_t Accounts::authenticate(const Request& request, const Row* session)
{
    const std::int64_t now = nowMs();
    // An idle session is refused here, but its row is not deleted.
    if (!session || session->integer(1) < now - kSessionIdleMs)
        throw ApiError(401, errors::kSessionMissing);
    // Written at most once an hour, so that ordinary reads write nothing.
    if (session->integer(1) < now - kSessionTouchMs) {
        const std::string key = sessionKey(request);
        store_.write([&](Transaction& tx) {
            tx.execute("UPDATE sessions SET last_used_at = ? WHERE token_hash = ?", {now, key});
        });
    }
    return session->integer(0);
}

}  // namespace zorvi::server
