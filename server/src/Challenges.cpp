/*
 * Builds a weekly quiz from a JSON question bank and scores the answers. load checks the bank and
 * fixes one deal order, ofWeek cuts consecutive positions out of it by week number, and find
 * searches just those. Both handlers start with Arena::enter; list marks what the account has
 * solved, while submit counts the attempt, adds XP and words the reply in one write transaction.
 * The deal itself is not stored, so changing ids, categories or the number of questions can change
 * which ones a week shows, the current week included.
 */
#include "Challenges.h"

#include "ApiError.h"
#include "Arena.h"
#include "Clock.h"
#include "League.h"
#include "Store.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

namespace zorvi::server {
namespace {

// 64-bit FNV-1a. Its result is fixed by the algorithm, unlike std::hash, so every build and
// instance shuffles the bank alike; another hash would reshuffle the weeks.
std::uint64_t fnv1a(std::string_view text)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

Challenge parseQuestion(const nlohmann::json& item, std::size_t position)
{
    // Messages count questions from one, so position 0 is reported as "question 1".
    const std::string where = "question " + std::to_string(position + 1);
    if (!item.is_object())
        throw std::runtime_error(where + " is not an object");
    const auto text = [&](const char* name) {
        const auto it = item.find(name);
        if (it == item.end() || !it->is_string() || it->get<std::string>().empty())
            throw std::runtime_error(where + ": \"" + name + "\" must be a non-empty text");
        return it->get<std::string>();
    };
    Challenge c;
    c.id = text("id");
    c.category = text("category");
    c.question = text("question");
    c.explanation = text("explanation");
    const auto choices = item.find("choices");
    if (choices == item.end() || !choices->is_array() || choices->size() < 2)
        throw std::runtime_error(where + ": \"choices\" must list at least two answers");
    for (const auto& choice : *choices) {
        if (!choice.is_string() || choice.get<std::string>().empty())
            throw std::runtime_error(where + ": every choice must be a non-empty text");
        c.choices.push_back(choice.get<std::string>());
    }
    const auto answer = item.find("answer");
    // The unsigned test comes before the conversion, so a negative or fractional number is refused
    // instead of being converted. The choices must be filled in by now, as their count is the
    // upper bound.
    if (answer == item.end() || !answer->is_number_unsigned() || answer->get<std::size_t>() >= c.choices.size())
        throw std::runtime_error(where + ": \"answer\" must be the position of one of the choices");
    c.answer = answer->get<std::size_t>();
    return c;
}

// Attempts left, in Czech.
std::string attemptsLeft(std::int64_t left)
{
    // The plural form below suits 2 to 4, which is all that can remain after a wrong answer with
    // five attempts; the caller handles 0 itself. Raising kAttempts above 5 would need another
    // Czech form.
    if (left == 1)
        return "Zbývá ti poslední pokus.";
    return "Zbývají ti " + std::to_string(left) + " pokusy.";
}

}  // namespace

ChallengeBank ChallengeBank::load(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    // Without exceptions, malformed JSON gives a discarded value that is no array, so it ends in
    // the same error as a wrong shape.
    const auto doc = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    // With at least kPerWeek questions, the wrap-around in ofWeek cannot put one question into a
    // week twice.
    if (!doc.is_array() || doc.size() < kPerWeek)
        throw std::runtime_error(file.string() + " must be a list of at least " + std::to_string(kPerWeek) + " questions");
    ChallengeBank bank;
    std::set<std::string> ids;
    for (std::size_t i = 0; i < doc.size(); ++i) {
        Challenge c = parseQuestion(doc[i], i);
        if (!ids.insert(c.id).second)
            throw std::runtime_error(file.string() + ": the id \"" + c.id + "\" is used twice");
        bank.questions_.push_back(std::move(c));
    }
    // Each category in a fixed shuffled order, then dealt round-robin.
    std::map<std::string, std::vector<std::size_t>> byCategory;
    for (std::size_t i = 0; i < bank.questions_.size(); ++i)
        byCategory[bank.questions_[i].category].push_back(i);
    for (auto& [category, list] : byCategory) {
        // Sorting by the hash of the id makes the order independent of where a question stands in
        // the file.
        std::sort(list.begin(), list.end(), [&](std::size_t a, std::size_t b) {
            return fnv1a(bank.questions_[a].id) < fnv1a(bank.questions_[b].id);
        });
    }
    // Round r takes the r-th question of each category, in the map's alphabetical order, and skips
    // categories that have run out. Three questions in A and one in B give A0, B0, A1, A2.
    for (std::size_t round = 0; bank.order_.size() < bank.questions_.size(); ++round) {
        for (const auto& [category, list] : byCategory) {
            if (round < list.size())
                bank.order_.push_back(list[round]);
        }
    }
    return bank;
}

std::vector<const Challenge*> ChallengeBank::ofWeek(std::int64_t start) const
{
    // Weeks counted from the first Monday before the epoch.
    const std::int64_t index = (start - weekStart(0)) / kWeekMs;
    const auto n = static_cast<std::int64_t>(order_.size());
    std::vector<const Challenge*> out;
    for (std::int64_t j = 0; j < static_cast<std::int64_t>(kPerWeek); ++j) {
        // With 12 questions, week index 2 starts at 2 * 5 = 10 and takes positions 10, 11, 0, 1,
        // 2. Adding n before the second remainder keeps the position non-negative for weeks before
        // the epoch.
        const std::int64_t at = ((index * static_cast<std::int64_t>(kPerWeek) + j) % n + n) % n;
        // The pointers lead into questions_, so they hold only while the bank lives and stays
        // unchanged.
        out.push_back(&questions_[order_[static_cast<std::size_t>(at)]]);
    }
    return out;
}

const Challenge* ChallengeBank::find(std::int64_t start, const std::string& id) const
{
    for (const Challenge* c : ofWeek(start)) {
        if (c->id == id)
            return c;
    }
    return nullptr;
}

// Both are kept as references and must outlive this object.
Challenges::Challenges(Arena& arena, const ChallengeBank& bank) : arena_(arena), bank_(bank) {}

asio::awaitable<Response> Challenges::list(const Request& request)
{
    const ArenaPlayer player = arena_.enter(request);
    const Rows solved = arena_.store().read([&](Transaction& tx) {
        // A row also exists for questions tried without success, hence the test on solved_at.
        return tx.query("SELECT challenge_id FROM arena_attempts WHERE account_id = ? AND week = ? AND solved_at IS NOT NULL",
            {player.accountId, player.week});
    });
    Json challenges = Json::array();
    for (const Challenge* c : bank_.ofWeek(player.week)) {
        Json entry = Json::object();
        entry["id"] = c->id;
        entry["question"] = c->question;
        entry["category"] = c->category;
        entry["choices"] = c->choices;
        entry["solved"] = std::any_of(solved.begin(), solved.end(), [&](const Row& row) { return row.text(0) == c->id; });
        challenges.push_back(std::move(entry));
    }
    Json out = Json::object();
    out["challenges"] = std::move(challenges);
    co_return jsonResponse(200, out);
}

asio::awaitable<Response> Challenges::submit(const Request& request)
{
    const ArenaPlayer player = arena_.enter(request);
    const Json body = parseRequestObject(request.body);
    const auto challengeId = stringMember(body, "challengeId");
    const auto index = body.find("answerIndex");
    if (!challengeId || index == body.end() || !index->is_number_integer())
        throw badRequest();
    const std::int64_t answerIndex = index->get<std::int64_t>();
    // Listing is open to players who have not opted in; answering is not.
    if (!player.optedIn)
        throw ApiError(403, errors::kNotInLeague);

    const std::int64_t now = nowMs();
    const Json answer = arena_.store().write([&](Transaction& tx) {
        // The week is determined afresh inside the transaction instead of taken from player.week.
        // If the week has turned since the question was listed, find fails and the reply is 409,
        // unless the new week has the same question.
        const std::int64_t week = league::currentWeek(tx, now, league::WeekLock::Share);
        const Challenge* challenge = bank_.find(week, *challengeId);
        if (!challenge)
            throw ApiError(409, errors::kChallengeGone);
        // Checked before anything is counted, so an impossible index costs no attempt.
        if (answerIndex < 0 || answerIndex >= static_cast<std::int64_t>(challenge->choices.size()))
            throw ApiError(400, errors::kNoSuchChoice);
        const bool right = answerIndex == static_cast<std::int64_t>(challenge->answer);
        const Params key = {player.accountId, week, challenge->id};
        // Makes sure there is a row for the update below to hit; one left by earlier answers keeps
        // its count.
        tx.execute("INSERT INTO arena_attempts (account_id, week, challenge_id, attempts) VALUES (?, ?, ?, 0) "
                   "ON CONFLICT (account_id, week, challenge_id) DO NOTHING",
            key);
        // One conditional update: an attempt is used, and the question solved,
        // only while attempts remain and nobody solved it first.
        const std::int64_t counted = tx.execute(
            "UPDATE arena_attempts SET attempts = attempts + 1, solved_at = ? "
            "WHERE account_id = ? AND week = ? AND challenge_id = ? AND attempts < ? AND solved_at IS NULL",
            {right ? Value(now) : Value(), player.accountId, week, challenge->id, kAttempts});
        // Read after the update, so the count already includes this attempt.
        const Row state = tx.query("SELECT attempts, solved_at FROM arena_attempts WHERE account_id = ? AND week = ? AND challenge_id = ?", key).at(0);
        Json out = Json::object();
        out["correct"] = right;
        // Nothing was updated for one of two reasons: solved_at is null when the attempts ran out,
        // and set when the question was solved earlier. In the second case "correct" still judges
        // this answer, but no XP is added.
        if (counted == 0) {
            if (state.isNull(1))
                throw ApiError(429, errors::kNoAttemptsLeft);
            out["message"] = "Tuhle otázku už máš vyřešenou.";
            return out;
        }
        // The first wrong answer leaves 5 - 1 = 4, the fifth leaves 0.
        const std::int64_t left = kAttempts - state.integer(0);
        if (right) {
            // Reached only by the update that set solved_at, so a question pays once per account
            // and week. The amount in the message is plain text and does not follow kChallengeXp.
            league::addXp(tx, player.accountId, league::kChallengeXp, now);
            out["message"] = "Správně! +20 XP. " + challenge->explanation;
        } else if (left > 0) {
            out["message"] = "Tohle není správně. " + attemptsLeft(left);
        } else {
            // The right choice is given away only here, when no attempt is left to use it.
            out["message"] = "Tohle není správně a pokusy na tuto otázku došly. Správná odpověď: "
                + challenge->choices[challenge->answer] + ". " + challenge->explanation;
        }
        return out;
    });
    co_return jsonResponse(200, answer);
}

}  // namespace zorvi::server
