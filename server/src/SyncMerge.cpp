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

const Json* member(const Json& object, const char* name)
{
    const auto it = object.find(name);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

std::string text(const Json& object, const char* name)
{
    const Json* value = member(object, name);
    if (!value)
        return {};
    if (!value->is_string())
        throw badRequest();
    return value->get<std::string>();
}

// The clock's time for entries that bring none, noting that it was used.
struct Now {
    std::int64_t ms;
    bool used = false;
};

std::int64_t time(const Json& object, const char* name, Now& now)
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

Json files(const Json& object)
{
    Json out = Json::object();
    out["html"] = text(object, "html");
    out["css"] = text(object, "css");
    out["js"] = text(object, "js");
    return out;
}

Json draft(const Json& value, Now& now)
{
    if (!value.is_object())
        throw badRequest();
    Json out = files(value);
    out["updatedAt"] = time(value, "updatedAt", now);
    return out;
}

Json project(const Json& value, Now& now)
{
    if (!value.is_object())
        throw badRequest();
    const auto id = value.find("id");
    if (id == value.end() || !id->is_string())
        throw badRequest();
    Json out = Json::object();
    out["id"] = *id;
    const Json* name = member(value, "name");
    if (name && !name->is_string())
        throw badRequest();
    out["name"] = name ? *name : Json("Projekt");
    out["updatedAt"] = time(value, "updatedAt", now);
    const Json* inner = member(value, "files");
    if (inner && !inner->is_object())
        throw badRequest();
    // A time inside "files" is not the project's: the outer one counts.
    out["files"] = inner ? files(*inner) : files(Json::object());
    return out;
}

// The member as an object or array of the wanted kind; null or absent gives an empty one.
const Json* container(const Json& data, const char* name, bool array)
{
    const Json* value = member(data, name);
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
bool mergeByKey(Json& stored, const Json& received, Wins wins, std::vector<std::string>* added)
{
    auto& members = static_cast<Members&>(stored.get_ref<Json::object_t&>());
    std::unordered_map<std::string, std::size_t> index;
    index.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i)
        index.emplace(members[i].first, i);
    bool changed = false;
    for (const auto& [key, value] : received.items()) {
        const auto at = index.find(key);
        if (at == index.end()) {
            index.emplace(key, members.size());
            append(stored, key, value);
            if (added)
                added->push_back(key);
            changed = true;
        } else if (wins(value, members[at->second].second)) {
            members[at->second].second = value;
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

Json normalizeSyncData(const Json& data, std::int64_t clockMs, bool* timeFilledIn)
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
    if (const Json* drafts = container(data, "drafts", false)) {
        for (const auto& [key, value] : drafts->items())
            append(out["drafts"], key, draft(value, now));
    }
    if (const Json* projects = container(data, "projects", true)) {
        Json& list = out["projects"];
        for (const Json& value : *projects)
            list.push_back(project(value, now));
    }
    if (timeFilledIn)
        *timeFilledIn = now.used;
    return out;
}

bool mergeSyncState(Json& stored, const Json& received, std::vector<std::string>* newCompletions)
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
    for (const Json& value : received.at("projects")) {
        const std::string& id = value.at("id").get_ref<const std::string&>();
        const auto at = projectIndex.find(id);
        if (at == projectIndex.end()) {
            projectIndex.emplace(id, projects.size());
            projects.push_back(value);
            changed = true;
        } else if (updatedAt(value) > updatedAt(projects[at->second])) {
            projects[at->second] = value;
            changed = true;
        }
    }
    return changed;
}

}  // namespace zorvi::server
