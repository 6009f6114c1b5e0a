#include "tests/learn/views/EditorWorld.h"

#include <gtest/gtest.h>

namespace zorvi {
using namespace zorvi::test;

namespace {

// A service that keeps the newest copy of every draft it is sent and answers
// every synchronisation with all it keeps.
struct MirrorService {
    Json drafts = Json::object();

    ScriptedReply answer(const RecordedRequest &request) {
        const Json sent = request.json()["data"]["drafts"];
        for (auto it = sent.begin(); it != sent.end(); ++it)
            if (!drafts.contains(it.key()) || drafts[it.key()]["updatedAt"] < (*it)["updatedAt"])
                drafts[it.key()] = *it;
        Json answer = {{"data", {{"drafts", drafts}}}};
        return ScriptedReply::json(200, QByteArray::fromStdString(answer.dump()));
    }
};

// Runs the synchronisation of the start (4 s after it) to its end.
void settleStartSync(EditorWorld &world) {
    world.services.time->advance(AppState::syncDelayMs);
    ASSERT_TRUE(spinUntil([&] { return !world.state->syncing(); }));
}

} // namespace

TEST(EditorSync, movingTheCursorInAStaleCopyDoesNotOverwriteAnotherDevicesEdits) {
    ScriptedHttpsServer server;
    MirrorService mirror;
    server.setFallback([&](const RecordedRequest &request) { return mirror.answer(request); });

    // Device A opens the lesson and sends its draft.
    EditorWorld a(server, QStringLiteral("tok-a"));
    EditorScreen *editor = a.open(a.lesson("h1"));
    settleStartSync(a);
    ASSERT_EQ(mirror.drafts["h1"]["html"], "<h1>Ahoj</h1>");

    // Device B, later, gets it, edits it and sends the edit.
    TestServices b(defaultStartMs + 10'000);
    b.secure->values.insert("session_token", "tok-b");
    b.secure->values.insert("session_user", R"({"name":"Eva"})");
    auto other = connectedState(b, server);
    finish(other->synchronize());
    other->edit(**other->drafts().find("h1"), Pane::Html, "<h1>Od B</h1>");
    finish(other->synchronize());
    ASSERT_EQ(mirror.drafts["h1"]["html"], "<h1>Od B</h1>");

    // Back on A, still showing the old copy, the learner only moves around in it.
    a.services.time->advance(10'000);
    CodeEditor *html = editor->editor(Pane::Html);
    html->setFocus();
    QTest::keyClick(html, Qt::Key_End);
    QTest::keyClick(html, Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClick(html, Qt::Key_Right);
    a.settle();
    finish(a.state->synchronize());
    a.settle();

    EXPECT_EQ(mirror.drafts["h1"]["html"], "<h1>Od B</h1>");
    EXPECT_EQ(editor->files().html, "<h1>Od B</h1>");
    EXPECT_EQ(html->text(), "<h1>Od B</h1>") << "the editor shows the newer copy";
}

TEST(EditorSync, typingGoesOnInTheCopyThatReplacedTheOpenDraftAndNothingTypedAfterwardsIsLost) {
    ScriptedHttpsServer server;
    EditorWorld world(server, QStringLiteral("tok-a"));
    server.setFallback([](const RecordedRequest &) { return ScriptedReply::json(200, R"({"data":{}})"); });
    EditorScreen *editor = world.open(world.lesson("h1"));
    settleStartSync(world);
    CodeFiles *shown = &editor->files();
    CodeEditor *html = editor->editor(Pane::Html);
    html->setCursorPosition(0, 0);

    // A run whose answer carries a newer copy of the open draft.
    server.script(ScriptedReply::held(200, QByteArray(R"({"data":{"drafts":{"h1":{"html":"<p>Ze serveru</p>","updatedAt":)") +
                                               QByteArray::number(defaultStartMs + 3'600'000) + "}}}}"));
    Started run(world.state->synchronize());
    ASSERT_TRUE(server.waitForRequests(2));
    type(world, html, "a"); // while the answer is awaited
    EXPECT_EQ(shown->html, "a<h1>Ahoj</h1>");
    server.release();
    ASSERT_TRUE(run.wait());
    ASSERT_FALSE(run.failed()) << run.errorText().toStdString();
    world.settle();

    // The editor works on the object AppState holds, now with the newer copy.
    EXPECT_EQ((*world.state->drafts().find("h1")).get(), shown);
    EXPECT_EQ(html->text(), "<p>Ze serveru</p>");
    html->setCursorPosition(0, 0);
    type(world, html, "bc");
    EXPECT_EQ(shown->html, "bc<p>Ze serveru</p>");
    EXPECT_EQ(html->text(), "bc<p>Ze serveru</p>");

    // The change made during the run, and the typing after it, go out 4 s later.
    server.setFallback([](const RecordedRequest &) { return ScriptedReply::json(200, R"({"data":{}})"); });
    world.services.time->advance(AppState::syncDelayMs);
    ASSERT_TRUE(server.waitForRequests(3));
    EXPECT_EQ(server.requests()[2].json()["data"]["drafts"]["h1"]["html"], "bc<p>Ze serveru</p>");
}

} // namespace zorvi
