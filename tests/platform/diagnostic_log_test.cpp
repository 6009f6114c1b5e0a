/*
 * Checks the diagnostic log's file format and rollover, then the default set of services when no
 * secure store is supplied. The log tests write through FileDiagnosticLog and read the result back
 * from disk with linesOf, so they judge the file itself. The last test builds the services on a
 * temporary folder and uses several of them.
 */
#include "app/platform/DefaultServices.h"
#include "app/platform/FileDiagnosticLog.h"
#include "app/platform/ZorviError.h"

#include "tests/platform/AwaitTask.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zorvi {

namespace {

QStringList linesOf(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Text that ends in a newline splits into a last empty piece, which is dropped below, so
    // "a\nb\n" counts as two lines. An empty file likewise gives no lines.
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

TEST(FileDiagnosticLog, eachLineIsAppendedAsOneTimestampedLine) {
    QTemporaryDir root;
    const QString path = root.path() + "/logs/zorvi.log";
    FileDiagnosticLog log(path);
    log.write(QString::fromUtf8("Offline změny čekají na synchronizaci: Server neodpovídá."));
    // The message must not break the one-line rule: the "\n" and the "\r\n" each end up as a
    // single space.
    log.write(QString::fromUtf8("Nepodařilo se obnovit část lokálních dat: řádek 1\nřádek 2\r\nkonec"));
    const QStringList lines = linesOf(path);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].endsWith(QString::fromUtf8(" Offline změny čekají na synchronizaci: Server neodpovídá.")));
    EXPECT_TRUE(lines[1].endsWith(QString::fromUtf8(" Nepodařilo se obnovit část lokálních dat: řádek 1 řádek 2 konec")));
    // The timestamp is whatever stands before the first space, so it must contain no space itself.
    EXPECT_TRUE(QDateTime::fromString(lines[0].section(' ', 0, 0), Qt::ISODateWithMs).isValid()) << lines[0].toStdString();
}

TEST(FileDiagnosticLog, aFullLogIsSetAsideBeforeTheNextLine) {
    QTemporaryDir root;
    const QString path = root.path() + "/zorvi.log";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One byte past the limit, so the next write has to move this file to "zorvi.log.1" first.
        file.write(QByteArray(FileDiagnosticLog::maxFileSize + 1, 'x'));
    }
    FileDiagnosticLog(path).write("next");
    EXPECT_EQ(linesOf(path).size(), 1);
    EXPECT_EQ(QFileInfo(path + ".1").size(), FileDiagnosticLog::maxFileSize + 1);
}

TEST(DefaultServices, workWithoutASecureStorePluginByFailingWithAMessage) {
    QTemporaryDir root;
    QDir().mkpath(root.path() + "/assets");
    QFile file(root.path() + "/assets/lessons.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[]");
    file.close();

    Services services = makeDefaultServices(root.path(), nullptr);
    EXPECT_EQ(test::awaitTask(services.assets->loadText("assets/lessons.json")), "[]");
    EXPECT_GT(services.clock->nowMs(), 0);
    ASSERT_NE(services.timers, nullptr);
    ASSERT_NE(services.log, nullptr);
    ASSERT_TRUE(services.openPreferences);
    // The secure store object exists even without a plugin; the failure comes only when it is
    // used.
    try {
        test::awaitTask(services.secureStore->read("session_token"));
        ADD_FAILURE() << "a missing store gave an answer";
    } catch (const ZorviError &error) {
        EXPECT_FALSE(error.message().isEmpty());
    }
}

} // namespace zorvi
