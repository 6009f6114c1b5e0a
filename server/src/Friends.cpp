/*
 * Keeps friendships and pending requests in one table, with a single row per pair of accounts:
 * accepted = 0 is a request from from_account to to_account, accepted = 1 a friendship that counts
 * for both. Each handler gets its account from Arena::enter and then works in one store
 * transaction. request inserts the row, or accepts the one the other side already sent; respond
 * accepts or deletes an incoming request; remove ends a friendship or withdraws the caller's own
 * request. request and respond lock both accounts before counting friends, so that two of them
 * cannot both take the last free place.
 */
#include "Friends.h"

#include "ApiError.h"
#include "Arena.h"
#include "Clock.h"
#include "RateLimit.h"
#include "Store.h"

#include <algorithm>

namespace zorvi::server {
namespace {

// The code is looked up by equality, so surrounding blanks and lower case are evened out first.
// Only ASCII letters are raised. Blank input gives an empty text, which request answers with 400.
std::string trimmedUpper(const std::string& text)
{
    const char* space = " \t\r\n\f\v";
    const auto first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return {};
    std::string out = text.substr(first, text.find_last_not_of(space) - first + 1);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// The one row of a pair, whoever asked first.
std::string pairKey(std::int64_t a, std::int64_t b)
{
    // Accounts 7 and 3 give "3:7" either way round. The insert in request relies on this to meet a
    // conflict when the other side has asked meanwhile.
    return std::to_string(std::min(a, b)) + ":" + std::to_string(std::max(a, b));
}

// Both accounts locked in the order of their ids, so two requests between
// the same pair never wait on each other crosswise.
void lockPair(Transaction& tx, std::int64_t a, std::int64_t b)
{
    tx.lockAccount(std::min(a, b));
    tx.lockAccount(std::max(a, b));
}

std::int64_t friendCount(Transaction& tx, std::int64_t accountId)
{
    // A friendship is stored once, so the account may stand on either side of it. Pending requests
    // do not count.
    return tx.query("SELECT COUNT(*) FROM arena_friend_requests WHERE accepted = 1 AND (from_account = ? OR to_account = ?)",
                 {accountId, accountId})
        .at(0)
        .integer(0);
}

// Makes a pending request a friendship, when neither side is full.
void accept(Transaction& tx, std::int64_t requestId, std::int64_t me, std::int64_t other)
{
    // The caller must hold the locks of both accounts, or the counts could change before the
    // update. The two errors tell the player whose list is full.
    if (friendCount(tx, me) >= Friends::kMaxFriends)
        throw ApiError(409, errors::kTooManyFriends);
    if (friendCount(tx, other) >= Friends::kMaxFriends)
        throw ApiError(409, errors::kOtherTooManyFriends);
    tx.execute("UPDATE arena_friend_requests SET accepted = 1 WHERE id = ? AND accepted = 0", {requestId});
}

// The "requestId" member: the text the service handed out (a number is taken too).
std::int64_t requestIdOf(const Json& body)
{
    const auto it = body.find("requestId");
    if (it == body.end())
        throw badRequest();
    if (it->is_number_integer())
        return it->get<std::int64_t>();
    if (!it->is_string())
        throw badRequest();
    const std::string text = it->get<std::string>();
    // 18 digits always fit in 64 bits, so stoll cannot overflow. A text that can be no id is
    // answered like an unknown request, with 404, while a wrong JSON type is a 400.
    if (text.empty() || text.size() > 18 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        throw ApiError(404, errors::kRequestNotFound);
    return std::stoll(text);
}

Json people(const Rows& rows)
{
    Json out = Json::array();
    for (const Row& row : rows) {
        Json entry = Json::object();
        // This is the id of the request row, not of the account, and it is what respond and remove
        // expect back. The queries must select it first and the name second.
        entry["id"] = std::to_string(row.integer(0));
        entry["name"] = row.text(1);
        out.push_back(std::move(entry));
    }
    return out;
}

Response empty()
{
    return jsonResponse(200, Json::object());
}

}  // namespace

Friends::Friends(Arena& arena) : arena_(arena) {}

asio::awaitable<Response> Friends::list(const Request& request)
{
    const std::int64_t me = arena_.enter(request).accountId;
    Json out = Json::object();
    arena_.store().read([&](Transaction& tx) {
        // The CASE picks whichever side is not the caller, so the name shown is the friend's.
        out["friends"] = people(tx.query(
            "SELECT r.id, a.name FROM arena_friend_requests r "
            "JOIN accounts a ON a.id = CASE WHEN r.from_account = ? THEN r.to_account ELSE r.from_account END "
            "WHERE r.accepted = 1 AND (r.from_account = ? OR r.to_account = ?) ORDER BY r.id",
            {me, me, me}));
        out["incoming"] = people(tx.query("SELECT r.id, a.name FROM arena_friend_requests r JOIN accounts a ON a.id = r.from_account "
                                          "WHERE r.to_account = ? AND r.accepted = 0 ORDER BY r.id",
            {me}));
        out["outgoing"] = people(tx.query("SELECT r.id, a.name FROM arena_friend_requests r JOIN accounts a ON a.id = r.to_account "
                                          "WHERE r.from_account = ? AND r.accepted = 0 ORDER BY r.id",
            {me}));
    });
    co_return jsonResponse(200, out);
}

asio::awaitable<Response> Friends::request(const Request& request)
{
    const std::int64_t me = arena_.enter(request).accountId;
    const Json body = parseRequestObject(request.body);
    const std::string code = trimmedUpper(stringMember(body, "friendCode").value_or(""));
    if (code.empty())
        throw ApiError(400, errors::kFriendCodeEmpty);
    // Misses are counted per account and per address, so neither changing accounts nor changing
    // addresses alone resets both counts.
    const std::string accountBucket = "friend-code:" + std::to_string(me);
    const std::string addressBucket = "friend-code-ip:" + request.clientAddress;

    // A lookup of a code nobody has is recorded and answered after the commit.
    const bool found = arena_.store().write([&](Transaction& tx) {
        const std::int64_t now = nowMs();
        const std::int64_t since = now - kHourMs;
        // Checked before the lookup, so once either limit is reached even a valid code is refused
        // until enough misses are over an hour old. Codes that are found add nothing.
        if (rate::count(tx, accountBucket, since) >= kUnknownCodesPerHour
            || rate::count(tx, addressBucket, since) >= kUnknownCodesPerHour)
            throw ApiError(429, errors::kTooManyRequests);
        const Rows target = tx.query("SELECT account_id FROM arena_players WHERE friend_code = ?", {code});
        if (target.empty()) {
            rate::record(tx, accountBucket, now);
            rate::record(tx, addressBucket, now);
            // Returning instead of throwing lets the transaction commit and keep the two records.
            return false;
        }
        const std::int64_t other = target[0].integer(0);
        if (other == me)
            throw ApiError(400, errors::kOwnFriendCode);
        // The locks come before the look at the pair and the counts, which decide what is written
        // below.
        lockPair(tx, me, other);
        const std::string pair = pairKey(me, other);
        // Twice at most: a request of the other side may commit between the
        // look and the insert, and is then answered as below.
        for (int round = 0; round < 2; ++round) {
            const Rows existing = tx.query("SELECT id, from_account, accepted FROM arena_friend_requests WHERE pair_key = ?", {pair});
            if (!existing.empty()) {
                if (existing[0].integer(2) != 0)
                    throw ApiError(409, errors::kAlreadyFriends);
                if (existing[0].integer(1) == me)
                    throw ApiError(409, errors::kRequestWaiting);
                // The other side has already asked, so entering their code counts as accepting and
                // no second row is made.
                accept(tx, existing[0].integer(0), me, other);
                return true;
            }
            // Only the caller's own list is checked when asking; whether the other side has room
            // is settled in accept.
            if (friendCount(tx, me) >= kMaxFriends)
                throw ApiError(409, errors::kTooManyFriends);
            const std::int64_t outgoing = tx.query("SELECT COUNT(*) FROM arena_friend_requests WHERE from_account = ? AND accepted = 0", {me})
                                              .at(0)
                                              .integer(0);
            if (outgoing >= kMaxOutgoing)
                throw ApiError(409, errors::kTooManyOutgoing);
            // Zero rows means that a row for the pair appeared after the look above, and the next
            // round reads it.
            if (tx.execute("INSERT INTO arena_friend_requests (pair_key, from_account, to_account, accepted, created_at) "
                           "VALUES (?, ?, ?, 0, ?) ON CONFLICT (pair_key) DO NOTHING",
                    {pair, me, other, now})
                == 1)
                return true;
        }
        // Both inserts met a conflict, yet neither look saw the row.
        throw StoreError("friend request between " + pair + " neither found nor stored");
    });
    if (!found)
        throw ApiError(404, errors::kFriendCodeUnknown);
    co_return empty();
}

asio::awaitable<Response> Friends::respond(const Request& request)
{
    const std::int64_t me = arena_.enter(request).accountId;
    const Json body = parseRequestObject(request.body);
    const std::int64_t id = requestIdOf(body);
    const auto acceptIt = body.find("accept");
    if (acceptIt == body.end() || !acceptIt->is_boolean())
        throw badRequest();
    const bool accepting = acceptIt->get<bool>();
    arena_.store().write([&](Transaction& tx) {
        const auto pending = [&] {
            // Matching to_account lets only the recipient answer; the sender cannot accept their
            // own request.
            return tx.query("SELECT from_account FROM arena_friend_requests WHERE id = ? AND to_account = ? AND accepted = 0", {id, me});
        };
        // The first look runs before any lock because it is what tells which other account to
        // lock. Its result may be out of date by the time the locks are held, hence the second
        // one.
        const Rows found = pending();
        if (found.empty())
            throw ApiError(404, errors::kRequestNotFound);
        const std::int64_t other = found[0].integer(0);
        lockPair(tx, me, other);
        if (pending().empty())  // withdrawn or answered while we waited for the locks
            throw ApiError(404, errors::kRequestNotFound);
        if (accepting)
            accept(tx, id, me, other);
        else
            tx.execute("DELETE FROM arena_friend_requests WHERE id = ?", {id});
    });
    co_return empty();
}

asio::awaitable<Response> Friends::remove(const Request& request)
{
    const std::int64_t me = arena_.enter(request).accountId;
    const std::int64_t id = requestIdOf(parseRequestObject(request.body));
    const std::int64_t removed = arena_.store().write([&](Transaction& tx) {
        // Either side may end a friendship, but a pending request matches only for its sender; the
        // recipient declines through respond.
        return tx.execute("DELETE FROM arena_friend_requests WHERE id = ? AND "
                          "((accepted = 1 AND (from_account = ? OR to_account = ?)) OR (accepted = 0 AND from_account = ?))",
            {id, me, me, me});
    });
    // An id that does not exist and one that belongs to other players get the same answer, so the
    // reply does not reveal which it was.
    if (removed == 0)
        throw ApiError(404, errors::kRequestNotFound);
    co_return empty();
}

}  // namespace zorvi::server
