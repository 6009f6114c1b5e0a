#pragma once

// Helpers of the web view and preview tests: a loopback HTTP server that
// stands for "the internet" and records whether anything reached it, a
// console recorder, and waiting on a task without blocking the event loop.

#include "app/platform/WebView.h"
#include "app/platform/ZorviError.h"

#include <QCoro/QCoroTask>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <memory>
#include <optional>
#include <vector>

namespace zorvi::testkit {

// Answers every request with a tiny valid body, so a request that got through
// would visibly succeed; counts the connections.
class LoopbackServer : public QObject {
public:
    LoopbackServer() {
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                ++m_connections;
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nAccess-Control-Allow-Origin: *\r\n"
                                  "Content-Length: 2\r\nConnection: close\r\n\r\nok");
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    int connections() const { return m_connections; }

private:
    QTcpServer m_server;
    int m_connections = 0;
};

struct ConsoleRecorder {
    std::shared_ptr<std::vector<WebConsoleMessage>> messages = std::make_shared<std::vector<WebConsoleMessage>>();

    std::function<void(const WebConsoleMessage &)> handler() const {
        auto list = messages;
        return [list](const WebConsoleMessage &m) { list->push_back(m); };
    }
    std::optional<WebConsoleMessage> find(const QString &part) const {
        for (const auto &m : *messages)
            if (m.text.contains(part))
                return m;
        return std::nullopt;
    }
    std::optional<WebConsoleMessage> waitFor(const QString &part, int ms = 15000) const {
        (void)QTest::qWaitFor([&] { return find(part).has_value(); }, ms);
        return find(part);
    }
};

// The outcome of a task run to its end (or until the time limit).
struct Finished {
    bool done = false;
    std::optional<QString> error;
};

inline Finished finish(QCoro::Task<> task, int ms = 20000) {
    auto state = std::make_shared<Finished>();
    [](QCoro::Task<> t, std::shared_ptr<Finished> s) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (const ZorviError &e) {
            s->error = e.message();
        }
        s->done = true;
    }(std::move(task), state);
    (void)QTest::qWaitFor([&] { return state->done; }, ms);
    return *state;
}

} // namespace zorvi::testkit
