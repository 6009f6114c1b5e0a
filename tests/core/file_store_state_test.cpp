// AppState over the real file preference store, whose reads and writes
// complete later on a worker thread.

#include "app/core/AppState.h"
#include "app/platform/FilePreferenceStore.h"
#include "tests/support/TestServices.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zorvi {
using namespace zorvi::test;

namespace {
// Replaces only the way the preference store is opened. The folder is captured by value since the
// function is called later, during start-up.
Services onFolder(TestServices &s, const QString &folder) {
    Services services = s.services();
    services.openPreferences = [folder]() { return FilePreferenceStore::open(folder); };
    return services;
}

// Reads through a store of its own, so the result comes from the folder and not from the state's
// memory; a missing record reads as empty.
QString storedIn(const QString &folder) {
    return run(FilePreferenceStore(folder).read(QString::fromLatin1(AppState::recordKey))).value_or(QString());
}

template <typename Done>
bool pumpUntil(Done done) {
    // Uses real time, because the worker thread does not follow the test clock; events are
    // processed so that finished work can be delivered.
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}
} // namespace

TEST(FileStoreState, aChangeIsWrittenToDiskAndRestoredByTheNextStart) {
    QTemporaryDir dir;
    TestServices s;
    {
        AppState state(onFolder(s, dir.path()));
        run(state.initialize());
        state.markCompleted("l1");
        state.edit(state.scratch(), Pane::Js, QString::fromUtf8("alert('ž')"));
        s.time->advance(700);
        ASSERT_TRUE(pumpUntil([&] { return storedIn(dir.path()).contains("l1"); }));
    }
    AppState next(onFolder(s, dir.path()));
    run(next.initialize());
    EXPECT_TRUE(next.completed().contains("l1"));
    ASSERT_TRUE(next.drafts().contains("scratch"));
    EXPECT_EQ((*next.drafts().find("scratch"))->js, QString::fromUtf8("alert('ž')"));
    EXPECT_TRUE(s.log->lines.isEmpty());
}

TEST(FileStoreState, aSaveWhileTheStoredRecordIsStillBeingReadWritesNothing) {
    QTemporaryDir dir;
    const QString stored = R"({"completed":{"old":1}})";
    run(FilePreferenceStore(dir.path()).write(QString::fromLatin1(AppState::recordKey), stored));
    TestServices s;
    AppState state(onFolder(s, dir.path()));
    auto starting = state.initialize(); // now waiting for the worker's read
    ASSERT_FALSE(state.ready());
    // The read has not been delivered yet, so the state still holds defaults. Writing them now
    // would replace the stored completed entry old, hence the save must do nothing until the
    // record is in.
    run(state.saveNow());
    run(std::move(starting));
    EXPECT_TRUE(state.ready());
    EXPECT_EQ(storedIn(dir.path()), stored);
    EXPECT_TRUE(state.completed().contains("old"));
}

} // namespace zorvi
