#pragma once
#include "Http.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace zorvi::server {

class Accounts;
class KnownItems;
class Store;
class Transaction;

// One question of the daily task's bank.
struct DailyQuestion {
    std::string id;
    std::string question;
    std::vector<std::string> choices;
    std::size_t answer = 0;
};

// Reads the bank (server/assets/daily-questions.json, which the build puts
// into the data folder); throws std::runtime_error when the file is missing
// or malformed.
std::vector<DailyQuestion> loadDailyQuestions(const std::filesystem::path& file);

// Rewards below /api/arena/rewards: the daily streak on Prague's calendar
// (a day counts with the daily task, an arena challenge or a known item's
// first receipt by sync),
// protections and recovery, the coins ("Zorvíky") and the daily task. Past
// days are final (every source is stamped with the service's own clock), so
// each day is settled once into the profile row: freezes used, the run
// extended or broken. Every change is one conditional update in one
// transaction under the account's lock.
class Rewards {
public:
    static constexpr const char* kZone = "Europe/Prague";
    static constexpr std::int64_t kMaxFreezes = 2;
    static constexpr std::int64_t kFreezeCost = 50;
    static constexpr std::int64_t kRecoveryCost = 100;
    static constexpr std::int64_t kDailyReward = 15;
    static constexpr std::int64_t kDailyAttempts = 3;
    static constexpr std::int64_t kWeekBonus = 10;
    static constexpr int kCalendarDays = 14;
    static constexpr int kHistoryEntries = 20;

    static constexpr const char* kBankFileName = "daily-questions.json";

    Rewards(Store& store, Accounts& accounts, std::vector<DailyQuestion> bank, const KnownItems& knownItems);

    asio::awaitable<Response> me(const Request& request);
    asio::awaitable<Response> submitDaily(const Request& request);
    asio::awaitable<Response> buyFreeze(const Request& request);
    asio::awaitable<Response> recover(const Request& request);

    // Today's question (the same for everybody) and its id.
    const DailyQuestion& questionOf(const std::string& day) const;
    static std::string dailyId(const std::string& day, const DailyQuestion& question);

private:
    struct Profile;
    std::optional<Profile> readProfile(Transaction& tx, std::int64_t accountId, std::int64_t now);
    Profile settledProfile(Transaction& tx, std::int64_t accountId, std::int64_t now);
    std::vector<std::string> doneDays(Transaction& tx, std::int64_t accountId, const std::string& from, std::int64_t now);
    Json profileJson(Transaction& tx, const Profile& profile);
    template <class Change>
    Response change(const Request& request, Change change);

    Store& store_;
    Accounts& accounts_;
    std::vector<DailyQuestion> bank_;
    std::size_t stride_ = 1;
    const KnownItems& knownItems_;
};

}  // namespace zorvi::server
