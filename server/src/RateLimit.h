#pragma once
#include "Store.h"

#include <cstdint>
#include <string>

namespace zorvi::server::rate {

// Events per bucket live in the store, so that every instance over one
// database counts the same events.
std::int64_t count(Transaction& tx, const std::string& bucket, std::int64_t since);
void record(Transaction& tx, const std::string& bucket, std::int64_t at);

}  // namespace zorvi::server::rate
