#pragma once
#include "Http.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace zorvi::server {

class Arena;

struct Challenge {
    std::string id;
    std::string category;
    std::string question;
    std::vector<std::string> choices;
    std::size_t answer = 0;
    std::string explanation;
};

// The question bank shipped with the server (challenges.json) and the five
// questions of each week, the same for everybody: the bank is dealt in a fixed
// order that takes the categories in turn, five a week, so twelve weeks pass
// before a question of a 60-question bank comes back.
class ChallengeBank {
public:
    static constexpr const char* kFileName = "challenges.json";
    static constexpr std::size_t kPerWeek = 5;

    // Throws std::runtime_error naming the fault (unreadable, not a list of
    // questions, a repeated id, an answer outside the choices, ...).
    static ChallengeBank load(const std::filesystem::path& file);

    const std::vector<Challenge>& all() const { return questions_; }
    std::vector<const Challenge*> ofWeek(std::int64_t weekStart) const;
    // The question of that week with this id, or nullptr.
    const Challenge* find(std::int64_t weekStart, const std::string& id) const;

private:
    std::vector<Challenge> questions_;
    std::vector<std::size_t> order_;
};

// GET /api/arena/challenges and POST /api/arena/challenges/submit.
class Challenges {
public:
    static constexpr std::int64_t kAttempts = 5;

    Challenges(Arena& arena, const ChallengeBank& bank);
    asio::awaitable<Response> list(const Request& request);
    asio::awaitable<Response> submit(const Request& request);

private:
    Arena& arena_;
    const ChallengeBank& bank_;
};

}  // namespace zorvi::server
