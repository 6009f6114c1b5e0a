#pragma once

// An HTTPS server in the test process, on loopback with a port of its own.
// Each request is recorded and answered by the next reply of its script:
// a status and body, after a delay, held until the test releases it, closed
// without an answer, or stalled halfway through the body. Only a client made
// by trustingClient() trusts its certificate.

#include "app/core/Model.h"
#include "app/platform/Http.h"
#include "app/platform/Services.h"
#include "tests/support/TestServices.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QUrl>
#include <deque>
#include <functional>
#include <memory>

class QSslServer;
class QTcpSocket;

namespace zorvi::test {

struct RecordedRequest {
    QByteArray method;
    QByteArray path; // with the query
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    Json json() const; // the body as JSON (null when empty)
};

struct ScriptedReply {
    enum class Mode { Answer, Hold, CloseWithoutAnswer, StallHalfway };
    Mode mode = Mode::Answer;
    int status = 200;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers; // besides Content-Length
    int delayMs = 0; // real time before the answer goes out

    static ScriptedReply json(int status, QByteArray body);
    static ScriptedReply held(int status, QByteArray body); // goes out on release()
    static ScriptedReply closed();
    static ScriptedReply stalled(int status, QByteArray body);
};

class ScriptedHttpsServer : public QObject {
    Q_OBJECT
public:
    explicit ScriptedHttpsServer(const QHostAddress &address = QHostAddress::LocalHost);
    ~ScriptedHttpsServer() override;

    // "https://127.0.0.1:PORT"
    QUrl base() const;
    QString baseText() const { return base().toString(); }
    quint16 port() const;

    // Replies in order; when the script is used up, `fallback` answers (by
    // default 500 with an "error" member naming the request).
    void script(ScriptedReply reply);
    void setFallback(std::function<ScriptedReply(const RecordedRequest &)> fallback);

    const QList<RecordedRequest> &requests() const { return m_requests; }
    // Spins the event loop until `count` requests have arrived (bounded by
    // `timeoutMs` of real time); false when they did not.
    bool waitForRequests(int count, int timeoutMs = 15000);
    // Sends the held replies.
    void release();
    int heldCount() const { return int(m_held.size()); }

    // The test CA, and an HTTP client on `timers` that trusts only it.
    static QList<QSslCertificate> authorities();
    static std::shared_ptr<HttpClient> trustingClient(std::shared_ptr<TimerFactory> timers);

private:
    struct Connection;
    void accept();
    void readFrom(Connection &connection);
    void answer(QPointer<QTcpSocket> socket, const ScriptedReply &reply);

    QSslServer *m_server;
    std::deque<ScriptedReply> m_script;
    std::function<ScriptedReply(const RecordedRequest &)> m_fallback;
    QList<RecordedRequest> m_requests;
    std::vector<std::pair<QPointer<QTcpSocket>, ScriptedReply>> m_held;
    std::vector<std::unique_ptr<Connection>> m_connections;
};

// An AppState on `services` whose service is `server`: the HTTP client trusts
// the server's CA and the stored record points "apiBase" at it (a test that
// stored a record of its own keeps it). Initialised.
std::unique_ptr<AppState> connectedState(TestServices &services, const ScriptedHttpsServer &server);

// A task running on the real event loop, so a test can act while it waits.
class Started {
public:
    explicit Started(QCoro::Task<> task);
    bool done() const { return m_state->done; }
    // Spins the event loop until the task has ended (bounded by real time);
    // false when it did not.
    bool wait(int timeoutMs = 15000) const;
    bool failed() const { return bool(m_state->error); }
    // The text a screen would show for the error; empty after success.
    QString errorText() const;
    void rethrowIfFailed() const {
        if (m_state->error)
            std::rethrow_exception(m_state->error);
    }

private:
    struct State {
        bool done = false;
        std::exception_ptr error;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

// Spins the event loop until `ready` holds (bounded by real time).
bool spinUntil(const std::function<bool()> &ready, int timeoutMs = 15000);

// Waits for a task on the real event loop and rethrows its error.
void finish(QCoro::Task<> task, int timeoutMs = 15000);
template <typename T>
T finish(QCoro::Task<T> task, int timeoutMs = 15000) {
    std::optional<T> result;
    finish([](QCoro::Task<T> inner, std::optional<T> &out) -> QCoro::Task<> {
        out.emplace(co_await std::move(inner));
    }(std::move(task), result), timeoutMs);
    return std::move(*result);
}

} // namespace zorvi::test
