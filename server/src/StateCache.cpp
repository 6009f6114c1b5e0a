#include "StateCache.h"

namespace zorvi::server {

std::shared_ptr<const StateCache::Entry> StateCache::entryFor(std::int64_t accountId)
{
    std::lock_guard lock(mutex_);
    const auto at = byAccount_.find(accountId);
    if (at == byAccount_.end())
        return nullptr;
    order_.splice(order_.begin(), order_, at->second);
    return *at->second;
}

// Compared and copied outside the lock: a large state takes a while.
std::optional<Json> StateCache::find(std::int64_t accountId, std::string_view storedText)
{
    const auto entry = entryFor(accountId);
    if (!entry || entry->text != storedText)
        return std::nullopt;
    return entry->state;
}

bool StateCache::leftUnchangedBy(std::int64_t accountId, std::string_view storedText, std::string_view body)
{
    const auto entry = entryFor(accountId);
    return entry && !entry->unchangedBody.empty() && entry->unchangedBody == body && entry->text == storedText;
}

void StateCache::put(std::int64_t accountId, std::string text, Json state, std::string unchangedBody)
{
    auto entry = std::make_shared<const Entry>(Entry{accountId, std::move(text), std::move(state), std::move(unchangedBody)});
    // The texts stand for the parsed size too; a state too large to share the
    // cache with others is not kept at all.
    const std::size_t size = entry->bytes();
    if (size > capacityBytes_ / 4)
        return;
    std::lock_guard lock(mutex_);
    if (const auto at = byAccount_.find(accountId); at != byAccount_.end()) {
        bytes_ -= (*at->second)->bytes();
        order_.erase(at->second);
        byAccount_.erase(at);
    }
    dropOldestBeyond(capacityBytes_ - size);
    order_.push_front(std::move(entry));
    byAccount_[accountId] = order_.begin();
    bytes_ += size;
}

void StateCache::dropOldestBeyond(std::size_t bytes)
{
    while (bytes_ > bytes && !order_.empty()) {
        const auto& oldest = order_.back();
        bytes_ -= oldest->bytes();
        byAccount_.erase(oldest->accountId);
        order_.pop_back();
    }
}

}  // namespace zorvi::server
