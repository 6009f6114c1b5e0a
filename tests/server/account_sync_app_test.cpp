// The application's own AppState on two devices against the real zorvi-server:
// an account made and verified with the code from a real mail, progress and
// drafts that follow the learner, and one project edited offline on both.
#include "app/core/AppState.h"
#include "support/SmtpSink.h"
#include "support/TestClient.h"
#include "tests/support/ScriptedHttpsServer.h"
#include "tests/support/TestServices.h"

#include <gtest/gtest.h>

namespace zorvi {
using namespace zorvi::test;
using server::test::SmtpSink;
using server::test::TestServer;

namespace {

const QString email = QStringLiteral("eva.novakova@skola.cz");
const QString password = QStringLiteral("heslo-na-zkousku");

// A learner's computer: its own stores and clock, the real HTTP client
// trusting the test CA, the service's address in its record.
struct Device {
    Device(const QString& apiBase, qint64 startMs) : s(startMs)
    {
        s.useService(apiBase);
        state = readyState(s);
    }
    const Lesson& lesson(const char* id) const
    {
        for (const Course& course : state->courses()) {
            for (const Lesson& l : course.lessons) {
                if (l.id == QLatin1String(id))
                    return l;
            }
        }
        throw std::runtime_error("no such lesson");
    }
    std::shared_ptr<UserProject> project(const QString& id) const
    {
        for (const auto& p : state->projects()) {
            if (p->id == id)
                return p;
        }
        return nullptr;
    }

    TestServices s;
    std::unique_ptr<AppState> state;
};

TEST(AccountSyncApp, progressDraftsAndProjectsFollowTheLearnerBetweenDevices)
{
    SmtpSink mail;
    TestServer server(mail.serverArgs());
    const QString apiBase = QStringLiteral("https://127.0.0.1:%1").arg(server.process().port());

    // Device A: register, the code from the mail, verify (which syncs once).
    Device a(apiBase, defaultStartMs);
    finish(a.state->registerAccount(QStringLiteral("Eva"), email, password));
    EXPECT_FALSE(a.state->token());
    const std::string code = mail.codeFor(email.toStdString());
    ASSERT_EQ(code.size(), 6u);
    finish(a.state->verify(email, QString::fromStdString(code)));
    ASSERT_TRUE(a.state->token());
    EXPECT_EQ(a.state->user()->value("name", ""), "Eva");

    // A completes a lesson and edits its draft; a project is made.
    a.state->markCompleted(QStringLiteral("l1"));
    CodeFiles& draftA = a.state->draft(a.lesson("l1"));
    a.state->edit(draftA, Pane::Html, QStringLiteral("<h1>Ahoj z A</h1>"));
    const auto projectA = a.state->addProject(QStringLiteral("Můj web"));
    a.state->edit(projectA->files, Pane::Css, QStringLiteral("body { color: red; }"));
    finish(a.state->synchronize());

    // Device B logs in later and finds all of it.
    Device b(apiBase, defaultStartMs + 60'000);
    finish(b.state->login(email, password));
    ASSERT_TRUE(b.state->token());
    ASSERT_TRUE(b.state->completed().contains(QStringLiteral("l1")));
    EXPECT_EQ(*b.state->completed().find(QStringLiteral("l1")), *a.state->completed().find(QStringLiteral("l1")));
    ASSERT_TRUE(b.state->drafts().contains(QStringLiteral("l1")));
    EXPECT_EQ((*b.state->drafts().find(QStringLiteral("l1")))->html, QStringLiteral("<h1>Ahoj z A</h1>"));
    const auto projectB = b.project(projectA->id);
    ASSERT_TRUE(projectB);
    EXPECT_EQ(projectB->name, QStringLiteral("Můj web"));
    EXPECT_EQ(projectB->files.css, QStringLiteral("body { color: red; }"));

    // Both edit the project offline; B's edit is the later one. B also
    // starts the free editor, A completes another lesson.
    a.s.time->setNowMs(defaultStartMs + 120'000);
    a.state->edit(projectA->files, Pane::Html, QStringLiteral("<p>verze A</p>"));
    a.state->markCompleted(QStringLiteral("l2"));
    b.s.time->setNowMs(defaultStartMs + 180'000);
    b.state->edit(projectB->files, Pane::Html, QStringLiteral("<p>verze B</p>"));
    b.state->edit(b.state->scratch(), Pane::Js, QStringLiteral("alert(1)"));

    finish(a.state->synchronize());
    finish(b.state->synchronize());
    finish(a.state->synchronize());

    // The newer copy wins on both, and nothing else is lost.
    for (Device* d : {&a, &b}) {
        const auto project = d->project(projectA->id);
        ASSERT_TRUE(project);
        EXPECT_EQ(project->files.html, QStringLiteral("<p>verze B</p>"));
        EXPECT_EQ(d->state->projects().size(), 1u);
        EXPECT_TRUE(d->state->completed().contains(QStringLiteral("l2")) || d == &b);
        EXPECT_TRUE(d->state->drafts().contains(QStringLiteral("scratch")));
        EXPECT_EQ((*d->state->drafts().find(QStringLiteral("l1")))->html, QStringLiteral("<h1>Ahoj z A</h1>"));
    }
    finish(b.state->synchronize());
    EXPECT_TRUE(b.state->completed().contains(QStringLiteral("l2")));
    EXPECT_EQ((*b.state->drafts().find(QStringLiteral("scratch")))->js, QStringLiteral("alert(1)"));

    // Logging out on A leaves its data.
    finish(a.state->logout());
    EXPECT_FALSE(a.state->token());
    EXPECT_TRUE(a.state->completed().contains(QStringLiteral("l1")));
}

}  // namespace
}  // namespace zorvi
