// zorvi-tool verify on the shipped catalogue: every starter fails and every
// reference solution (tests/curriculum/fixtures/solutions.json) passes.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QFile>
#include <QProcess>

#include <sstream>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened is reported with its path first. The parse then throws on the empty
// text, so no caller goes on with an empty value.
nlohmann::json readJson(const char *path) {
    QFile file(QString::fromUtf8(path));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
    return nlohmann::json::parse(file.readAll().toStdString());
}

} // namespace

TEST(VerifyTool, everyShippedStarterFailsAndEveryReferenceSolutionPasses) {
    const nlohmann::json catalogue = readJson(ZORVI_SOURCE_DIR "/assets/lessons.json");
    const nlohmann::json solutions = readJson(ZORVI_SOURCE_DIR "/tests/curriculum/fixtures/solutions.json");
    // What one input line asked for. `asks` and `input` grow together, so the answer at index i
    // belongs to asks[i].
    struct Ask {
        std::string lesson;
        bool solution;
    };
    std::vector<Ask> asks;
    std::string input;
    for (const auto &course : catalogue) {
        for (const auto &lesson : course.value("lessons", nlohmann::json::array())) {
            nlohmann::json starter = {{"lesson", lesson["id"]}};
            // A pane that is absent or not a string is sent as "".
            for (const char *pane : {"html", "css", "js"})
                starter[pane] = lesson.contains(pane) && lesson[pane].is_string() ? lesson[pane] : nlohmann::json("");
            // The solution is laid over a copy of the starter, so a pane it leaves out keeps the
            // starter's code. A solution with only "css" is checked with the starter's html and
            // js.
            nlohmann::json solved = starter;
            const std::string id = lesson["id"].get<std::string>();
            ASSERT_TRUE(solutions.contains(id)) << "no reference solution for " << id;
            solved.update(solutions[id]["solution"]);
            // Each lesson gives two lines, the starter first and then the solution.
            for (const auto &[line, solution] : {std::pair{starter, false}, std::pair{solved, true}}) {
                input += line.dump() + "\n";
                asks.push_back({id, solution});
            }
        }
    }
    // Without this, a catalogue with no lessons would pass with nothing checked.
    ASSERT_FALSE(asks.empty());

    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(ZORVI_BINARY_DIR "/tools/zorvi-tool"), {QStringLiteral("verify")});
    ASSERT_TRUE(tool.waitForStarted(10000));
    tool.write(QByteArray::fromStdString(input));
    tool.closeWriteChannel();
    ASSERT_TRUE(tool.waitForFinished(300000));
    // Exit code 0 is expected although every starter fails its check: a failed check is still an
    // answer.
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();

    std::istringstream lines(tool.readAllStandardOutput().toStdString());
    size_t i = 0;
    for (std::string line; std::getline(lines, line); ++i) {
        ASSERT_LT(i, asks.size());
        const nlohmann::json result = nlohmann::json::parse(line);
        // Passing takes a non-empty array in which every entry starts with "✓". One "✕" entry, a
        // null or an empty array counts as failed, so a starter needs just one broken rule.
        bool passed = result.is_array() && !result.empty();
        for (const auto &entry : result)
            passed = passed && entry.get<std::string>().rfind("✓", 0) == 0;
        EXPECT_EQ(passed, asks[i].solution)
            << asks[i].lesson << (asks[i].solution ? " solution: " : " starter: ") << result.dump();
    }
    // Too few answers are caught here, too many by the ASSERT_LT in the loop.
    EXPECT_EQ(i, asks.size());
}
