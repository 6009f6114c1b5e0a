// The completion keys the build lists for the server, checked against the
// asset files read here on their own.
#include "KnownItems.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

using namespace zorvi::server;

namespace {

nlohmann::json asset(const char* name)
{
    std::ifstream in(std::filesystem::path(ZORVI_SOURCE_DIR) / "assets" / name);
    return nlohmann::json::parse(in);
}

KnownItems builtList()
{
    return KnownItems::load(std::filesystem::path(ZORVI_SERVER_BINARY).parent_path() / KnownItems::kFileName);
}

}  // namespace

TEST(KnownItems, holdEveryLessonPuzzleAndQuickQuestionOfTheAssets)
{
    const KnownItems known = builtList();
    std::size_t expected = 0;
    for (const auto& course : asset("lessons.json")) {
        for (const auto& lesson : course["lessons"]) {
            EXPECT_TRUE(known.contains(lesson["id"].get<std::string>())) << lesson["id"];
            ++expected;
        }
    }
    for (const auto& course : asset("arena_quick_courses.json")) {
        const std::string prefix = "arena-quick-" + course["id"].get<std::string>() + "-";
        const std::size_t questions = course["questions"].size();
        for (std::size_t i = 0; i < questions; ++i)
            EXPECT_TRUE(known.contains(prefix + std::to_string(i))) << prefix << i;
        EXPECT_FALSE(known.contains(prefix + std::to_string(questions))) << "one past the last question of " << prefix;
        expected += questions;
    }
    for (const char* puzzle : {"practice-html-01", "practice-css-05", "practice-js-05"})
        EXPECT_TRUE(known.contains(puzzle)) << puzzle;
    EXPECT_GT(known.size(), expected) << "the trainer's puzzles are listed too";
}

TEST(KnownItems, inventedKeysAreNotKnown)
{
    const KnownItems known = builtList();
    for (const char* key : {"", "practice-", "practice-html-99", "arena-quick-python--1", "arena-quick-python-1x",
             "arena-quick-neexistuje-0", "html-01-struktura ", "HTML-01-STRUKTURA", "uvod-1"})
        EXPECT_FALSE(known.contains(key)) << key;
}

TEST(KnownItems, aMissingOrEmptyListIsRefused)
{
    const auto folder = std::filesystem::temp_directory_path() / "zorvi-known-items-test";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "empty.txt") << "\n\n";
    EXPECT_THROW(KnownItems::load(folder / "empty.txt"), std::runtime_error);
    EXPECT_THROW(KnownItems::load(folder / "missing.txt"), std::runtime_error);
    std::filesystem::remove_all(folder);
}
