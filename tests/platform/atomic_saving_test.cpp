// Saving survives the process being killed at any moment: the stored text is
// always one whole record that was written, never a mix or a truncation.

#include "app/platform/FilePreferenceStore.h"
#include "tests/platform/AwaitTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <gtest/gtest.h>

namespace zorvi {

namespace {

const QString key = QStringLiteral("zorvi_native_0_2");
constexpr const char *folderVariable = "ZORVI_SAVE_LOOP_FOLDER";
constexpr const char *firstVariable = "ZORVI_SAVE_LOOP_FIRST";

// Record n: a JSON text from a few bytes up to about 400 KB.
QString recordText(qint64 n) {
    const int size = int((n * 7919) % 200003);
    nlohmann::ordered_json record;
    record["n"] = n;
    record["drafts"] = std::string(size_t(size), 'x') + "ž";
    record["completed"] = {{"lesson-" + std::to_string(n), n}};
    return QString::fromStdString(record.dump());
}

} // namespace

// The child side, started by the test below in a process of its own.
TEST(AtomicSaving, DISABLED_childKeepsSavingUntilKilled) {
    const QString folder = qEnvironmentVariable(folderVariable);
    ASSERT_FALSE(folder.isEmpty());
    const qint64 first = qEnvironmentVariable(firstVariable).toLongLong();
    FilePreferenceStore store(folder);
    std::fputs("saving\n", stdout);
    std::fflush(stdout);
    for (qint64 n = first; n < first + 100000; ++n)
        test::awaitTask(store.write(key, recordText(n)));
}

TEST(AtomicSaving, theStoredRecordIsAlwaysOneWholeWrittenRecordWhenTheWriterIsKilled) {
    QTemporaryDir root;
    const QString folder = root.path() + "/store";
    {
        FilePreferenceStore store(folder);
        test::awaitTask(store.write(key, recordText(0)));
    }
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    SCOPED_TRACE("random seed " + std::to_string(seed));
    qint64 previous = 0;
    for (int kill = 1; kill <= 30; ++kill) {
        const qint64 first = qint64(kill) * 1000000;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(folderVariable, folder);
        env.insert(firstVariable, QString::number(first));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_also_run_disabled_tests", "--gtest_filter=AtomicSaving.DISABLED_childKeepsSavingUntilKilled"});
        ASSERT_TRUE(child.waitForStarted(10000));
        // Past the test framework's own lines, to the child's "saving".
        bool saving = false;
        while (!saving && child.state() == QProcess::Running) {
            if (!child.canReadLine() && !child.waitForReadyRead(10000))
                break;
            while (!saving && child.canReadLine())
                saving = child.readLine() == "saving\n";
        }
        ASSERT_TRUE(saving) << child.readAllStandardError().toStdString();
        QThread::msleep(random.bounded(1, 120));
        ASSERT_EQ(child.state(), QProcess::Running) << "the writer stopped on its own";
        child.kill(); // SIGKILL: no chance to finish a write
        ASSERT_TRUE(child.waitForFinished(10000));

        FilePreferenceStore store(folder);
        const std::optional<QString> stored = test::awaitTask(store.read(key));
        ASSERT_TRUE(stored.has_value()) << "kill " << kill << ": the record is gone";
        const auto record = nlohmann::json::parse(stored->toStdString(), nullptr, false);
        ASSERT_FALSE(record.is_discarded()) << "kill " << kill << ": not JSON, " << stored->size() << " characters";
        const qint64 n = record.at("n").get<qint64>();
        ASSERT_EQ(*stored, recordText(n)) << "kill " << kill;
        // Never older than what a previous run had stored, nor from a run to come.
        EXPECT_GE(n, previous) << "kill " << kill;
        EXPECT_LT(n, first + 100000) << "kill " << kill;
        previous = n;
    }
    EXPECT_GT(previous, 0) << "no child ever completed a save";
    // Temporary files of cut-off saves are cleared when the store opens.
    FilePreferenceStore reopened(folder);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString(), "pref-zorvi_native_0_2.value");
}

} // namespace zorvi
