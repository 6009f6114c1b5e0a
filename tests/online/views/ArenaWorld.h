#pragma once

// The real shell on the "Arena" tab, over in-memory stores and virtual time,
// with the scripted HTTPS server as the service. The server answers each
// arena path with the document the test set for it (by default an empty
// object), held back until release() while `hold` is set.

#include "app/online/views/ArenaScreen.h"
#include "app/online/views/ArenaSections.h"
#include "app/online/views/ArenaWidgets.h"
#include "tests/shell/views/ShellWorld.h"
#include "tests/support/ScriptedHttpsServer.h"

#include <QMap>
#include <QScrollArea>
#include <QWheelEvent>
#include <gtest/gtest.h>

namespace zorvi::test {

struct ArenaWorld {
    explicit ArenaWorld(bool loggedIn = true, QSize size = {1280, 900}) {
        server.setFallback([this](const RecordedRequest &r) {
            const QByteArray path = r.path.mid(int(qstrlen("/api/arena")));
            const ScriptedReply reply = answers.value(path, ScriptedReply::json(200, "{}"));
            if (!hold)
                return reply;
            ScriptedReply held = reply;
            held.mode = ScriptedReply::Mode::Hold;
            return held;
        });
        world = std::make_unique<ShellWorld>(shellScreens(), size, [&](TestServices &s) {
            if (loggedIn) {
                s.secure->values.insert(QString::fromLatin1(AppState::tokenKey), QStringLiteral("tok-1"));
                s.secure->values.insert(QString::fromLatin1(AppState::userKey), QStringLiteral(R"({"name":"Eva"})"));
            }
            s.useService(server.baseText());
        });
    }

    // Sets the answer of an arena path ("/me").
    void answer(const QByteArray &path, int status, const QByteArray &body) { answers[path] = ScriptedReply::json(status, body); }
    // A member of the league with a group of `players` and empty lists.
    void member(int players = 3) {
        answer("/me", 200, R"({"optedIn":true,"league":{"name":"Plamen","symbol":"🔥"},"weeklyXp":60,"prestige":1,"friendCode":"K7M2Q9XR"})");
        QByteArray list;
        for (int i = 1; i <= players; ++i)
            list += (i > 1 ? "," : "") + QStringLiteral(R"({"rank":%1,"name":"Hráč %1","xp":%2,"zone":"waiting"})")
                                             .arg(i)
                                             .arg(100 - i)
                                             .toUtf8();
        answer("/leaderboard", 200, R"({"groupSize":)" + QByteArray::number(players) + R"(,"players":[)" + list + "]}");
    }

    // Opens the arena tab and waits until its first reload has ended.
    ArenaScreen &open() {
        world->shell().selectTab(2);
        world->settle();
        ArenaScreen &s = screen();
        EXPECT_TRUE(idle());
        return s;
    }
    ArenaScreen &screen() {
        auto *found = qobject_cast<ArenaScreen *>(world->shell().currentTab());
        EXPECT_NE(found, nullptr);
        return *found;
    }
    // Waits until no reload or action runs, then lets rebuilt rows show.
    bool idle() {
        const bool done = spinUntil([&] { return !screen().loading() && !screen().busy(); });
        world->settle();
        return done;
    }
    // The requests to the arena, as "GET /me".
    QStringList arenaRequests() const {
        QStringList out;
        for (const RecordedRequest &r : server.requests())
            if (r.path.startsWith("/api/arena"))
                out << QString::fromUtf8(r.method + ' ' + r.path.mid(int(qstrlen("/api/arena"))));
        return out;
    }
    int reloads() const { return int(arenaRequests().filter(QStringLiteral("GET /me")).size()); }
    // The body of the last request to `path`.
    QByteArray lastBody(const QByteArray &path) const {
        for (qsizetype i = server.requests().size() - 1; i >= 0; --i)
            if (server.requests()[i].path == "/api/arena" + path)
                return server.requests()[i].body;
        return {};
    }
    void press(QWidget *w) {
        ASSERT_TRUE(w->isVisible()) << w->metaObject()->className();
        click(w);
        world->settle();
    }
    // A notch of the mouse wheel upwards over the column.
    void wheelUp(int delta = 120) {
        QWidget *viewport = screen().scrollArea()->viewport();
        const QPointF at = viewport->rect().center();
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
        world->settle();
    }
    QString notice() { return world->pages().noticeText(); }

    ScriptedHttpsServer server;
    QMap<QByteArray, ScriptedReply> answers;
    bool hold = false;
    std::unique_ptr<ShellWorld> world;
};

} // namespace zorvi::test
