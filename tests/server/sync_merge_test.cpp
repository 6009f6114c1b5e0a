// The merge of a received state into the stored one, without a server.
#include "ApiError.h"
#include "SyncMerge.h"

#include <gtest/gtest.h>

using namespace zorvi::server;

namespace {

// Brings a literal to the stored form, so cases can leave out members that normalizing fills in.
// 1000 is the time for entries without updatedAt; the drafts and projects in the merge cases all
// carry their own.
Json state(const char* text)
{
    return normalizeSyncData(Json::parse(text), 1000);
}

// One merge: `merged` is what `stored` must become, and `changed` is what mergeSyncState must
// return.
struct MergeCase {
    const char* name;
    const char* stored;
    const char* received;
    const char* merged;
    bool changed;
};

class MergeTest : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeTest, mergesReceivedIntoStored)
{
    const MergeCase& c = GetParam();
    Json stored = state(c.stored);
    // The merge alters `stored` in place, so it has to run before the comparison below.
    EXPECT_EQ(mergeSyncState(stored, state(c.received)), c.changed);
    // Comparing the dumped text makes the order of members and projects count, which the case
    // about appended entries needs.
    EXPECT_EQ(stored.dump(), state(c.merged).dump());
}

// Both cases that use this expect it back untouched: a received time of 5 ties with the stored 5,
// and 4 is older.
const char* const kDraftA = R"({"drafts": {"a": {"html": "stored", "updatedAt": 5}}})";

// In the first case B is stored at 6 and received at 5, so 5 wins, while A stays and C is added.
// In the project case p-1 keeps the name "A" because 9 is less than 10, despite the 99 inside its
// files, and p-2 takes "C" because 4 is more than 3. The function at the end turns each case's
// name into the test's name, so names must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, MergeTest,
    testing::Values(
        MergeCase{"completionsAreTheUnionAndTheEarlierTimeWins",
            R"({"completed": {"A": 1, "B": 6}})", R"({"completed": {"B": 5, "C": 7}})",
            R"({"completed": {"A": 1, "B": 5, "C": 7}})", true},
        MergeCase{"aLaterCompletionDoesNotMoveTheFirst",
            R"({"completed": {"A": 1}})", R"({"completed": {"A": 9}})", R"({"completed": {"A": 1}})", false},
        MergeCase{"newerDraftReplacesInPlace",
            R"({"drafts": {"a": {"html": "old", "updatedAt": 5}, "b": {"updatedAt": 1}}})",
            R"({"drafts": {"a": {"html": "new", "updatedAt": 6}}})",
            R"({"drafts": {"a": {"html": "new", "updatedAt": 6}, "b": {"updatedAt": 1}}})", true},
        MergeCase{"draftTieKeepsTheStoredCopy", kDraftA,
            R"({"drafts": {"a": {"html": "received", "updatedAt": 5}}})", kDraftA, false},
        MergeCase{"olderDraftIsIgnored", kDraftA, R"({"drafts": {"a": {"html": "x", "updatedAt": 4}}})", kDraftA, false},
        MergeCase{"newEntriesAreAppendedInTheOrderReceived",
            R"({"drafts": {"m": {"updatedAt": 1}}, "projects": [{"id": "p-2", "updatedAt": 1}]})",
            R"({"drafts": {"z": {"updatedAt": 1}, "b": {"updatedAt": 1}}, "projects": [{"id": "p-9", "updatedAt": 1}, {"id": "p-1", "updatedAt": 1}]})",
            R"({"drafts": {"m": {"updatedAt": 1}, "z": {"updatedAt": 1}, "b": {"updatedAt": 1}}, "projects": [{"id": "p-2", "updatedAt": 1}, {"id": "p-9", "updatedAt": 1}, {"id": "p-1", "updatedAt": 1}]})",
            true},
        MergeCase{"projectByIdTheOuterTimeCountsNotTheOneInFiles",
            R"({"projects": [{"id": "p-1", "name": "A", "updatedAt": 10}, {"id": "p-2", "updatedAt": 3}]})",
            R"({"projects": [{"id": "p-1", "name": "B", "updatedAt": 9, "files": {"html": "x", "updatedAt": 99}}, {"id": "p-2", "name": "C", "updatedAt": 4}]})",
            R"({"projects": [{"id": "p-1", "name": "A", "updatedAt": 10}, {"id": "p-2", "name": "C", "updatedAt": 4}]})",
            true},
        MergeCase{"nothingIsEverDeleted",
            R"({"completed": {"A": 1}, "drafts": {"a": {"updatedAt": 1}}, "projects": [{"id": "p-1", "updatedAt": 1}]})",
            R"({"completed": null, "drafts": {}, "projects": []})",
            R"({"completed": {"A": 1}, "drafts": {"a": {"updatedAt": 1}}, "projects": [{"id": "p-1", "updatedAt": 1}]})",
            false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SyncNormalize, bringsEntriesToTheStoredFormAndDropsUnknownMembers)
{
    const Json data = Json::parse(R"({
        "completed": {"k": 5.9, "n": -2.5},
        "drafts": {"d": {"js": "x", "extra": 1}},
        "projects": [{"id": "p-1", "files": {"css": "c", "updatedAt": 77}, "secret": true}],
        "other": 1})");
    // Times lose their fraction toward zero: 5.9 becomes 5 and -2.5 becomes -2. Missing texts
    // become "", a missing project name becomes "Projekt" and a missing updatedAt takes the 1234
    // passed in. The 77 inside files is dropped like any unknown member.
    EXPECT_EQ(normalizeSyncData(data, 1234).dump(),
        R"({"completed":{"k":5,"n":-2},"drafts":{"d":{"html":"","css":"","js":"x","updatedAt":1234}},)"
        R"("projects":[{"id":"p-1","name":"Projekt","updatedAt":1234,"files":{"html":"","css":"c","js":""}}]})");
}

TEST(SyncNormalize, refusesEveryMemberOfTheWrongType)
{
    // Each entry is valid JSON, so the refusal has to come from normalizeSyncData. 1e300 and
    // 18446744073709551615 (2^64 - 1) are numbers, but lie outside the signed 64-bit range. A null
    // "completed" is missing here on purpose of the rules: the nothingIsEverDeleted case has it
    // accepted.
    const char* const bad[] = {
        R"([])",
        R"({"completed": []})",
        R"({"completed": {"k": "5"}})",
        R"({"completed": {"k": 1e300}})",
        R"({"completed": {"k": 18446744073709551615}})",
        R"({"drafts": []})",
        R"({"drafts": {"d": "text"}})",
        R"({"drafts": {"d": {"html": 1}}})",
        R"({"drafts": {"d": {"updatedAt": "1"}}})",
        R"({"projects": {}})",
        R"({"projects": [1]})",
        R"({"projects": [{"name": "no id"}]})",
        R"({"projects": [{"id": 5}]})",
        R"({"projects": [{"id": "p", "name": 1}]})",
        R"({"projects": [{"id": "p", "files": []}]})",
        R"({"projects": [{"id": "p", "files": {"js": false}}]})",
    };
    for (const char* text : bad) {
        try {
            normalizeSyncData(Json::parse(text), 0);
            // Reached only when nothing was thrown. An exception other than ApiError is not caught
            // here and fails the whole test.
            ADD_FAILURE() << "accepted " << text;
        } catch (const ApiError& e) {
            EXPECT_EQ(e.status(), 400) << text;
        }
    }
}

TEST(SyncMerge, reportsTheCompletionsItAdded)
{
    Json stored = state(R"({"completed": {"A": 1}})");
    std::vector<std::string> added;
    // A arrives with the earlier time 0 but was already completed, so it is not reported; only B
    // and C are new.
    mergeSyncState(stored, state(R"({"completed": {"A": 0, "B": 2, "C": 3}})"), &added);
    EXPECT_EQ(added, (std::vector<std::string>{"B", "C"}));
}

TEST(JsonRequest, refusesWhatIsNotAJsonObject)
{
    // 100000 nested arrays must end in the same ApiError as the short cases.
    std::string deep(100000, '[');
    deep += std::string(100000, ']');
    // Besides broken or non-object JSON, the list holds a byte that is not valid UTF-8, a high and
    // a low surrogate each without its partner, and a second value after the first.
    const std::string cases[] = {"", "nic", "[]", "\"text\"", "{\"a\":", deep, "{\"a\":\"\xff\"}",
        "{\"a\":\"\\ud800\"}", "{\"a\":\"\\udc00x\"}", "{} {}"};
    for (const std::string& body : cases) {
        try {
            parseRequestObject(body);
            ADD_FAILURE() << "accepted " << body.substr(0, 40);
        } catch (const ApiError& e) {
            EXPECT_EQ(e.status(), 400);
        }
    }
    // The counterpart to the lone surrogates above: a complete pair is accepted.
    EXPECT_TRUE(parseRequestObject(R"({"a": "\ud83d\ude00"})").is_object());
}

// Only brackets outside strings count toward the depth limit, whatever the
// backslashes before a quote.
TEST(JsonRequest, countsNestingOutsideStringsOnly)
{
    const auto nested = [](int levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    const std::string brackets(100, '[');
    struct Case {
        std::string body;
        bool accepted;
    };
    const Case cases[] = {
        {"{\"a\":" + nested(kMaxJsonDepth - 1) + "}", true},
        {"{\"a\":" + nested(kMaxJsonDepth) + "}", false},
        {R"({"a":"\")" + brackets + R"(\\"})", true},
        {R"({"a":"\\", "b":)" + nested(kMaxJsonDepth) + "}", false},
        {R"({"a\\\"[":")" + brackets + R"("})", true},
    };
    for (const Case& c : cases) {
        bool accepted = true;
        try {
            parseRequestObject(c.body);
        } catch (const ApiError&) {
            accepted = false;
        }
        EXPECT_EQ(accepted, c.accepted) << c.body.substr(0, 40);
    }
}

}  // namespace
