#pragma once
#include "Json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zorvi::server {

// The synchronised state of one account: {"completed", "drafts", "projects"}.
Json emptySyncState();

// Checks a received "data" member and brings it to the stored form: completion
// times as integers, drafts as {"html", "css", "js", "updatedAt"}, projects as
// {"id", "name", "updatedAt", "files": {"html", "css", "js"}}; unknown members
// are dropped, a missing time becomes `now` (and sets `timeFilledIn`). Throws a
// bad request on a member of the wrong type.
Json normalizeSyncData(Json data, std::int64_t now, bool* timeFilledIn = nullptr);

// Merges a normalised received state into the stored one. Completions are the
// union (the earlier time wins); drafts by key and projects by id, the newer
// "updatedAt" wins and a tie keeps the stored copy. Nothing is deleted; new
// entries are appended in the order received. Returns whether `stored`
// changed; the keys of completions it did not have go to `newCompletions`.
bool mergeSyncState(Json& stored, Json received, std::vector<std::string>* newCompletions = nullptr);

}  // namespace zorvi::server
