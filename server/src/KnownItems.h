#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>

namespace zorvi::server {

// The completion keys the application can record: the lesson ids of the
// shipped catalogue, "practice-" + a trainer puzzle id and "arena-quick-" +
// a quick course's id + "-" + a question index. The build writes them to
// known-items.txt; only these earn arena XP or count a day, so a script
// cannot invent keys.
class KnownItems {
public:
    static constexpr const char* kFileName = "known-items.txt";

    KnownItems() = default;
    // One key per line; throws std::runtime_error when the file cannot be read
    // or holds no key.
    static KnownItems load(const std::filesystem::path& file);

    bool contains(std::string_view key) const;
    std::size_t size() const { return keys_.size(); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_set<std::string, Hash, std::equal_to<>> keys_;
};

}  // namespace zorvi::server
