#pragma once

// The system keychain for tests (the test command runs an unlocked
// gnome-keyring in a private D-Bus session). Each TestKeychain is a service
// name of its own, so tests never see each other's entries; it removes the
// session entries it may have left when it ends. Only *_keychain_test.cpp
// files include this (they link the secure store plugin).

#include "plugins/secure_store/KeychainSecureStore.h"
#include "tests/support/RecordingSecureStore.h"
#include "tests/support/ScriptedHttpsServer.h"

#include <QUuid>
#include <gtest/gtest.h>

namespace zorvi::test {

class TestKeychain {
public:
    TestKeychain()
        : store(std::make_shared<KeychainSecureStore>(
              QStringLiteral("Zorvi! test %1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)))),
          recorder(std::make_shared<RecordingSecureStore>(store)) {}
    ~TestKeychain() {
        try {
            for (const char *key : {"session_token", "session_user"})
                finish(store->remove(QString::fromLatin1(key)));
        } catch (...) {
        }
    }
    TestKeychain(const TestKeychain &) = delete;
    TestKeychain &operator=(const TestKeychain &) = delete;

    std::optional<QString> stored(const char *key) { return finish(store->read(QString::fromLatin1(key))); }
    void put(const char *key, const QString &value) { finish(store->write(QString::fromLatin1(key), value)); }

    std::shared_ptr<KeychainSecureStore> store;
    std::shared_ptr<RecordingSecureStore> recorder; // over `store`: what AppState is given
};

// A learner's computer: the real keychain (a service of its own), virtual
// time, and the scripted service (its own, or one shared with other devices).
// Logged in: the keychain holds the session "tok-1" of Eva at the start.
class Device {
public:
    explicit Device(bool loggedIn = false, ScriptedHttpsServer *shared = nullptr)
        : m_own(shared ? nullptr : std::make_unique<ScriptedHttpsServer>()), server(shared ? *shared : *m_own) {
        s.secureStore = keychain.recorder;
        if (loggedIn) {
            keychain.put("session_token", QStringLiteral("tok-1"));
            keychain.put("session_user", QStringLiteral(R"({"name":"Eva","email":"eva@example.cz"})"));
        }
    }
    // Starts the application's state (and forgets the keychain calls of the start).
    AppState &ready() {
        state = connectedState(s, server);
        keychain.recorder->calls.clear();
        return *state;
    }
    // Runs a task to its end; the text of its error, or empty after success.
    static QString failureOf(QCoro::Task<> task) {
        Started started(std::move(task));
        EXPECT_TRUE(started.wait());
        return started.errorText();
    }
    // "METHOD /path" of every request the service received.
    QStringList paths() const {
        QStringList out;
        for (const auto &request : server.requests())
            out.append(QString::fromLatin1(request.method + ' ' + request.path));
        return out;
    }

    TestServices s;
    TestKeychain keychain;

private:
    std::unique_ptr<ScriptedHttpsServer> m_own;

public:
    ScriptedHttpsServer &server;
    std::unique_ptr<AppState> state;
};

} // namespace zorvi::test
