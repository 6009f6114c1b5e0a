// zorvi-tool verify, run as built and without a display: the whole lesson
// check, behaviour tests in the web engine included, one answer per line.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QProcess>

#include <sstream>
#include <string>
#include <vector>

namespace {

// `answers` holds one value for each line of `out`, in the same order.
struct ToolRun {
    int exitCode = -1;
    std::vector<nlohmann::json> answers;
    QString out, err;
};

// Sends all of `input` at once, closes the channel and waits up to 90 seconds. A tool that crashes
// gives exit code -1, which no test here expects.
ToolRun verify(const QStringList &args, const std::string &input) {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY")); // it must not need one
    // A platform set for the test process itself would otherwise be inherited by the tool and hide
    // whether it can choose one alone.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(ZORVI_BINARY_DIR "/tools/zorvi-tool"), QStringList{QStringLiteral("verify")} + args);
    EXPECT_TRUE(tool.waitForStarted(10000));
    tool.write(QByteArray::fromStdString(input));
    tool.closeWriteChannel();
    EXPECT_TRUE(tool.waitForFinished(90000));
    ToolRun run{tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1, {},
                QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError())};
    std::istringstream lines(run.out.toStdString());
    // With exceptions turned off, a line that is not JSON becomes a discarded value. The
    // comparison in the test then fails and prints the tool's messages, instead of the parse
    // throwing here.
    for (std::string line; std::getline(lines, line);)
        run.answers.push_back(nlohmann::json::parse(line, nullptr, false));
    return run;
}

// Put before the input so that the tool checks against the small fixture catalogue.
const QStringList fixture = {QStringLiteral("--catalogue"), QStringLiteral(ZORVI_FIXTURES_DIR "/verify/lessons.json")};

} // namespace

TEST(VerifyTool, answersEachLineInOrderAndReportsBadOnesAtTheEnd) {
    // The first three lines are one lesson with different scripts. The first has no click handler.
    // The second counts inside the handler, so two clicks show 1 and then 2. The third counts once
    // while loading, so both clicks show 1 and only the last rule fails.
    const std::string input = R"lines({"lesson": "ukazka-tlacitko", "html": "<button>Přidat</button>\n<p id=\"pocet\">0</p>", "js": "let pocet = 0;\n"}
{"lesson": "ukazka-tlacitko", "html": "<button>Přidat</button>\n<p id=\"pocet\">0</p>", "js": "let pocet = 0;\ndocument.querySelector('button').addEventListener('click', () => {\n  pocet++;\n  document.querySelector('#pocet').textContent = pocet;\n});\n"}
{"lesson": "ukazka-tlacitko", "html": "<button>Přidat</button>\n<p id=\"pocet\">0</p>", "js": "let pocet = 0;\npocet++;\ndocument.querySelector('button').addEventListener('click', () => {\n  document.querySelector('#pocet').textContent = pocet;\n});\n"}
{"lesson": "neni-v-katalogu"}
not json
{"lesson": "ukazka-tlacitko", "js": 5}
{"lesson": "ukazka-bez-kontroly", "css": "p {", "js": "if (x {\n}"}
)lines";
    const ToolRun run = verify(fixture, input);
    EXPECT_EQ(run.exitCode, 1);
    const nlohmann::json starter = {"✕ Kód reaguje na kliknutí", "✕ Kliknutí přičte jedna", "✕ Druhé kliknutí přičte další"};
    const nlohmann::json solved = {"✓ Kód reaguje na kliknutí", "✓ Kliknutí přičte jedna", "✓ Druhé kliknutí přičte další"};
    // The text is there, but the page counts once, before any click.
    const nlohmann::json onlyTheRule = {"✓ Kód reaguje na kliknutí", "✓ Kliknutí přičte jedna", "✕ Druhé kliknutí přičte další"};
    // A lesson without a rule still gets its syntax faults reported, after the message about the
    // missing rule.
    const nlohmann::json noRules = {"✕ Toto zadání zatím nemá pravidlo kontroly.", "✕ V CSS chybí uzavírací závorka (řádek 1)",
                                    "✕ V JavaScriptu je chyba: Unexpected token '{' (řádek 1)"};
    const std::vector<nlohmann::json> expected = {starter, solved, onlyTheRule, nullptr, nullptr, nullptr, noRules};
    EXPECT_EQ(run.answers, expected) << run.err.toStdString();
    // Only the presence of each message is checked, so other text on the error stream does no
    // harm.
    for (const char *line : {"line 4: unknown lesson \"neni-v-katalogu\"", "line 5: not JSON", "line 6: \"js\" must be a string"})
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(line))) << run.err.toStdString();
}

// Asking for help needs neither a catalogue nor input, and the usage text goes to standard output.
TEST(VerifyTool, helpPrintsUsageAndSucceeds) {
    const ToolRun run = verify({QStringLiteral("--help")}, "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.startsWith("usage: zorvi-tool verify")) << run.out.toStdString();
}
