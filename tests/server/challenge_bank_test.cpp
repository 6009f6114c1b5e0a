// The arena's question bank: the shipped file, the week's five, refused files.
#include "Challenges.h"
#include "Clock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

using namespace zorvi::server;

namespace {

// Built from the source directory given at compile time, so the test does not depend on where it
// is run.
const std::filesystem::path kShipped = std::filesystem::path(ZORVI_SOURCE_DIR) / "server/assets/challenges.json";

}  // namespace

TEST(ChallengeBank, theShippedBankCoversHtmlCssAndJavaScript)
{
    const ChallengeBank bank = ChallengeBank::load(kShipped);
    ASSERT_GE(bank.all().size(), 60u);
    std::map<std::string, int> perCategory;
    for (const Challenge& c : bank.all())
        ++perCategory[c.category];
    // Checked before the loop below, because operator[] would add a missing category and change
    // the size.
    EXPECT_EQ(perCategory.size(), 3u);
    for (const char* category : {"HTML", "CSS", "JavaScript"})
        EXPECT_GE(perCategory[category], 15) << category;
}

// Twelve weeks of five questions use 60 different ones, which is why the shipped bank needs at
// least that many.
TEST(ChallengeBank, twelveWeeksPassBeforeAQuestionComesBack)
{
    const ChallengeBank bank = ChallengeBank::load(kShipped);
    const std::int64_t first = weekStart(1797811200000);
    std::set<std::string> seen;
    for (int week = 0; week < 12; ++week) {
        const auto five = bank.ofWeek(first + week * kWeekMs);
        ASSERT_EQ(five.size(), 5u);
        std::set<std::string> categories;
        for (const Challenge* c : five) {
            EXPECT_TRUE(seen.insert(c->id).second) << c->id << " again in week " << week;
            categories.insert(c->category);
            // Compares pointers: find() must return the very entry that ofWeek() listed, not an
            // equal copy.
            EXPECT_EQ(bank.find(first + week * kWeekMs, c->id), c);
        }
        // Each week's five include all three categories.
        EXPECT_EQ(categories.size(), 3u) << "week " << week;
    }
    EXPECT_EQ(bank.find(first, bank.ofWeek(first + kWeekMs)[0]->id), nullptr) << "last week's question is not this week's";
}

// Each case after the first three is a list of five entries in which only the last is at fault, so
// the refusal can be put down to that entry.
TEST(ChallengeBank, refusesABrokenFile)
{
    const auto folder = std::filesystem::temp_directory_path() / "zorvi-challenge-bank-test";
    std::filesystem::create_directories(folder);
    const std::string good = R"({"id": "a", "category": "HTML", "question": "Q?", "choices": ["x", "y"], "answer": 1, "explanation": "E."})";
    // The id's single letter is at index 8, right after {"id": ", so cutting there and going on
    // from 9 turns "a" into "b", "c" and "d". Passing `good` as the last entry therefore repeats
    // the id "a".
    const auto five = [&](const std::string& last) { return "[" + good + "," + good.substr(0, 8) + "b" + good.substr(9) + "," +
                                                        good.substr(0, 8) + "c" + good.substr(9) + "," + good.substr(0, 8) + "d" + good.substr(9) + "," + last + "]"; };
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"not JSON", "[{"},
        {"not a list", "{}"},
        {"too few", "[" + good + "]"},
        {"a repeated id", five(good)},
        {"answer outside the choices", five(R"({"id": "e", "category": "HTML", "question": "Q?", "choices": ["x", "y"], "answer": 2, "explanation": "E."})")},
        {"one choice", five(R"({"id": "e", "category": "HTML", "question": "Q?", "choices": ["x"], "answer": 0, "explanation": "E."})")},
        {"no explanation", five(R"({"id": "e", "category": "HTML", "question": "Q?", "choices": ["x", "y"], "answer": 0})")},
        {"negative answer", five(R"({"id": "e", "category": "HTML", "question": "Q?", "choices": ["x", "y"], "answer": -1, "explanation": "E."})")},
    };
    for (const Case& c : cases) {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // load() reads it.
        std::ofstream(folder / "bank.json") << c.text;
        EXPECT_THROW(ChallengeBank::load(folder / "bank.json"), std::runtime_error) << c.name;
    }
    // The same frame with a valid fifth entry loads, which shows that the four built entries are
    // not what was refused above.
    std::ofstream(folder / "bank.json") << five(R"({"id": "e", "category": "CSS", "question": "Q?", "choices": ["x", "y"], "answer": 0, "explanation": "E."})");
    EXPECT_EQ(ChallengeBank::load(folder / "bank.json").all().size(), 5u);
    std::filesystem::remove_all(folder);
}
