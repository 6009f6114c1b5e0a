#include "Sync.h"

#include "Accounts.h"
#include "ApiError.h"
#include "Clock.h"
#include "League.h"
#include "Store.h"
#include "SyncMerge.h"

namespace zorvi::server {
namespace {

std::optional<std::string> storedText(Transaction& tx, std::int64_t accountId)
{
    const Rows rows = tx.query("SELECT data FROM sync_states WHERE account_id = ?", {accountId});
    if (rows.empty())
        return std::nullopt;
    return rows[0].text(0);
}

// The received "data", checked and in the stored form.
Json receivedState(std::string_view body, std::int64_t now, bool* timeFilledIn)
{
    Json parsed = parseRequestObject(body);
    const auto data = parsed.find("data");
    if (data == parsed.end())
        throw badRequest();
    return normalizeSyncData(std::move(*data), now, timeFilledIn);
}

// The answer is built around the stored text, which is already the merged
// state's JSON: no second serialisation.
Response answer(const std::string& stateText)
{
    Response response;
    response.body.reserve(stateText.size() + 10);
    response.body.append(R"({"data":)").append(stateText).append("}");
    return response;
}

}  // namespace

Sync::Sync(Store& store, Accounts& accounts, const KnownItems& knownItems)
    : store_(store), accounts_(accounts), knownItems_(knownItems), cache_(kCacheBytes)
{
}

Json Sync::parsedState(std::int64_t accountId, const std::optional<std::string>& text)
{
    if (!text)
        return emptySyncState();
    if (auto cached = cache_.find(accountId, *text))
        return std::move(*cached);
    Json state = parseJson(*text);
    if (state.is_discarded())
        return Json::parse(*text);  // throws: the store holds something that is not JSON
    return state;
}

asio::awaitable<Response> Sync::put(const Request& request)
{
    // The session and the stored state in one statement. Most syncs bring
    // nothing new: they are answered from this read, concurrently, and a device
    // that resends what it sent before is not even parsed again.
    const std::string sessionKey = Accounts::sessionKey(request);
    Rows found = store_.read([&](Transaction& tx) {
        return tx.query("SELECT s.account_id, s.last_used_at, st.data FROM sessions s "
                        "LEFT JOIN sync_states st ON st.account_id = s.account_id WHERE s.token_hash = ?",
            {sessionKey});
    });
    const std::int64_t accountId = accounts_.authenticate(request, found.empty() ? nullptr : &found[0]);
    std::optional<std::string> text;
    if (!found[0].isNull(2))
        text = std::move(std::get<std::string>(found[0].values[2]));
    if (text && cache_.leftUnchangedBy(accountId, *text, request.body))
        co_return answer(*text);

    const std::int64_t receivedAt = nowMs();
    bool timeFilledIn = false;
    Json received = receivedState(request.body, receivedAt, &timeFilledIn);
    Json state = parsedState(accountId, text);
    std::vector<std::string> newCompletions;
    if (!mergeSyncState(state, std::move(received), &newCompletions)) {
        if (!text)
            co_return answer(dumpJson(state));
        Response unchanged = answer(*text);
        // A body whose missing times were taken from the clock may win later: not remembered.
        cache_.put(accountId, std::move(*text), std::move(state), timeFilledIn ? std::string() : request.body);
        co_return unchanged;
    }

    // Something changes: write under the account's lock, so that two devices
    // syncing at once are serialised and neither loses anything. The merge
    // above stands unless another write came in between.
    struct Merged {
        std::string text;
        Json state;
    };
    // Written out before the transaction, so that the account's lock (with
    // SQLite, every writer) waits on no serialisation unless another write came first.
    std::string out = dumpJson(state);
    Merged merged = store_.write([&](Transaction& tx) -> Merged {
        tx.lockAccount(accountId);
        const auto locked = storedText(tx, accountId);
        if (locked != text) {
            // Another write came first: merged again into what it left, the
            // received state taken from the body once more (it went into the first merge).
            state = parsedState(accountId, locked);
            newCompletions.clear();
            if (!mergeSyncState(state, receivedState(request.body, receivedAt, nullptr), &newCompletions) && locked)
                return {*locked, std::move(state)};
            out = dumpJson(state);
        }
        if (out.size() > kMaxStoredBytes)
            throw ApiError(413, errors::kStoredTooLarge);
        const std::int64_t now = nowMs();
        tx.execute("INSERT INTO sync_states (account_id, data, updated_at) VALUES (?, ?, ?) "
                   "ON CONFLICT (account_id) DO UPDATE SET data = excluded.data, updated_at = excluded.updated_at",
            {accountId, out, now});
        std::vector<std::string> firstReceived;
        for (const std::string& key : newCompletions) {
            if (tx.execute("INSERT INTO completions (account_id, item_key, received_at) VALUES (?, ?, ?) "
                           "ON CONFLICT (account_id, item_key) DO NOTHING",
                    {accountId, key, now})
                == 1)
                firstReceived.push_back(key);
        }
        league::creditCompletions(tx, accountId, firstReceived, knownItems_, now);
        return {std::move(out), std::move(state)};
    });
    Response response = answer(merged.text);
    cache_.put(accountId, std::move(merged.text), std::move(merged.state));
    co_return response;
}

}  // namespace zorvi::server
