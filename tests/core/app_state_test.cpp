#include "app/core/AppState.h"
#include "app/platform/ZorviError.h"
#include "tests/support/ScriptedHttpsServer.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

namespace zorvi {
using namespace zorvi::test;

namespace {
const QString recordKey = QString::fromLatin1(AppState::recordKey);

// Puts a token and a user into the secure store, where start-up looks for a session, so it has to
// run before the state is built.
void logIn(TestServices &s) {
    s.secure->values.insert("session_token", "tok-1");
    s.secure->values.insert("session_user", R"({"name":"Eva","email":"eva@example.cz"})");
}
} // namespace

TEST(AppState, twoChangesHalfASecondApartGiveOneSaveSevenHundredMillisecondsAfterTheSecond) {
    TestServices s;
    auto state = readyState(s);
    state->setDarkMode(false);
    // The change at 500 ms restarts the 700 ms delay, so the save is due at 1200: 500 + 699 = 1199
    // still shows no write, and one more millisecond brings it.
    s.time->advance(500);
    state->markCompleted("l1");
    s.time->advance(699);
    EXPECT_EQ(s.preferences->writeCount, 0);
    s.time->advance(1);
    EXPECT_EQ(s.preferences->writeCount, 1);
    EXPECT_TRUE(s.storedRecord().contains(R"("darkMode":false)"));
    EXPECT_TRUE(s.storedRecord().contains(R"("l1":)"));
    s.time->advance(10'000);
    EXPECT_EQ(s.preferences->writeCount, 1);
}

TEST(AppState, synchronisationIsScheduledOnlyWhileLoggedInFourSecondsAfterTheLastChange) {
    for (const bool loggedIn : {false, true}) {
        TestServices s;
        ScriptedHttpsServer server;
        server.setFallback([](const RecordedRequest &) { return ScriptedReply::json(200, R"({"data":{}})"); });
        if (loggedIn)
            logIn(s);
        auto state = connectedState(s, server);
        QList<qint64> runs;
        bool wasSyncing = false;
        // Listeners are called for changes as well as for synchronisation, so a run is counted
        // only where syncing turns from false to true, and its start time is taken then.
        state->addListener([&] {
            if (state->syncing() && !wasSyncing)
                runs.append(s.time->nowMs());
            wasSyncing = state->syncing();
        });
        const qint64 start = s.time->nowMs();
        // Changes fall at 0, 1000, 2000, 3000 and 4000 ms after start. Each one pushes the
        // synchronisation back to four seconds after itself, so the loop ends at 5000 with nothing
        // run; 3000 more reaches 8000, which is 4000 + 4000.
        for (int i = 0; i < 5; ++i) {
            state->markCompleted(QStringLiteral("k%1").arg(i));
            s.time->advance(1000);
        }
        // The run's request gets its answer before time moves on (a pending
        // exchange would meet its own time limit).
        s.time->advance(3000);
        ASSERT_TRUE(spinUntil([&] { return !state->syncing(); }));
        // A further minute must bring no second run: the save of merged data does not count as a
        // change that schedules another synchronisation.
        s.time->advance(60'000);
        if (loggedIn) {
            EXPECT_EQ(runs, QList<qint64>{start + 4000 + 4000});
            EXPECT_EQ(server.requests().size(), 1);
        } else {
            EXPECT_TRUE(runs.isEmpty());
            EXPECT_TRUE(server.requests().isEmpty());
        }
        // A change a second outlasts the 700 ms delay each time; the run saves what it merged.
        EXPECT_EQ(s.preferences->writeCount, loggedIn ? 6 : 5);
    }
}

TEST(AppState, aFailedScheduledSynchronisationOnlyGoesToTheLog) {
    TestServices s;
    ScriptedHttpsServer server;
    server.script(ScriptedReply::json(503, R"({"error":"Server neodpovídá."})"));
    logIn(s);
    auto state = connectedState(s, server);
    state->markCompleted("l1");
    s.time->advance(4000);
    ASSERT_TRUE(spinUntil([&] { return !s.log->lines.isEmpty(); }));
    EXPECT_EQ(s.log->lines, QStringList{"Offline změny čekají na synchronizaci: Server neodpovídá."});
    EXPECT_TRUE(state->completed().contains("l1"));
    EXPECT_FALSE(state->syncing());
}

TEST(AppState, disposingWithASavePendingDropsTheSave) {
    TestServices s;
    auto state = readyState(s);
    int notified = 0;
    state->addListener([&] { ++notified; });
    state->markCompleted("l1");
    state->dispose();
    s.time->advance(10'000);
    EXPECT_EQ(s.preferences->writeCount, 0);
    EXPECT_EQ(s.time->pendingTimers(), 0);
    // A change after disposal is still accepted, but it reaches no listener and starts no save;
    // the count stays at the one call made for l1.
    state->markCompleted("l2");
    EXPECT_EQ(notified, 1) << "listeners are released";
    s.time->advance(10'000);
    EXPECT_EQ(s.preferences->writeCount, 0);
}

TEST(AppState, finishingSavesWritesAPendingSaveAtOnceAndOnlyThen) {
    TestServices s;
    auto state = readyState(s);
    state->finishSaving();
    EXPECT_EQ(s.preferences->writeCount, 0) << "nothing was pending";
    state->markCompleted("l1");
    // The clock has not moved, so this write comes from the call and not from the timer. The call
    // also has to cancel the timer, or the later advance would write a second time.
    state->finishSaving();
    EXPECT_EQ(s.preferences->writeCount, 1);
    EXPECT_TRUE(s.storedRecord().contains(R"("l1":)"));
    s.time->advance(10'000);
    EXPECT_EQ(s.preferences->writeCount, 1) << "the timer's save is not run again";
}

TEST(AppState, aFailedTimedSaveIsReportedOnceUntilASaveSucceeds) {
    TestServices s;
    auto state = readyState(s);
    QList<std::optional<QString>> seen;
    // Each call records the error as it stood: none for a, the failure 700 ms later, the same
    // failure during the change of b, and nothing for the second failed save, which makes three.
    // The change of c adds a fourth and the successful save, which clears the error, a fifth.
    state->addListener([&] { seen.append(state->saveError()); });
    s.preferences->failWrites = "Disk je plný.";
    state->markCompleted("a");
    s.time->advance(700);
    ASSERT_EQ(state->saveError(), std::optional<QString>("Disk je plný."));
    state->markCompleted("b");
    s.time->advance(700);
    EXPECT_EQ(seen.size(), 3) << "the change, the failure, the change; a failure again says nothing new";
    s.preferences->failWrites.reset();
    state->markCompleted("c");
    s.time->advance(700);
    EXPECT_EQ(state->saveError(), std::nullopt);
    EXPECT_EQ(seen.size(), 5);
    EXPECT_TRUE(s.storedRecord().contains(R"("a":)") && s.storedRecord().contains(R"("b":)"))
        << "everything stayed in memory";
}

TEST(AppState, initializeLoadsTheCatalogueRestoresAndBecomesReadyWithOneNotification) {
    TestServices s;
    logIn(s);
    s.preferences->values.insert(recordKey, R"({"darkMode":false,"completed":{"l1":5}})");
    AppState state(s.services());
    int notified = 0;
    state.addListener([&] {
        ++notified;
        EXPECT_TRUE(state.ready());
    });
    EXPECT_FALSE(state.ready());
    run(state.initialize());
    EXPECT_TRUE(state.ready());
    EXPECT_EQ(notified, 1);
    ASSERT_EQ(state.courses().size(), 2u);
    EXPECT_EQ(state.courses()[0].lessons.size(), 2u);
    EXPECT_FALSE(state.darkMode());
    EXPECT_EQ(*state.completed().find("l1"), 5);
    EXPECT_EQ(state.token(), QString("tok-1"));
    ASSERT_TRUE(state.user());
    EXPECT_EQ((*state.user())["name"], "Eva");
    EXPECT_TRUE(s.log->lines.isEmpty());
    // No save; the restored session's synchronisation, as a change would schedule it.
    EXPECT_EQ(s.time->pendingTimers(), 1) << "start-up schedules no save";
    // The clock has stood still since the start, so the one pending timer is due exactly
    // syncDelayMs after it; a scheduled save would have made two timers.
    EXPECT_EQ(s.time->nextDueMs(), defaultStartMs + AppState::syncDelayMs);
}

TEST(AppState, aBrokenCatalogueOrPreferenceStoreKeepsTheStartPage) {
    struct Case { const char *name; bool brokenCatalogue; bool missingCatalogue; bool brokenStore; };
    const Case cases[] = {
        {"catalogue not JSON", true, false, false},
        {"catalogue missing", false, true, false},
        {"store cannot be opened", false, false, true},
    };
    for (const auto &c : cases) {
        TestServices s;
        s.preferences->values.insert(recordKey, R"({"darkMode":false})");
        if (c.brokenCatalogue)
            s.assets->files.insert("assets/lessons.json", "[{");
        if (c.missingCatalogue)
            s.assets->files.clear();
        if (c.brokenStore)
            s.failOpenPreferences = "Úložiště je zamčené.";
        AppState state(s.services());
        EXPECT_THROW(run(state.initialize()), ZorviError) << c.name;
        EXPECT_FALSE(state.ready()) << c.name;
        // The stored record says false and the default is true, so true shows that nothing was
        // taken from the record.
        EXPECT_TRUE(state.darkMode()) << c.name << ": the record is not restored";
        EXPECT_TRUE(s.log->lines.isEmpty()) << c.name;
        run(state.saveNow());
        if (c.brokenStore)
            EXPECT_EQ(s.storedRecord(), R"({"darkMode":false})") << "without a store nothing is written";
    }
}

TEST(AppState, aCorruptStoredRecordStillBecomesReadyWithDefaultsAndTheCatalogue) {
    // The second record is well-formed JSON but nests 100000 arrays, and it is refused for its
    // depth just as the first is for being cut short. Both hold false, or a part of it, for
    // darkMode, so the default true below proves that no value was taken over.
    const QString deep = "{\"future\":" + QString(100000, '[') + QString(100000, ']') + ",\"darkMode\":false}";
    for (const QString &record : {QString("{\"darkMode\": fals"), deep}) {
        SCOPED_TRACE(record.left(40).toStdString());
        TestServices s;
        logIn(s);
        s.preferences->values.insert(recordKey, record);
        auto state = readyState(s);
        EXPECT_TRUE(state->ready());
        EXPECT_EQ(state->courses().size(), 2u);
        EXPECT_TRUE(state->darkMode());
        EXPECT_EQ(state->difficulty(), "Vše");
        EXPECT_TRUE(state->completed().empty());
        EXPECT_FALSE(state->token()) << "the session is restored only after the whole record";
        ASSERT_EQ(s.log->lines.size(), 1);
        EXPECT_TRUE(s.log->lines[0].startsWith("Nepodařilo se obnovit část lokálních dat: Lokální záznam není platný JSON"))
            << s.log->lines[0].toStdString();
        // The unreadable text is kept aside by the first save.
        state->markCompleted("h1");
        s.time->advance(700);
        // The key carries the time before the advance, when the clock still stood at the load and
        // the change; hence the 700 subtracted from the time of the write.
        EXPECT_EQ(s.preferences->values.value(AppState::unreadableKey(s.time->nowMs() - 700)), record);
    }
}

TEST(AppState, theSessionIsRestoredAsStored) {
    // A user counts only along with a token: alone it is dropped without a log line. A token
    // stands by itself, and a user text that is present but not a JSON object costs one log line
    // while the token is kept.
    struct Case { const char *name; std::optional<QString> token, user; bool hasToken, hasUser; bool logged; };
    const Case cases[] = {
        {"both", "t", R"({"name":"A"})", true, true, false},
        {"token without user", "t", std::nullopt, true, false, false},
        {"user without token", std::nullopt, R"({"name":"A"})", false, false, false},
        {"user not an object", "t", "[1]", true, false, true},
        {"user not JSON", "t", "{", true, false, true},
    };
    for (const auto &c : cases) {
        TestServices s;
        if (c.token)
            s.secure->values.insert("session_token", *c.token);
        if (c.user)
            s.secure->values.insert("session_user", *c.user);
        auto state = readyState(s);
        EXPECT_EQ(bool(state->token()), c.hasToken) << c.name;
        EXPECT_EQ(bool(state->user()), c.hasUser) << c.name;
        EXPECT_EQ(s.log->lines.size(), c.logged ? 1 : 0) << c.name;
    }
}

TEST(AppState, anUnreadableSecureStoreKeepsTheRecordAndLogsOnce) {
    TestServices s;
    s.preferences->values.insert(recordKey, R"({"darkMode":false})");
    s.secure->failReads = "Klíčenka je zamčená.";
    auto state = readyState(s);
    EXPECT_TRUE(state->ready());
    EXPECT_FALSE(state->darkMode());
    EXPECT_EQ(s.log->lines, QStringList{"Nepodařilo se obnovit část lokálních dat: Klíčenka je zamčená."});
    EXPECT_EQ(s.preferences->values.size(), 1) << "a readable record needs no copy";
}

TEST(AppState, listenersMayAddAndRemoveListenersWhileBeingNotified) {
    TestServices s;
    auto state = readyState(s);
    QStringList calls;
    AppState::ListenerId second = 0, third = 0;
    state->addListener([&] {
        calls << "first";
        state->removeListener(second);
        state->addListener([&] { calls << "added"; });
    });
    second = state->addListener([&] { calls << "second"; });
    third = state->addListener([&] {
        calls << "third";
        state->removeListener(third); // itself, while it runs
    });
    // In this round the first listener removes the second before its turn, the one it adds waits
    // for the next round, and the third finishes although it removes itself.
    state->markCompleted("a");
    EXPECT_EQ(calls, (QStringList{"first", "third"}));
    calls.clear();
    state->markCompleted("b");
    EXPECT_EQ(calls, (QStringList{"first", "added"}));
}

TEST(AppState, aListenerThatEndsTheStateStopsTheNotificationSafely) {
    TestServices s;
    auto state = readyState(s);
    int after = 0;
    // Destroys the state in the middle of its own notification. Neither the loop over the
    // listeners nor markCompleted may touch a member afterwards, and the save due for the change
    // goes away with the object.
    state->addListener([&] { state.reset(); });
    state->addListener([&] { ++after; });
    state->markCompleted("a");
    EXPECT_FALSE(state);
    EXPECT_EQ(after, 0);
    s.time->advance(10'000);
    EXPECT_EQ(s.preferences->writeCount, 0);
}

TEST(AppState, darkModeTogglesRedrawAndIsSavedWithinSevenHundredMilliseconds) {
    TestServices s;
    auto state = readyState(s);
    QList<bool> seen;
    state->addListener([&] { seen << state->darkMode(); });
    state->setDarkMode(false);
    s.time->advance(700);
    EXPECT_EQ(seen, QList<bool>{false});
    EXPECT_TRUE(s.storedRecord().contains(R"("darkMode":false)"));
    auto reopened = readyState(s);
    EXPECT_FALSE(reopened->darkMode());
}

TEST(AppState, aFailedScheduledSaveIsRetriedByTheNextChange) {
    TestServices s;
    auto state = readyState(s);
    s.preferences->failWrites = "Disk je plný.";
    state->markCompleted("a");
    s.time->advance(700);
    EXPECT_TRUE(s.storedRecord().isEmpty());
    // A failure of the timed save is kept in the state and not logged, while a direct save throws
    // it to the caller.
    EXPECT_TRUE(s.log->lines.isEmpty());
    EXPECT_THROW(run(state->saveNow()), ZorviError) << "a direct save reports the failure";
    s.preferences->failWrites.reset();
    state->markCompleted("b");
    s.time->advance(700);
    // The entry a arrives late because a save writes the whole state and not just the latest
    // change.
    EXPECT_TRUE(s.storedRecord().contains(R"("a":)"));
}

} // namespace zorvi
