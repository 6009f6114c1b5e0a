/*
 * Runs the built zorvi-tool with "merge" as a child process and compares its exit code and both
 * output streams. The tests write a record and a server answer into a temporary folder and pass
 * the two paths in that order. One test covers merges that succeed or stop partway, the other
 * covers input that stops the tool before it prints a record.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

namespace zorvi {
namespace {

struct ToolRun {
    int exitCode;
    QString out;
    QString err;
};

// Sets ZORVI_TOOL_NOW_MS to the number that the expected output holds wherever the answer gave no
// updatedAt, which keeps the comparison exact.
ToolRun mergeTool(const QStringList &args) {
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZORVI_TOOL_NOW_MS", "1772442000000");
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(ZORVI_BINARY_DIR "/tools/zorvi-tool"), QStringList{"merge"} + args);
    EXPECT_TRUE(tool.waitForFinished(30000));
    return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError())};
}

// Overwrites a file of the same name. The file is closed on return, so the text is on disk before
// the tool starts.
QString write(const QTemporaryDir &dir, const char *name, const char *text) {
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
    return path;
}

} // namespace

TEST(MergeTool, printsTheMergedRecordOrTheRecordMergedUpToTheFailure) {
    const char *record = R"({"apiBase":"https://skola.example.cz","darkMode":false,"completed":{"A":1,"B":2},)"
                         R"("drafts":{"l1":{"html":"mine","updatedAt":100}},"projects":[]})";
    // The record has no difficulty, yet the output carries one, so the expected text includes what
    // the tool fills in.
    const QString head = R"({"apiBase":"https://skola.example.cz","darkMode":false,"difficulty":"Vše",)";
    struct Case {
        const char *name;
        const char *answer;
        int exitCode;
        QString out;
        QString err;
    };
    // In the first case B goes from 2 to 5, C is added and A stays. Draft l1 keeps "mine" because
    // its 100 is newer than the answer's 50, and l2 is new. In the last case the completions are
    // merged before the bad draft is met, so C stays in the output although the exit code is 1.
    const Case cases[] = {
        {"a merge", R"({"data":{"completed":{"B":5,"C":7},"drafts":{"l1":{"html":"older","updatedAt":50},"l2":{"html":"new"}},)"
                    R"("projects":[{"id":"p-1","files":{"html":"x"}}]}})",
         0,
         head + R"("completed":{"A":1,"B":5,"C":7},"drafts":{"l1":{"html":"mine","css":"","js":"","updatedAt":100},)"
                R"("l2":{"html":"new","css":"","js":"","updatedAt":1772442000000}},)"
                R"("projects":[{"id":"p-1","name":"Projekt","updatedAt":1772442000000,"files":{"html":"x","css":"","js":""}}]})" "\n",
         ""},
        {"an answer that is not JSON", "nejde o JSON", 1,
         head + R"("completed":{"A":1,"B":2},"drafts":{"l1":{"html":"mine","css":"","js":"","updatedAt":100}},"projects":[]})" "\n",
         "Server vrátil neplatná data synchronizace.\n"},
        {"a fault after the completions", R"({"data":{"completed":{"C":7},"drafts":{"l1":[]}}})", 1,
         head + R"("completed":{"A":1,"B":2,"C":7},"drafts":{"l1":{"html":"mine","css":"","js":"","updatedAt":100}},"projects":[]})" "\n",
         "Server vrátil neplatná data synchronizace.\n"},
    };
    QTemporaryDir dir;
    const QString recordFile = write(dir, "record.json", record);
    for (const Case &c : cases) {
        // Each case reuses answer.json, so the cases must run one after the other.
        const ToolRun run = mergeTool({recordFile, write(dir, "answer.json", c.answer)});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
        EXPECT_EQ(run.out, c.out) << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
    }
}

TEST(MergeTool, mergesNothingWhenTheRecordCannotBeRestoredOrAFileRead) {
    QTemporaryDir dir;
    const QString answer = write(dir, "answer.json", R"({"data":{"completed":{"C":7}}})");
    // The fault is the type: darkMode is a string here, not a boolean.
    const QString broken = write(dir, "broken.json", R"({"darkMode":"false"})");
    const QString missing = dir.filePath("missing.json");
    // In the last pair answer.json takes the record's place and the second path names no file.
    for (const QStringList &args : {QStringList{broken, answer}, QStringList{missing, answer}, QStringList{answer, missing}}) {
        const ToolRun run = mergeTool(args);
        EXPECT_EQ(run.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_FALSE(run.err.isEmpty());
    }
    // The message has to name the field at fault.
    EXPECT_TRUE(mergeTool({broken, answer}).err.contains("darkMode"));
}

} // namespace zorvi
