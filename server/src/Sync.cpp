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

Json parsedState(const std::optional<std::string>& text)
{
    return text ? Json::parse(*text) : emptySyncState();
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
    : store_(store), accounts_(accounts), knownItems_(knownItems)
{
}

asio::awaitable<Response> Sync::put(const Request& request)
{
    const std::int64_t accountId = accounts_.authenticate(request);
    const Json body = parseRequestObject(request.body);
    const auto data = body.find("data");
    if (data == body.end())
        throw badRequest();
    const Json received = normalizeSyncData(*data, nowMs());

    // Most syncs bring nothing new: they are answered from a read, concurrently.
    {
        const auto text = store_.read([&](Transaction& tx) { return storedText(tx, accountId); });
        Json state = parsedState(text);
        if (!mergeSyncState(state, received))
            co_return answer(text ? *text : state.dump());
    }

    // Something changes: merge again under the account's lock, so that two
    // devices syncing at once are serialised and neither loses anything.
    const std::string merged = store_.write([&](Transaction& tx) {
        tx.lockAccount(accountId);
        const auto text = storedText(tx, accountId);
        Json state = parsedState(text);
        std::vector<std::string> newCompletions;
        if (!mergeSyncState(state, received, &newCompletions) && text)
            return *text;
        std::string out = state.dump();
        if (out.size() > kMaxStoredBytes)
            throw ApiError(413, errors::kStoredTooLarge);
        const std::int64_t now = nowMs();
        tx.execute("INSERT INTO sync_states (account_id, data, updated_at) VALUES (?, ?, ?) "
                   "ON CONFLICT (account_id) DO UPDATE SET data = excluded.data, updated_at = excluded.updated_at",
            {accountId, out, now});
        std::vector<std::string> received;
        for (const std::string& key : newCompletions) {
            if (tx.execute("INSERT INTO completions (account_id, item_key, received_at) VALUES (?, ?, ?) "
                           "ON CONFLICT (account_id, item_key) DO NOTHING",
                    {accountId, key, now})
                == 1)
                received.push_back(key);
        }
        league::creditCompletions(tx, accountId, received, knownItems_, now);
        return out;
    });
    co_return answer(merged);
}

}  // namespace zorvi::server
