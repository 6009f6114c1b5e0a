#include "SyncMerge.h"

#include "ApiError.h"

#include <unordered_map>

namespace zorvi::server {
namespace {

using Members = Json::object_t::Container;

// Appends without ordered_map's linear search for an existing key: the
// callers have looked the key up in an index of their own.
void append(Json& object, const std::string& key, Json value)
{
    static_cast<Members&>(object.get_ref<Json::object_t&>()).emplace_back(key, std::move(value));
}

Json* member(Json& object, const char* name)
{
    const auto it = object.find(name);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// Taken out of the received document, which is not used afterwards: drafts'
// texts are most of a large state's bytes.
std::string text(Json& object, const char* name)
{
    Json* value = member(object, name);
    if (!value)
        return {};
    if (!value->is_string())
        throw badRequest();
    return std::move(value->get_ref<std::string&>());
}

// The clock's time for entries that bring none, noting that it was used.
struct Now {
    std::int64_t ms;
    bool used = false;
};

std::int64_t time(Json& object, const char* name, Now& now)
{
    const Json* value = member(object, name);
    if (!value) {
        now.used = true;
        return now.ms;
    }
    const auto ms = wholeNumber(*value);
    if (!ms)
        throw badRequest();
    return *ms;
}

Json files(Json& object)
{
    Json out = Json::object();
    out["html"] = text(object, "html");
    out["css"] = text(object, "css");
    out["js"] = text(object, "js");
    return out;
}

Json draft(Json& value, Now& now)
{
    if (!value.is_object())
        throw badRequest();
    Json out = files(value);
    out["updatedAt"] = time(value, "updatedAt", now);
    return out;
}

Json project(Json& value, Now& now)
{
    if (!value.is_object())
        throw badRequest();
    const auto id = value.find("id");
    if (id == value.end() || !id->is_string())
        throw badRequest();
    Json out = Json::object();
    out["id"] = std::move(*id);
    Json* name = member(value, "name");
    if (name && !name->is_string())
        throw badRequest();
    out["name"] = name ? std::move(*name) : Json("Projekt");
    out["updatedAt"] = time(value, "updatedAt", now);
    Json* inner = member(value, "files");
    if (inner && !inner->is_object())
        throw badRequest();
    // A time inside "files" is not the project's: the outer one counts.
    Json none = Json::object();
    out["files"] = files(inner ? *inner : none);
    return out;
}

// The member as an object or array of the wanted kind; null or absent gives an empty one.
Json* container(Json& data, const char* name, bool array)
{
    Json* value = member(data, name);
    if (value && (array ? !value->is_array() : !value->is_object()))
        throw badRequest();
    return value;
}

std::int64_t updatedAt(const Json& entry)
{
    return entry.at("updatedAt").get<std::int64_t>();
}

// Members of `received` into the object `stored`: a new key is appended, a known
// one replaced in place when wins(received value, stored value). Returns
// whether anything changed; new keys go to `added`.
template <class Wins>
bool mergeByKey(Json& stored, Json& received, Wins wins, std::vector<std::string>* added)
{
    auto& members = static_cast<Members&>(stored.get_ref<Json::object_t&>());
    std::unordered_map<std::string, std::size_t> index;
    index.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i)
        index.emplace(members[i].first, i);
    bool changed = false;
    for (auto& [key, value] : static_cast<Members&>(received.get_ref<Json::object_t&>())) {
        const auto at = index.find(key);
        if (at == index.end()) {
            index.emplace(key, members.size());
            append(stored, key, std::move(value));
            if (added)
                added->push_back(key);
            changed = true;
        } else if (wins(value, members[at->second].second)) {
            members[at->second].second = std::move(value);
            changed = true;
        }
    }
    return changed;
}

}  // namespace

Json emptySyncState()
{
    Json state = Json::object();
    state["completed"] = Json::object();
    state["drafts"] = Json::object();
    state["projects"] = Json::array();
    return state;
}

Json normalizeSyncData(Json data, std::int64_t clockMs, bool* timeFilledIn)
{
    Now now{clockMs};
    if (!data.is_object())
        throw badRequest();
    Json out = emptySyncState();
    // The parser has already merged duplicate keys, so members are appended unchecked.
    if (const Json* completed = container(data, "completed", false)) {
        for (const auto& [key, value] : completed->items()) {
            const auto ms = wholeNumber(value);
            if (!ms)
                throw badRequest();
            append(out["completed"], key, *ms);
        }
    }
    if (Json* drafts = container(data, "drafts", false)) {
        for (auto& [key, value] : drafts->items())
            append(out["drafts"], key, draft(value, now));
    }
    if (Json* projects = container(data, "projects", true)) {
        Json& list = out["projects"];
        for (Json& value : *projects)
            list.push_back(project(value, now));
    }
    if (timeFilledIn)
        *timeFilledIn = now.used;
    return out;
}

bool mergeSyncState(Json& stored, Json received, std::vector<std::string>* newCompletions)
{
    bool changed = false;

    // The first completion counts.
    changed |= mergeByKey(stored["completed"], received.at("completed"),
        [](const Json& in, const Json& kept) { return in.get<std::int64_t>() < kept.get<std::int64_t>(); }, newCompletions);
    changed |= mergeByKey(stored["drafts"], received.at("drafts"),
        [](const Json& in, const Json& kept) { return updatedAt(in) > updatedAt(kept); }, nullptr);

    Json& projects = stored["projects"];
    std::unordered_map<std::string, std::size_t> projectIndex;
    for (std::size_t i = 0; i < projects.size(); ++i)
        projectIndex.emplace(projects[i].at("id").get<std::string>(), i);
    for (Json& value : received.at("projects")) {
        const std::string id = value.at("id").get<std::string>();
        const auto at = projectIndex.find(id);
        if (at == projectIndex.end()) {
            projectIndex.emplace(id, projects.size());
            projects.push_back(std::move(value));
            changed = true;
        } else if (updatedAt(value) > updatedAt(projects[at->second])) {
            projects[at->second] = std::move(value);
            changed = true;
        }
    }
    return changed;
}

}  // namespace zorvi::server
