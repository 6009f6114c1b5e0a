/*
 * Runs the command-line tool zorvi-tool as a separate process on a temporary input file and checks
 * its exit code and both output streams. The catalogue command has to count or fail, while the
 * record command prints a record even when the restore was only partial.
 */
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct Output { int exitCode; QString out, err; };

Output runTool(const QStringList &args, const QByteArray &fileText) {
    QTemporaryDir dir;
    const QString path = dir.filePath("input.json");
    QFile file(path);
    // A function that returns a value cannot use the ASSERT macros, so failures here are recorded
    // and the function goes on.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(fileText);
    // Closing writes out the buffered text before the tool opens the file.
    file.close();
    QProcess tool;
    tool.start(QStringLiteral(ZORVI_BINARY_DIR "/tools/zorvi-tool"), args + QStringList{path});
    EXPECT_TRUE(tool.waitForFinished(30000));
    return {tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput()), QString::fromUtf8(tool.readAllStandardError())};
}

} // namespace

TEST(RecordTools, catalogueCountsCoursesAndLessonsOrFailsWithTheLoadersError) {
    // Course b has no lessons member and still counts as a course with no lessons.
    const auto ok = runTool({"catalogue"}, R"([{"id":"a","name":"A","lessons":[
        {"id":"l1","title":"t","level":"1","brief":"b","task":"t","hint":"h"},
        {"id":"l2","title":"t","level":"1","brief":"b","task":"t","hint":"h"}]},{"id":"b","name":"B"}])");
    EXPECT_EQ(ok.exitCode, 0);
    EXPECT_EQ(ok.out, "{\"courses\": 2, \"lessons\": 2}\n");
    // The fractional 12.5 is refused, and the error goes to the error stream with no partial
    // counts printed.
    const auto bad = runTool({"catalogue"}, R"([{"id":"a","name":"A","available":true,"lessons":[
        {"id":"l1","title":"t","level":"1","brief":"b","task":"t","hint":"h","minutes":12.5}]}])");
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_TRUE(bad.out.isEmpty());
    EXPECT_TRUE(bad.err.contains("\"minutes\"")) << bad.err.toStdString();
}

TEST(RecordTools, recordPrintsWhatTheNextSaveWritesAndTheRestoreDiagnostic) {
    struct Case { QByteArray stored; QString out; bool diagnostic; };
    // The first record is only completed with defaults, and 5.9 is cut to 5. In the second, the
    // text in darkMode stops the restore: apiBase is kept, and completion a is absent from the
    // output.
    const Case cases[] = {
        {R"({"darkMode":false,"completed":{"a":5.9}})",
         QString::fromUtf8(R"({"apiBase":"https://api.zorvi.cz","darkMode":false,"difficulty":"Vše","completed":{"a":5},"drafts":{},"projects":[]})"), false},
        {R"({"apiBase":"https://x.cz","darkMode":"false","completed":{"a":1}})",
         QString::fromUtf8(R"({"apiBase":"https://x.cz","darkMode":true,"difficulty":"Vše","completed":{},"drafts":{},"projects":[]})"), true},
    };
    for (const auto &c : cases) {
        const auto result = runTool({"record"}, c.stored);
        // A partial restore is reported on the error stream but does not make the command fail.
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, c.out + "\n");
        EXPECT_EQ(result.err.startsWith(QString::fromUtf8("Nepodařilo se obnovit část lokálních dat: ")), c.diagnostic) << result.err.toStdString();
    }
}
