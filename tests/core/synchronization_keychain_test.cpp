/*
 * Tests AppState::synchronize() against a scripted HTTPS server. A run sends the local
 * completions, drafts and projects, merges the answer into the state in memory and then saves the
 * record. The tests follow the merge rules, what remains after a bad answer or a failed save, and
 * the timing of runs. Device brings together the server, the fake services and the state; the
 * server's replies come from a script or a fallback, and scheduled runs start only when the fake
 * clock is advanced.
 */
#include "app/core/AppState.h"
#include "tests/support/ScriptedHttpsServer.h"
#include "tests/support/TestKeychain.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

namespace zorvi {
using namespace zorvi::test;

namespace {

const QString invalidData = QStringLiteral("Server vrátil neplatná data synchronizace.");

QString recordOf(const AppState &state) { return state.recordText(); }

// The part of the record the synchronisation touches.
QString progressOf(const AppState &state) {
    const QString record = recordOf(state);
    // Cuts off the settings in front, above all apiBase, which holds the address of that device's
    // server and so cannot be part of a fixed expected text. It relies on "completed" coming after
    // them.
    return record.mid(record.indexOf(QLatin1String("\"completed\"")));
}

// Local progress: completions A (1) and B (2), drafts l1 (time 100) and
// scratch (time 100), projects p-2 (time 100) and p-1 (time 100), restored
// from the record.
const char *const localRecord = R"({"apiBase":"%1","completed":{"A":1,"B":2},)"
                                R"("drafts":{"l1":{"html":"mine","css":"","js":"","updatedAt":100},)"
                                R"("scratch":{"html":"s","css":"","js":"","updatedAt":100}},)"
                                R"("projects":[{"id":"p-2","name":"Dva","updatedAt":100,"files":{"html":"two","css":"","js":""}},)"
                                R"({"id":"p-1","name":"Jedna","updatedAt":100,"files":{"html":"one","css":"","js":""}}]})";

AppState &withLocalProgress(Device &d) {
    // Has to happen before ready(), which restores the state from this record and takes the server
    // address from it.
    d.s.preferences->values.insert(QString::fromLatin1(AppState::recordKey), QString::fromLatin1(localRecord).arg(d.server.baseText()));
    return d.ready();
}

} // namespace

TEST(Synchronization, loggedOutItDoesNothingAndSucceeds) {
    Device d;
    AppState &state = d.ready();
    int notified = 0;
    state.addListener([&] { ++notified; });
    // An empty text means that the run ended without an error.
    EXPECT_EQ(d.failureOf(state.synchronize()), QString());
    EXPECT_TRUE(d.server.requests().isEmpty());
    EXPECT_EQ(notified, 0);
}

TEST(Synchronization, sendsEverythingLocalInMemberOrderWithTheSession) {
    Device d(true);
    AppState &state = withLocalProgress(d);
    d.server.script(ScriptedReply::json(200, R"({"data":null,"extra":1})"));
    // The result is ignored on purpose: only the request matters here, and it has been sent before
    // the answer is looked at.
    d.failureOf(state.synchronize());
    ASSERT_EQ(d.paths(), QStringList{"PUT /api/sync"});
    const RecordedRequest &sent = d.server.requests()[0];
    EXPECT_EQ(sent.header("authorization"), "Bearer tok-1");
    EXPECT_EQ(sent.header("content-type"), "application/json");
    // Settings such as apiBase stay out of the request. The order is that of the local record,
    // with p-2 before p-1.
    EXPECT_EQ(sent.body, R"({"data":{"completed":{"A":1,"B":2},)"
                         R"("drafts":{"l1":{"html":"mine","css":"","js":"","updatedAt":100},)"
                         R"("scratch":{"html":"s","css":"","js":"","updatedAt":100}},)"
                         R"("projects":[{"id":"p-2","name":"Dva","updatedAt":100,"files":{"html":"two","css":"","js":""}},)"
                         R"({"id":"p-1","name":"Jedna","updatedAt":100,"files":{"html":"one","css":"","js":""}}]}})");
}

TEST(Synchronization, mergesCompletionsDraftsAndProjectsWithoutDeletingAnything) {
    struct Case {
        const char *name;
        const char *data;
        const char *progress; // the record from "completed" on
    };
    // A completion from the server always wins: B goes from 2 to 5, and 7.9 is stored as 7. Drafts
    // and projects are replaced only by a strictly later time: against a local 100, 99 and 100 are
    // ignored, while 101 is taken. An unknown one is added at the end whatever its time, as l2
    // with 5. A replacement is complete, so a text the server leaves out becomes empty. The
    // project p-1 stays at its place in the list, although it comes after p-9 in the answer.
    const Case cases[] = {
        {"completions: B replaced, C appended", R"({"completed":{"B":5,"C":7.9}})",
         R"("completed":{"A":1,"B":5,"C":7},"drafts":{"l1":{"html":"mine","css":"","js":"","updatedAt":100},"scratch":{"html":"s","css":"","js":"","updatedAt":100}},"projects":[{"id":"p-2","name":"Dva","updatedAt":100,"files":{"html":"two","css":"","js":""}},{"id":"p-1","name":"Jedna","updatedAt":100,"files":{"html":"one","css":"","js":""}}]})"},
        {"drafts: older and equal kept, newer taken, new appended",
         R"({"drafts":{"l1":{"html":"old","updatedAt":99},"scratch":{"html":"same","updatedAt":100},"l2":{"html":"new","updatedAt":5}}})",
         R"("completed":{"A":1,"B":2},"drafts":{"l1":{"html":"mine","css":"","js":"","updatedAt":100},"scratch":{"html":"s","css":"","js":"","updatedAt":100},"l2":{"html":"new","css":"","js":"","updatedAt":5}},"projects":[{"id":"p-2","name":"Dva","updatedAt":100,"files":{"html":"two","css":"","js":""}},{"id":"p-1","name":"Jedna","updatedAt":100,"files":{"html":"one","css":"","js":""}}]})"},
        {"a newer draft replaces the local one",
         R"({"drafts":{"l1":{"html":"theirs","css":"c","updatedAt":101}}})",
         R"("completed":{"A":1,"B":2},"drafts":{"l1":{"html":"theirs","css":"c","js":"","updatedAt":101},"scratch":{"html":"s","css":"","js":"","updatedAt":100}},"projects":[{"id":"p-2","name":"Dva","updatedAt":100,"files":{"html":"two","css":"","js":""}},{"id":"p-1","name":"Jedna","updatedAt":100,"files":{"html":"one","css":"","js":""}}]})"},
        {"projects: unknown appended, newer replaced in place, older and equal ignored",
         R"({"projects":[{"id":"p-9","name":"Nový","updatedAt":1,"files":{"html":"nine"}},{"id":"p-1","name":"Jedna 2","updatedAt":200,"files":{"html":"one v2"}},{"id":"p-2","name":"Starý","updatedAt":100,"files":{"html":"x"}}]})",
         R"("completed":{"A":1,"B":2},"drafts":{"l1":{"html":"mine","css":"","js":"","updatedAt":100},"scratch":{"html":"s","css":"","js":"","updatedAt":100}},"projects":[{"id":"p-2","name":"Dva","updatedAt":100,"files":{"html":"two","css":"","js":""}},{"id":"p-1","name":"Jedna 2","updatedAt":200,"files":{"html":"one v2","css":"","js":""}},{"id":"p-9","name":"Nový","updatedAt":1,"files":{"html":"nine","css":"","js":""}}]})"},
        {"null members merge nothing", R"({"completed":null,"drafts":null,"projects":null})",
         R"("completed":{"A":1,"B":2},"drafts":{"l1":{"html":"mine","css":"","js":"","updatedAt":100},"scratch":{"html":"s","css":"","js":"","updatedAt":100}},"projects":[{"id":"p-2","name":"Dva","updatedAt":100,"files":{"html":"two","css":"","js":""}},{"id":"p-1","name":"Jedna","updatedAt":100,"files":{"html":"one","css":"","js":""}}]})"},
    };
    for (const Case &c : cases) {
        Device d(true);
        AppState &state = withLocalProgress(d);
        // The addresses are taken before the merge and compared afterwards. An editor may hold
        // such an object, so the merge has to change its content and not exchange the object.
        const CodeFiles *l1 = d.state->drafts().find("l1")->get();
        const UserProject *p1 = state.projects()[1].get();
        d.server.script(ScriptedReply::json(200, QByteArray(R"({"data":)") + c.data + "}"));
        EXPECT_EQ(d.failureOf(state.synchronize()), QString()) << c.name;
        EXPECT_EQ(progressOf(state), QString::fromUtf8(c.progress)) << c.name;
        // Replaced in place: whoever holds the draft or project sees the new content.
        EXPECT_EQ(state.drafts().find("l1")->get(), l1) << c.name;
        EXPECT_EQ(state.projects()[1].get(), p1) << c.name;
        // Saved at the end of the run.
        EXPECT_EQ(d.s.storedRecord(), recordOf(state)) << c.name;
    }
}

TEST(Synchronization, anAnswerWithBadDataFailsKeepsWhatWasMergedAndEndsTheRun) {
    struct Case {
        const char *answer;
        bool completionsMerged;
    };
    // The answer is merged in the order completions, drafts, projects. An error in the completions
    // leaves C out, and an error further on leaves C merged. An entry is read completely before it
    // replaces anything: the draft with time 900 would be newer than the local 100, but its html
    // is a number, so "mine" stays.
    const Case cases[] = {
        {R"({})", false},
        {R"({"data":[]})", false},
        {R"({"data":"x"})", false},
        {R"({"data":{"completed":[]}})", false},
        {R"({"data":{"completed":{"C":"7"}}})", false},
        {R"({"data":{"completed":{"C":7},"drafts":[]}})", true},
        {R"({"data":{"completed":{"C":7},"drafts":{"l1":5}}})", true},
        {R"({"data":{"completed":{"C":7},"drafts":{"l1":{"html":5,"updatedAt":900}}}})", true},
        {R"({"data":{"completed":{"C":7},"drafts":{"l1":{"updatedAt":"900"}}}})", true},
        {R"({"data":{"completed":{"C":7},"projects":{}}})", true},
        {R"({"data":{"completed":{"C":7},"projects":["p"]}})", true},
        {R"({"data":{"completed":{"C":7},"projects":[{"name":"bez id"}]}})", true},
        {R"({"data":{"completed":{"C":7},"projects":[{"id":"p-1","files":[]}]}})", true},
    };
    for (const Case &c : cases) {
        Device d(true);
        AppState &state = withLocalProgress(d);
        // The start may have written already, so the count is compared with this value and not
        // with zero.
        const int writes = d.s.preferences->writeCount;
        d.server.script(ScriptedReply::json(200, c.answer));
        EXPECT_EQ(d.failureOf(state.synchronize()), invalidData) << c.answer;
        // The flag has to be cleared on failure too, or no later run could begin.
        EXPECT_FALSE(state.syncing()) << c.answer;
        EXPECT_EQ(state.completed().contains("C"), c.completionsMerged) << c.answer;
        EXPECT_EQ((*state.drafts().find("l1"))->html, "mine") << c.answer;
        EXPECT_EQ(d.s.preferences->writeCount, writes) << "a failed run saves nothing";
    }
}

TEST(Synchronization, aFailedSaveFailsTheRunWithTheStoresText) {
    Device d(true);
    AppState &state = withLocalProgress(d);
    // The answer itself is good, so the error has to be the store's own text and not the one for
    // invalid data.
    d.s.preferences->failWrites = QStringLiteral("Disk je plný.");
    d.server.script(ScriptedReply::json(200, R"({"data":{"completed":{"C":7}}})"));
    EXPECT_EQ(d.failureOf(state.synchronize()), "Disk je plný.");
    EXPECT_FALSE(state.syncing());
    EXPECT_TRUE(state.completed().contains("C")) << "the merge stays in memory for the next save";
}

TEST(Synchronization, oneRunAtATimeWithTheSyncingFlagNotified) {
    Device d(true);
    AppState &state = withLocalProgress(d);
    // Records the flag at each notification, which shows both how many there were and what a
    // listener saw at that moment. The empty answer merges nothing and so adds none.
    QList<bool> seen;
    state.addListener([&] { seen.append(state.syncing()); });
    // A held reply keeps the first run waiting until release(), so the second call is certain to
    // meet a run in progress.
    d.server.script(ScriptedReply::held(200, R"({"data":{}})"));
    Started first(state.synchronize());
    ASSERT_TRUE(d.server.waitForRequests(1));
    EXPECT_TRUE(state.syncing());
    // A second press while the first waits returns at once and sends nothing.
    EXPECT_EQ(d.failureOf(state.synchronize()), QString());
    d.server.release();
    ASSERT_TRUE(first.wait());
    EXPECT_FALSE(first.failed()) << first.errorText().toStdString();
    EXPECT_EQ(seen, (QList<bool>{true, false}));
    // Still one request after both calls have ended: the second was dropped and not put off.
    EXPECT_EQ(d.server.requests().size(), 1);
    EXPECT_EQ(d.s.time->pendingTimers(), 1) << "only the start's own schedule; the run schedules nothing";
}

TEST(Synchronization, aChangeWhileTheAnswerIsAwaitedGoesOutFourSecondsAfterTheRun) {
    // The first pass makes no change and shows that a run does not cause another one. The second
    // makes a change during the run and expects exactly one more request.
    for (const bool change : {false, true}) {
        Device d(true);
        AppState &state = d.ready();
        d.s.time->advance(AppState::syncDelayMs); // the start's run
        d.server.script(ScriptedReply::held(200, R"({"data":{"completed":{"X":1}}})"));
        ASSERT_TRUE(d.server.waitForRequests(1));
        if (change) {
            // The request has already gone out without l1, so only another run can bring it to the
            // server.
            state.markCompleted("l1"); // during the run
            // Its own timer fires while the run still waits, and so does nothing.
            d.s.time->advance(AppState::syncDelayMs);
            EXPECT_EQ(d.server.requests().size(), 1);
        }
        d.server.release();
        ASSERT_TRUE(spinUntil([&] { return !state.syncing(); }));
        // The fake clock stands still while the event loop spins, so this is the moment from which
        // the delay counts.
        const qint64 ended = d.s.time->nowMs();
        // The scripted reply is used up, so the follow-up run needs an answer of its own.
        d.server.setFallback([](const RecordedRequest &) { return ScriptedReply::json(200, R"({"data":{}})"); });
        // One millisecond short of the delay nothing may be sent yet; the next millisecond starts
        // the run.
        d.s.time->advance(AppState::syncDelayMs - 1);
        EXPECT_EQ(d.server.requests().size(), 1);
        d.s.time->advance(1);
        if (change) {
            ASSERT_TRUE(d.server.waitForRequests(2));
            // The follow-up sends the change that the first request could not contain.
            EXPECT_TRUE(d.server.requests()[1].json()["data"]["completed"].contains("l1"));
            EXPECT_EQ(d.s.time->nowMs(), ended + AppState::syncDelayMs);
        } else {
            // The condition never holds, so this spins the event loop for the full timeout and
            // gives an unwanted request the chance to arrive before the count is checked.
            spinUntil([] { return false; }, 100);
            EXPECT_EQ(d.server.requests().size(), 1) << "the run's own merge and save start nothing";
        }
    }
}

TEST(Synchronization, aStartWithAStoredSessionSynchronisesOnceFourSecondsLater) {
    Device d(true);
    // The fallback answers any number of requests, so an extra run would show up in the final
    // count and not as an error.
    d.server.setFallback([](const RecordedRequest &) { return ScriptedReply::json(200, R"({"data":{"completed":{"z":3}}})"); });
    AppState &state = d.ready();
    // Checks both sides of the limit: idle one millisecond before the delay has passed, and
    // running as soon as it has.
    d.s.time->advance(AppState::syncDelayMs - 1);
    EXPECT_FALSE(state.syncing());
    d.s.time->advance(1);
    EXPECT_TRUE(state.syncing());
    ASSERT_TRUE(spinUntil([&] { return !state.syncing(); }));
    EXPECT_TRUE(state.completed().contains("z"));
    // A long jump of the clock would set off a repeating timer or one started by the merge;
    // neither may exist.
    d.s.time->advance(60'000);
    spinUntil([] { return false; }, 100);
    EXPECT_EQ(d.server.requests().size(), 1);
}

} // namespace zorvi
