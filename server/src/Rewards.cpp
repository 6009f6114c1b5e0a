/*
 * Keeps each account's streak, coins, freezes and daily question, and answers the requests about
 * them. A day is done once the account has solved the daily question, completed a known item or
 * solved an arena attempt on it. Past days are settled lazily, up to yesterday, while today stays
 * open. A plain read tries readProfile alone and falls back to settledProfile when something is
 * due; the changing requests go through change, which locks the account, settles, applies one
 * change and settles again. Settling relies on that lock.
 */
#include "Rewards.h"

#include "Accounts.h"
#include "ApiError.h"
#include "Calendar.h"
#include "Clock.h"
#include "KnownItems.h"
#include "Store.h"

#include <fstream>
#include <numeric>
#include <set>

namespace zorvi::server {
namespace {

namespace texts {
constexpr const char* kNotEnoughCoins = "Na to nemáš dost Zorvíků.";
constexpr const char* kFreezesFull = "Víc ochran už mít nemůžeš.";
constexpr const char* kNoRecovery = "Sérii teď obnovit nejde.";
constexpr const char* kNoAttempts = "Dnes už nemáš další pokusy.";
constexpr const char* kStaleDaily = "Tahle úloha už neplatí, načti odměny znovu.";
constexpr const char* kDailySolved = "Dnešní Kód dne už máš vyřešený.";
// The amount is written out in the text and does not follow kDailyReward, so the two have to be
// changed together.
constexpr const char* kRight = "Správně! Získáváš 15 Zorvíků.";
constexpr const char* kWrongLast = "To není správně. Dnes už nemáš další pokusy.";
constexpr const char* kFreezeBought = "Ochrana série je tvoje. Překlene jeden vynechaný den.";
constexpr const char* kRecovered = "Série je obnovená. Jen tak dál!";
// History
constexpr const char* kDailyEntry = "Kód dne vyřešen";
constexpr const char* kFreezeEntry = "Nákup ochrany série";
constexpr const char* kFreezeUsedEntry = "Ochrana série použita";
constexpr const char* kRecoveryEntry = "Obnovení série";
}  // namespace texts

// delta is 0 for an event that moves no coins, such as a used freeze. The finished text is stored,
// so rewording a constant leaves older entries as they were.
void addHistory(Transaction& tx, std::int64_t accountId, std::int64_t delta, const std::string& description, std::int64_t now)
{
    tx.execute("INSERT INTO reward_history (account_id, at, delta, description) VALUES (?, ?, ?, ?)",
        {accountId, now, delta, description});
}

// The bonus for reaching the n-th day of a streak on `day`, at most once per day.
void payWeekBonus(Transaction& tx, std::int64_t accountId, const std::string& day, std::int64_t n, std::int64_t now)
{
    // The insert claims the day: when the row already exists it changes 0 rows and nothing is
    // paid. That lets settledProfile offer the same bonus repeatedly, first while the day is today
    // and again when it is settled.
    if (tx.execute("INSERT INTO reward_bonuses (account_id, day) VALUES (?, ?) ON CONFLICT (account_id, day) DO NOTHING",
            {accountId, day})
        == 0)
        return;
    tx.execute("UPDATE reward_profiles SET coins = coins + ? WHERE account_id = ?", {Rewards::kWeekBonus, accountId});
    addHistory(tx, accountId, Rewards::kWeekBonus, "Bonus za " + std::to_string(n) + ". den série", now);
}

}  // namespace

// A snapshot of one account. The stored numbers cover the days through settledThrough; today is
// judged from done alone, because it can still become done.
struct Rewards::Profile {
    std::int64_t accountId = 0;
    std::string today;
    std::int64_t coins = 0;
    // Each one bridges a single missed day during settling and is then gone.
    std::int64_t freezes = 0;
    std::string settledThrough;
    std::int64_t run = 0;  // counted days of the unbroken run ending at settledThrough
    std::int64_t best = 0;
    // The missed day that ended the latest run, and below it that run's length. Both are cleared
    // by a recovery.
    std::optional<std::string> brokenOn;
    std::int64_t brokenRun = 0;
    std::set<std::string> done;  // counted days from the calendar's first to today

    bool todayDone() const { return done.contains(today); }
    // A day not yet done does not lower the streak: with run 4 it shows 4 in the morning and 5
    // once today is done.
    std::int64_t streak() const { return todayDone() ? run + 1 : run; }
    bool bonusDueToday() const { return todayDone() && streak() % 7 == 0; }
    // Recovery is offered only on the day right after the break: a run broken on the 13th can be
    // recovered on the 14th, not on the 15th.
    bool recoveryAvailable() const { return brokenOn && *brokenOn == addDays(today, -1) && brokenRun > 0; }
};

// Loads the question bank and throws at the first defect, so one bad question rejects the whole
// file.
std::vector<DailyQuestion> loadDailyQuestions(const std::filesystem::path& file)
{
    const std::string path = file.string();
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    // Parsing without exceptions yields a discarded value for broken JSON, which the array check
    // below turns into the same error as a wrong shape.
    const Json all = Json::parse(in, nullptr, false);
    if (!all.is_array() || all.empty())
        throw std::runtime_error(path + " must be a non-empty JSON array");
    std::vector<DailyQuestion> bank;
    std::set<std::string> ids;
    for (const Json& item : all) {
        DailyQuestion q;
        try {
            q.id = item.at("id").get<std::string>();
            q.question = item.at("question").get<std::string>();
            q.choices = item.at("choices").get<std::vector<std::string>>();
            q.answer = item.at("answer").get<std::size_t>();
        } catch (const Json::exception& e) {
            throw std::runtime_error(path + ": a question without id, question, choices or answer (" + e.what() + ")");
        }
        // A negative answer has become a huge unsigned number by now, so the range check refuses
        // it too. insert reports false for an id seen before.
        if (q.choices.size() < 2 || q.answer >= q.choices.size() || !ids.insert(q.id).second)
            throw std::runtime_error(path + ": question " + q.id + " is malformed or repeated");
        bank.push_back(std::move(q));
    }
    return bank;
}

Rewards::Rewards(Store& store, Accounts& accounts, std::vector<DailyQuestion> bank, const KnownItems& knownItems)
    : store_(store), accounts_(accounts), bank_(std::move(bank)), knownItems_(knownItems)
{
    if (bank_.empty())
        throw std::runtime_error("the daily question bank is empty");
    // A step coprime with the bank's size visits every question before one comes again.
    stride_ = 37;
    // With 74 questions 37 shares a factor, and so does 38, so the step becomes 39. The loop ends
    // because some larger number is always coprime with the size.
    while (std::gcd(stride_, bank_.size()) != 1)
        ++stride_;
}

// Depends only on the day and the bank, so every account gets the same question and nothing has to
// be stored. With 10 questions and step 37, days 0, 1 and 2 pick entries 0, 7 and 4. Adding or
// removing questions changes the picks, today's included.
const DailyQuestion& Rewards::questionOf(const std::string& day) const
{
    const auto n = static_cast<std::uint64_t>(dayNumber(day));
    return bank_[(n * stride_) % bank_.size()];
}

std::string Rewards::dailyId(const std::string& day, const DailyQuestion& question)
{
    // The day is part of the id, so yesterday's id is stale even if the same question comes up
    // again.
    return day + "-" + question.id;
}

// Gathers the done days since from out of three tables. A day can appear several times and in no
// order; the callers put the result into a set.
std::vector<std::string> Rewards::doneDays(Transaction& tx, std::int64_t accountId, const std::string& from, std::int64_t now)
{
    const std::string today = calendarDay(now, kZone);
    std::vector<std::string> days;
    for (const Row& row : tx.query("SELECT day FROM reward_daily WHERE account_id = ? AND solved = 1 AND day >= ?", {accountId, from}))
        days.push_back(row.text(0));
    // The other two tables hold timestamps, so the first day is turned into the moment it starts
    // in kZone, the same zone that maps the timestamps back to days.
    const std::int64_t fromMs = dayStartMs(from, kZone);
    const Rows completions = tx.query("SELECT item_key, received_at FROM completions WHERE account_id = ? AND received_at >= ?",
        {accountId, fromMs});
    for (const Row& row : completions) {
        // Completions of items outside the known list do not count towards the streak.
        if (knownItems_.contains(row.text(0)))
            days.push_back(calendarDay(row.integer(1), kZone));
    }
    for (const Row& row : tx.query("SELECT solved_at FROM arena_attempts WHERE account_id = ? AND solved_at >= ?", {accountId, fromMs}))
        days.push_back(calendarDay(row.integer(0), kZone));
    // Drops timestamps that lie after today, for instance when the clock has been set back.
    std::erase_if(days, [&](const std::string& day) { return day > today; });
    return days;
}

// Reads without writing, so it also works in a read transaction. Returns nothing when the account
// has no profile row, has days to settle or is owed today's bonus; the caller then needs
// settledProfile.
std::optional<Rewards::Profile> Rewards::readProfile(Transaction& tx, std::int64_t accountId, std::int64_t now)
{
    Profile p;
    p.accountId = accountId;
    p.today = calendarDay(now, kZone);
    const Rows rows = tx.query("SELECT coins, freezes, settled_through, run, best, broken_on, broken_run "
                               "FROM reward_profiles WHERE account_id = ?",
        {accountId});
    if (rows.empty())
        return std::nullopt;
    const Row& row = rows[0];
    p.coins = row.integer(0);
    p.freezes = row.integer(1);
    p.settledThrough = row.text(2);
    p.run = row.integer(3);
    p.best = row.integer(4);
    if (!row.isNull(5))
        p.brokenOn = row.text(5);
    p.brokenRun = row.integer(6);
    // Days are compared as text, here and in the settling loop, so their format must sort in date
    // order.
    if (p.settledThrough < addDays(p.today, -1))
        return std::nullopt;
    // The range starts kCalendarDays - 1 days back, which together with today makes exactly
    // kCalendarDays days.
    for (std::string& day : doneDays(tx, accountId, addDays(p.today, 1 - kCalendarDays), now))
        p.done.insert(std::move(day));
    if (p.bonusDueToday()
        && tx.query("SELECT 1 FROM reward_bonuses WHERE account_id = ? AND day = ?", {accountId, p.today}).empty())
        return std::nullopt;
    return p;
}

// Brings the stored profile up to yesterday, pays any bonus due and returns the fresh snapshot.
// Creates the row on first use. The caller must hold the account lock, since the values are read
// here, worked on in memory and written back.
Rewards::Profile Rewards::settledProfile(Transaction& tx, std::int64_t accountId, std::int64_t now)
{
    const std::string today = calendarDay(now, kZone);
    const std::string yesterday = addDays(today, -1);
    if (tx.query("SELECT 1 FROM reward_profiles WHERE account_id = ?", {accountId}).empty()) {
        // Counting starts with the account's first day.
        const Rows account = tx.query("SELECT created_at FROM accounts WHERE id = ?", {accountId});
        // One day before the account's creation, so that the creation day itself is the first one
        // judged. The min keeps the start from passing yesterday should created_at lie ahead of
        // the clock.
        std::string start = addDays(calendarDay(account.at(0).integer(0), kZone), -1);
        start = std::min(start, yesterday);
        tx.execute("INSERT INTO reward_profiles (account_id, coins, freezes, settled_through, run, best, broken_on, broken_run) "
                   "VALUES (?, 0, 0, ?, 0, 0, NULL, 0) ON CONFLICT (account_id) DO NOTHING",
            {accountId, start});
    }
    const Rows rows = tx.query("SELECT freezes, settled_through, run, best, broken_on, broken_run "
                               "FROM reward_profiles WHERE account_id = ?",
        {accountId});
    const Row& row = rows.at(0);
    std::int64_t freezes = row.integer(0);
    const std::string settled = row.text(1);
    std::int64_t run = row.integer(2);
    std::int64_t best = row.integer(3);
    std::optional<std::string> brokenOn = row.isNull(4) ? std::nullopt : std::optional(row.text(4));
    std::int64_t brokenRun = row.integer(5);

    const std::string windowStart = addDays(today, 1 - kCalendarDays);
    // Reaches back to the first unsettled day or the calendar's first day, whichever is earlier,
    // so a long absence is judged on complete data.
    const std::string from = std::min(addDays(settled, 1), windowStart);
    std::set<std::string> done;
    for (std::string& day : doneDays(tx, accountId, from, now))
        done.insert(std::move(day));

    if (settled < yesterday) {
        // Settled through the 10th with run 6 and one freeze, today the 14th, done on the 11th and
        // 13th: the 11th makes run 7 and pays a bonus, the 12th uses the freeze, and the 13th
        // makes run 8. The order matters, as each day builds on the run and freezes left by the
        // one before.
        for (std::string day = addDays(settled, 1); day <= yesterday; day = addDays(day, 1)) {
            if (done.contains(day)) {
                best = std::max(best, ++run);
                if (run % 7 == 0)
                    payWeekBonus(tx, accountId, day, run, now);
            } else if (run > 0 && freezes > 0) {
                // The run survives but does not grow. With run 0 there is nothing to protect, so
                // no freeze is spent on idle days.
                --freezes;
                addHistory(tx, accountId, 0, texts::kFreezeUsedEntry, now);
            } else if (run > 0) {
                // Only the latest break is kept. Further missed days find run 0 and leave it
                // alone, so brokenOn stays the first missed day.
                brokenOn = day;
                brokenRun = run;
                run = 0;
            }
        }
        // The old settled_through in the condition ties the write to the state the loop started
        // from.
        tx.execute("UPDATE reward_profiles SET freezes = ?, settled_through = ?, run = ?, best = ?, broken_on = ?, broken_run = ? "
                   "WHERE account_id = ? AND settled_through = ?",
            {freezes, yesterday, run, best, brokenOn ? Value(*brokenOn) : Value(), brokenRun, accountId, settled});
    }
    // Today is not settled yet, so run + 1 is the length it will have. The bonus is paid at once,
    // and the claimed day keeps the loop from paying it again tomorrow.
    if (done.contains(today) && (run + 1) % 7 == 0)
        payWeekBonus(tx, accountId, today, run + 1, now);

    // Reading back through readProfile checks that nothing is left to settle or pay; an empty
    // result here means the two methods disagree.
    std::optional<Profile> profile = readProfile(tx, accountId, now);
    if (!profile)
        throw StoreError("the rewards profile did not settle");
    return *profile;
}

// Builds the answer for a settled profile. It reads the daily attempts and the history itself, so
// it must run in the transaction that produced the profile.
Json Rewards::profileJson(Transaction& tx, const Profile& p)
{
    Json calendar = Json::array();
    // Counts down from the oldest day, so the calendar is in date order and ends with today.
    for (int back = kCalendarDays - 1; back >= 0; --back) {
        const std::string day = addDays(p.today, -back);
        calendar.push_back({{"day", day}, {"done", p.done.contains(day)}});
    }
    const DailyQuestion& q = questionOf(p.today);
    const Rows daily = tx.query("SELECT attempts, solved FROM reward_daily WHERE account_id = ? AND day = ?", {p.accountId, p.today});
    // The row appears with the first attempt; without it the day has 0 attempts and is unsolved.
    const std::int64_t attempts = daily.empty() ? 0 : daily[0].integer(0);
    const bool solved = !daily.empty() && daily[0].integer(1) != 0;
    Json dailyJson = {{"id", dailyId(p.today, q)}, {"question", q.question}, {"choices", q.choices},
        {"attemptsLeft", std::max<std::int64_t>(0, kDailyAttempts - attempts)}, {"reward", kDailyReward}, {"solved", solved}};
    Json history = Json::array();
    for (const Row& row : tx.query("SELECT delta, description FROM reward_history WHERE account_id = ? ORDER BY id DESC LIMIT ?",
             {p.accountId, std::int64_t{kHistoryEntries}}))
        history.push_back({{"delta", row.integer(0)}, {"description", row.text(1)}});

    Json out = Json::object();
    out["streak"] = p.streak();
    // The stored best covers settled days only, so a record reached today has to be added here.
    out["bestStreak"] = std::max(p.best, p.streak());
    out["coins"] = p.coins;
    out["todayDone"] = p.todayDone();
    out["calendar"] = std::move(calendar);
    out["daily"] = std::move(dailyJson);
    out["freezes"] = p.freezes;
    out["maxFreezes"] = kMaxFreezes;
    out["freezeCost"] = kFreezeCost;
    out["recoveryCost"] = kRecoveryCost;
    out["recoveryAvailable"] = p.recoveryAvailable();
    out["history"] = std::move(history);
    return out;
}

asio::awaitable<Response> Rewards::me(const Request& request)
{
    const std::int64_t accountId = accounts_.authenticate(request);
    // Usually a read; a day to settle or a bonus to pay takes the write path once.
    std::optional<Json> answer = store_.read([&](Transaction& tx) -> std::optional<Json> {
        const auto profile = readProfile(tx, accountId, nowMs());
        return profile ? std::optional(profileJson(tx, *profile)) : std::nullopt;
    });
    // The write path starts over with a new time and under the account lock, so whatever another
    // request settled in between is seen and not repeated.
    if (!answer) {
        answer = store_.write([&](Transaction& tx) {
            tx.lockAccount(accountId);
            return profileJson(tx, settledProfile(tx, accountId, nowMs()));
        });
    }
    co_return jsonResponse(200, *answer);
}

// What a change reports to the client. Refusals are thrown as ApiError; correct is false only for
// a wrong daily answer, which is still a normal 200 response.
struct Outcome {
    bool correct = true;
    std::string message;
};

// The common frame of the changing requests: authenticate, parse the body, then do the rest in one
// write transaction. The lock comes first, so two requests of one account run one after the other
// and the second sees the first one's coins and attempts.
template <class Change>
Response Rewards::change(const Request& request, Change change)
{
    const std::int64_t accountId = accounts_.authenticate(request);
    const Json body = parseRequestObject(request.body);
    const Json answer = store_.write([&](Transaction& tx) {
        tx.lockAccount(accountId);
        // One time for the whole change, so that midnight cannot fall between the two settlings.
        const std::int64_t now = nowMs();
        const Profile before = settledProfile(tx, accountId, now);
        const Outcome outcome = change(tx, before, body, now);
        Json out = Json::object();
        // Settled again because before is out of date after the change: a solved question can make
        // today done and a bonus due, and a recovery can lengthen the run to a multiple of 7.
        out["profile"] = profileJson(tx, settledProfile(tx, accountId, now));
        out["correct"] = outcome.correct;
        out["message"] = outcome.message;
        return out;
    });
    return jsonResponse(200, answer);
}

// Checks an answer to today's question. A malformed index is refused before the attempt is
// counted, while a wrong answer uses one up.
asio::awaitable<Response> Rewards::submitDaily(const Request& request)
{
    co_return change(request, [&](Transaction& tx, const Profile& p, const Json& body, std::int64_t now) {
        const DailyQuestion& q = questionOf(p.today);
        const auto id = body.find("challengeId");
        // A page left open past midnight still sends the previous day's id; its index would
        // otherwise be checked against another question.
        if (id == body.end() || !id->is_string() || id->get<std::string>() != dailyId(p.today, q))
            throw ApiError(409, texts::kStaleDaily);
        const auto index = body.find("answerIndex");
        const std::optional<std::int64_t> chosen = index == body.end() || !index->is_number_integer() ? std::nullopt : wholeNumber(*index);
        if (!chosen || *chosen < 0 || *chosen >= static_cast<std::int64_t>(q.choices.size()))
            throw badRequest();
        const bool correct = static_cast<std::size_t>(*chosen) == q.answer;

        // Makes sure the row exists, so the update below can both count the attempt and enforce
        // the limits.
        tx.execute("INSERT INTO reward_daily (account_id, day, attempts, solved) VALUES (?, ?, 0, 0) "
                   "ON CONFLICT (account_id, day) DO NOTHING",
            {p.accountId, p.today});
        // Counting and checking happen in one statement: it changes no row once the day is solved
        // or the attempts are used up, so the reward cannot be paid twice.
        const std::int64_t changed = tx.execute(
            "UPDATE reward_daily SET attempts = attempts + 1, solved = ? WHERE account_id = ? AND day = ? AND solved = 0 AND attempts < ?",
            {std::int64_t{correct}, p.accountId, p.today, kDailyAttempts});
        // The update does not say which condition failed, so the row is read to choose the
        // message.
        if (changed == 0) {
            const Rows row = tx.query("SELECT solved FROM reward_daily WHERE account_id = ? AND day = ?", {p.accountId, p.today});
            throw ApiError(409, row.at(0).integer(0) != 0 ? texts::kDailySolved : texts::kNoAttempts);
        }
        if (correct) {
            tx.execute("UPDATE reward_profiles SET coins = coins + ? WHERE account_id = ?", {kDailyReward, p.accountId});
            addHistory(tx, p.accountId, kDailyReward, texts::kDailyEntry, now);
            return Outcome{true, texts::kRight};
        }
        // Read after the update, so the attempt just made is already included; 0 left selects the
        // final message.
        const std::int64_t left = kDailyAttempts
            - tx.query("SELECT attempts FROM reward_daily WHERE account_id = ? AND day = ?", {p.accountId, p.today}).at(0).integer(0);
        return Outcome{false, left > 0 ? "To není správně. Zbývá pokusů: " + std::to_string(left) + "." : texts::kWrongLast};
    });
}

asio::awaitable<Response> Rewards::buyFreeze(const Request& request)
{
    co_return change(request, [&](Transaction& tx, const Profile& p, const Json&, std::int64_t now) {
        // The price and the limit are conditions of the update itself, so coins cannot go below
        // zero and freezes cannot pass kMaxFreezes.
        const std::int64_t changed = tx.execute("UPDATE reward_profiles SET coins = coins - ?, freezes = freezes + 1 "
                                                "WHERE account_id = ? AND coins >= ? AND freezes < ?",
            {kFreezeCost, p.accountId, kFreezeCost, kMaxFreezes});
        // An account that is both full and short of coins is told that it is full.
        if (changed == 0)
            throw ApiError(409, p.freezes >= kMaxFreezes ? texts::kFreezesFull : texts::kNotEnoughCoins);
        addHistory(tx, p.accountId, -kFreezeCost, texts::kFreezeEntry, now);
        return Outcome{true, texts::kFreezeBought};
    });
}

// Buys back a run broken yesterday. With run 6 broken on the 13th and the 14th already done, run
// becomes 6 again, the streak shows 7, and the settling that follows in change pays the bonus.
asio::awaitable<Response> Rewards::recover(const Request& request)
{
    co_return change(request, [&](Transaction& tx, const Profile& p, const Json&, std::int64_t now) {
        // Checked separately from the price, so that an update without effect below can only mean
        // too few coins.
        if (!p.recoveryAvailable())
            throw ApiError(409, texts::kNoRecovery);
        // As if the missed day had been bridged: the run before it goes on.
        const std::int64_t changed = tx.execute(
            "UPDATE reward_profiles SET coins = coins - ?, run = broken_run, best = CASE WHEN best > broken_run THEN best ELSE broken_run END, broken_on = NULL, "
            "broken_run = 0 WHERE account_id = ? AND broken_on = ? AND broken_run > 0 AND coins >= ?",
            {kRecoveryCost, p.accountId, addDays(p.today, -1), kRecoveryCost});
        if (changed == 0)
            throw ApiError(409, texts::kNotEnoughCoins);
        // The cost is entered as a negative delta, as with a bought freeze, so the history shows
        // what was spent.
        addHistory(tx, p.accountId, -kRecoveryCost, texts::kRecoveryEntry, now);
        return Outcome{true, texts::kRecovered};
    });
}

}  // namespace zorvi::server
