// zorvi-tool's commands on inputs they must refuse: a seed with a line
// break, and files too large for the memory the process may use.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

namespace zorvi {
namespace {

// Runs the built command-line binary as a child process and judges it from outside, by its exit
// code, crash flag and two output streams. Both tests go through runTool, which can cap the
// child's address space so that running out of memory hits the child and not the test runner.
const QString toolPath = QStringLiteral(ZORVI_BINARY_DIR "/tools/zorvi-tool");

struct ToolRun {
    int exitCode = -1;
    bool crashed = false;
    QString out, err;
};

// A tool that does not start within 10 seconds or finish within 60 yields the defaults, exitCode
// -1 and crashed false, so checks for 0 or 1 still fail.
ToolRun runTool(const QStringList &args, rlim_t addressSpace = RLIM_INFINITY) {
    QProcess tool;
    if (addressSpace != RLIM_INFINITY)
        tool.setChildProcessModifier([addressSpace] {
            // The modifier runs in the child before the program is executed, so the limit never
            // binds the test process itself.
            const rlimit limit{addressSpace, addressSpace};
            setrlimit(RLIMIT_AS, &limit);
        });
    tool.start(toolPath, args);
    ToolRun run;
    if (!tool.waitForStarted(10000) || !tool.waitForFinished(60000))
        return run;
    run.crashed = tool.exitStatus() == QProcess::CrashExit;
    run.exitCode = tool.exitCode();
    run.out = QString::fromUtf8(tool.readAllStandardOutput());
    run.err = QString::fromUtf8(tool.readAllStandardError());
    return run;
}

TEST(ZorviTool, paletteTakesASeedOnlyWithoutAnythingAfterIt) {
    struct Case { QString seed; bool valid; };
    const Case cases[] = {
        {"#112233", true}, {"0xFF112233", true}, {"#112233\n", false}, {"0xFF112233\n", false}, {"#1122334", false},
    };
    for (const Case &c : cases) {
        const ToolRun run = runTool({"palette", c.seed});
        EXPECT_EQ(run.exitCode, c.valid ? 0 : 1) << c.seed.toStdString();
        EXPECT_EQ(run.out.startsWith("{\"light\":"), c.valid) << c.seed.toStdString();
    }
}

TEST(ZorviTool, aFileTooLargeForTheMemoryIsReportedNotACrash) {
    QTemporaryDir dir;
    // Sparse: two gigabytes that take no room on the disk.
    const QString huge = dir.filePath("huge.json");
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The shift needs qint64, as 2 << 30 is 2147483648, one past a 32-bit int. That is twice the
    // address space granted below.
    ASSERT_TRUE(file.resize(qint64(2) << 30));
    file.close();
    for (const char *command : {"record", "quick-courses"}) {
        const ToolRun run = runTool({command, huge}, rlim_t(1) << 30);
        EXPECT_FALSE(run.crashed) << command << ": " << run.err.toStdString();
        EXPECT_EQ(run.exitCode, 1) << command;
        EXPECT_TRUE(run.err.contains(QString::fromUtf8("nestačí paměť"))) << command << ": " << run.err.toStdString();
    }
}

} // namespace
} // namespace zorvi
