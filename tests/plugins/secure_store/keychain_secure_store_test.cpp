#include "plugins/secure_store/KeychainSecureStore.h"

#include "app/platform/ZorviError.h"
#include "tests/platform/AwaitTask.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSemaphore>
#include <QThread>
#include <QUuid>

#include <optional>

#include <gtest/gtest.h>

namespace zorvi {

namespace {

// Keys of this run only, so runs never see each other's entries.
QString freshKey(const char *name) {
    return QStringLiteral("%1-%2").arg(QString::fromUtf8(name), QUuid::createUuid().toString(QUuid::WithoutBraces));
}

} // namespace

// Runs against the Secret Service of the session (the test command starts
// an unlocked gnome-keyring in a private D-Bus session).
TEST(KeychainSecureStore, storesReadsReplacesAndRemovesSecretsInTheSystemKeychain) {
    KeychainSecureStore store;
    // As the program does at start: the connection first, then the operations on it.
    test::awaitTask(store.connect());
    const QString token = freshKey("session_token");
    const QString user = freshKey("session_user");
    struct Step { QString key; std::optional<QString> write; bool remove; std::optional<QString> readsAs; };
    const Step steps[] = {
        {token, std::nullopt, false, std::nullopt},                  // never written
        {token, QStringLiteral("tok-1"), false, QStringLiteral("tok-1")},
        {token, QStringLiteral("tok-2"), false, QStringLiteral("tok-2")}, // overwrite
        {user, QString::fromUtf8("{\"name\":\"Žofie Dvořáková\",\"e\":\"🔑\"}"), false,
         QString::fromUtf8("{\"name\":\"Žofie Dvořáková\",\"e\":\"🔑\"}")},
        {token, std::nullopt, true, std::nullopt},                   // deleted
        {user, std::nullopt, false, QString::fromUtf8("{\"name\":\"Žofie Dvořáková\",\"e\":\"🔑\"}")},
        {token, std::nullopt, true, std::nullopt},                   // deleting a missing entry is fine
        {user, std::nullopt, true, std::nullopt},
    };
    for (const auto &step : steps) {
        if (step.write)
            test::awaitTask(store.write(step.key, *step.write));
        if (step.remove)
            test::awaitTask(store.remove(step.key));
        EXPECT_EQ(test::awaitTask(store.read(step.key)), step.readsAs) << step.key.toStdString();
    }
}

TEST(KeychainSecureStore, entriesOfOneServiceAreNotSeenByAnother) {
    KeychainSecureStore app;
    KeychainSecureStore other(QStringLiteral("Zorvi! test neighbour"));
    const QString key = freshKey("session_token");
    test::awaitTask(app.write(key, QStringLiteral("mine")));
    EXPECT_EQ(test::awaitTask(other.read(key)), std::nullopt);
    // A second store object on the same service sees the same entry.
    EXPECT_EQ(test::awaitTask(createKeychainSecureStore()->read(key)), std::optional<QString>("mine"));
    test::awaitTask(app.remove(key));
}

// Run in a child process of its own (below): the session bus is chosen once
// per process.
TEST(KeychainSecureStore, DISABLED_childWritesWithoutAReachableKeychain) {
    KeychainSecureStore store(QStringLiteral("Zorvi! unreachable"));
    const QString secret = QStringLiteral("hunter2-secret");
    // Setting up the connection fails quietly; the operations tell.
    EXPECT_NO_THROW(test::awaitTask(store.connect()));
    try {
        test::awaitTask(store.write(QStringLiteral("session_token"), secret));
        ADD_FAILURE() << "the write reported success";
    } catch (const ZorviError &error) {
        std::printf("message: %s\n", error.what());
        EXPECT_TRUE(error.message().startsWith(QString::fromUtf8("Zabezpečené úložiště: údaj „session_token“ se nepodařilo uložit")))
            << error.what();
        EXPECT_FALSE(error.message().contains(secret));
    }
    EXPECT_THROW(test::awaitTask(store.read(QStringLiteral("session_token"))), ZorviError);
}

namespace {

QCoro::Task<> writeReadRemove(KeychainSecureStore &store, QString key, std::optional<QString> &value,
                              QSemaphore &done) {
    co_await store.write(key, QStringLiteral("tok"));
    value = co_await store.read(key);
    co_await store.remove(key);
    done.release();
}

} // namespace

// Run in a child process: the keychain library's job queue belongs to the
// thread that first uses it, and this test uses it from a thread of its own,
// as the program does.
TEST(KeychainSecureStore, DISABLED_childWorksTheKeychainOnAThreadOfItsOwn) {
    KeychainSecureStore store;
    QThread worker;
    worker.start();
    QObject context;
    context.moveToThread(&worker);
    std::optional<QCoro::Task<>> steps;
    std::optional<QString> value;
    QSemaphore done;
    QMetaObject::invokeMethod(
        &context, [&] { steps.emplace(writeReadRemove(store, freshKey("session_token"), value, done)); },
        Qt::QueuedConnection);
    // This thread runs no event loop meanwhile.
    const bool ended = done.tryAcquire(1, 30000);
    QMetaObject::invokeMethod(&context, [&] { steps.reset(); }, Qt::BlockingQueuedConnection);
    worker.quit();
    worker.wait();
    EXPECT_TRUE(ended) << "the operations waited for the UI thread";
    EXPECT_EQ(value, std::optional<QString>("tok"));
}

// Worked on a thread of its own, each operation runs to its end there: it
// needs no turn of the UI thread's event loop, which at start is busy with
// the first frames.
TEST(KeychainSecureStore, operationsOnAThreadOfItsOwnEndThereWhileTheUiThreadIsBusy) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests",
                 "--gtest_filter=KeychainSecureStore.DISABLED_childWorksTheKeychainOnAThreadOfItsOwn"});
    ASSERT_TRUE(child.waitForFinished(90000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
}

TEST(KeychainSecureStore, anUnreachableKeychainFailsWithACzechMessageWithoutTheSecret) {
    // No Secret Service on the bus: every operation fails, and none falls back
    // to keeping the secret in a plain file.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/zorvi-test-bus");
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=KeychainSecureStore.DISABLED_childWritesWithoutAReachableKeychain"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray out = child.readAllStandardOutput();
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    EXPECT_TRUE(out.contains("message: ")) << out.toStdString();
}

} // namespace zorvi
