/*
 * Plays the server side of HTTPS for tests and runs tasks on a real event loop. A connection goes
 * from accept() to readFrom(), which cuts complete requests out of the connection's buffer, picks
 * a reply from the script or the fallback, and records the request. The reply then reaches
 * answer() at once, through a timer, or through release() if it was held. Everything runs on the
 * event loop of the test's own thread, so nothing moves unless the test spins it. spinUntil() does
 * that for waitForRequests(), Started::wait() and finish().
 */
#include "tests/support/ScriptedHttpsServer.h"

#include "app/core/JsonText.h"
#include "app/platform/QtHttpClient.h"
#include "app/platform/ZorviError.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTimer>

#include <stdexcept>

namespace zorvi::test {

namespace {

QByteArray readTlsFile(const char *name) {
    QFile file(QStringLiteral(ZORVI_BINARY_DIR "/test-tls/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing test certificate " + file.fileName().toStdString());
    return file.readAll();
}

QByteArray reason(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// `length` is passed apart from the bytes sent, so a stalled reply can announce its whole body and
// deliver only part. The JSON content type is added only when the reply's own headers name none,
// in whatever letter case.
QByteArray head(const ScriptedReply &reply, qsizetype length) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason(reply.status) + "\r\n";
    bool typed = false;
    for (const auto &[name, value] : reply.headers) {
        out += name + ": " + value + "\r\n";
        typed = typed || name.compare("content-type", Qt::CaseInsensitive) == 0;
    }
    if (!typed)
        out += "Content-Type: application/json\r\n";
    out += "Content-Length: " + QByteArray::number(length) + "\r\n\r\n";
    return out;
}

} // namespace

Json RecordedRequest::json() const {
    if (body.isEmpty())
        return nullptr;
    return parseJsonUtf8(std::string_view(body.constData(), size_t(body.size())), QStringLiteral("Tělo požadavku"));
}

ScriptedReply ScriptedReply::json(int status, QByteArray body) {
    ScriptedReply reply;
    reply.status = status;
    reply.body = std::move(body);
    return reply;
}

ScriptedReply ScriptedReply::held(int status, QByteArray body) {
    ScriptedReply reply = json(status, std::move(body));
    reply.mode = Mode::Hold;
    return reply;
}

ScriptedReply ScriptedReply::closed() {
    ScriptedReply reply;
    reply.mode = Mode::CloseWithoutAnswer;
    return reply;
}

ScriptedReply ScriptedReply::stalled(int status, QByteArray body) {
    ScriptedReply reply = json(status, std::move(body));
    reply.mode = Mode::StallHalfway;
    return reply;
}

// Bytes received on one socket but not yet consumed as a request. The records stay in
// m_connections until the server is destroyed, which keeps the raw pointer held by the readyRead
// handler valid after the socket itself has gone and the QPointer reads null.
struct ScriptedHttpsServer::Connection {
    QPointer<QTcpSocket> socket;
    QByteArray buffer;
};

ScriptedHttpsServer::ScriptedHttpsServer(const QHostAddress &address) : m_server(new QSslServer(this)) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(readTlsFile("server.pem")));
    tls.setPrivateKey(QSslKey(readTlsFile("server.key"), QSsl::Ec));
    tls.setPeerVerifyMode(QSslSocket::VerifyNone); // clients bring no certificate
    m_server->setSslConfiguration(tls);
    m_fallback = [](const RecordedRequest &request) {
        return ScriptedReply::json(500, "{\"error\":\"Bez scénáře: " + request.method + ' ' + request.path + "\"}");
    };
    // This signal comes once a connection is in the pending queue, which for a QSslServer is after
    // the TLS handshake; newConnection does not promise that nextPendingConnection() has something
    // to give.
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &ScriptedHttpsServer::accept);
    // Port 0 lets the system choose a free port, which port() and base() then report.
    if (!m_server->listen(address, 0))
        throw std::runtime_error("the scripted server cannot listen: " + m_server->errorString().toStdString());
}

// The sockets belong to m_server, which the QObject base deletes only after the members are gone.
// Aborting here closes them while the Connection records their handlers point to still exist.
ScriptedHttpsServer::~ScriptedHttpsServer() {
    for (auto &connection : m_connections)
        if (connection->socket)
            connection->socket->abort();
}

quint16 ScriptedHttpsServer::port() const { return m_server->serverPort(); }

QUrl ScriptedHttpsServer::base() const {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(m_server->serverAddress().toString());
    url.setPort(port());
    return url;
}

void ScriptedHttpsServer::script(ScriptedReply reply) { m_script.push_back(std::move(reply)); }

void ScriptedHttpsServer::setFallback(std::function<ScriptedReply(const RecordedRequest &)> fallback) {
    m_fallback = std::move(fallback);
}

void ScriptedHttpsServer::accept() {
    while (m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        auto connection = std::make_unique<Connection>();
        connection->socket = socket;
        Connection *raw = connection.get();
        m_connections.push_back(std::move(connection));
        connect(socket, &QIODevice::readyRead, this, [this, raw] { readFrom(*raw); });
        connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        // Data may have arrived before readyRead was connected, and no further signal need come
        // for it.
        readFrom(*raw);
    }
}

// Handles partial and back-to-back requests. Nothing is consumed until a request is whole, so an
// incomplete one is parsed afresh when more bytes come. For "POST /a HTTP/1.1", "Content-Length:
// 5" and the body "hello", the blank line is found at end = 35, and the request is complete at 35
// + 4 + 5 = 44 bytes. Without a Content-Length the body counts as empty.
void ScriptedHttpsServer::readFrom(Connection &connection) {
    if (!connection.socket)
        return;
    connection.buffer += connection.socket->readAll();
    for (;;) {
        const qsizetype end = connection.buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = connection.buffer.left(end).split('\n');
        RecordedRequest request;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            // A repeated header keeps its last value.
            request.headers.insert(name, value);
            if (name == "content-length")
                length = value.toLongLong();
        }
        if (connection.buffer.size() < end + 4 + length)
            return;
        request.body = connection.buffer.mid(end + 4, length);
        connection.buffer.remove(0, end + 4 + length);

        ScriptedReply reply;
        if (!m_script.empty()) {
            reply = std::move(m_script.front());
            m_script.pop_front();
        } else {
            // The fallback runs before the request is recorded, so requests() does not yet contain
            // the one it is answering.
            reply = m_fallback(request);
        }
        m_requests.append(std::move(request));
        QPointer<QTcpSocket> socket = connection.socket;
        // Hold is tested first, so a held reply ignores its delayMs. The QPointer lets a late
        // answer notice that the client has gone.
        if (reply.mode == ScriptedReply::Mode::Hold)
            m_held.emplace_back(socket, std::move(reply));
        else if (reply.delayMs > 0)
            QTimer::singleShot(reply.delayMs, this, [this, socket, reply] { answer(socket, reply); });
        else
            answer(socket, reply);
    }
}

void ScriptedHttpsServer::answer(QPointer<QTcpSocket> socket, const ScriptedReply &reply) {
    if (!socket)
        return;
    switch (reply.mode) {
    case ScriptedReply::Mode::CloseWithoutAnswer:
        socket->disconnectFromHost();
        return;
    case ScriptedReply::Mode::StallHalfway:
        // A body of 5 bytes is announced as 5 but only 5 / 2 = 2 are sent, and the socket stays
        // open, so the client keeps waiting for the rest.
        socket->write(head(reply, reply.body.size()) + reply.body.left(reply.body.size() / 2));
        return;
    case ScriptedReply::Mode::Answer:
    // A reply sent by release() still carries the mode Hold and goes out like an ordinary answer.
    case ScriptedReply::Mode::Hold:
        socket->write(head(reply, reply.body.size()) + reply.body);
        return;
    }
}

void ScriptedHttpsServer::release() {
    // The list is emptied before anything is sent, so heldCount() is already 0 while the replies
    // go out in order of arrival.
    auto held = std::move(m_held);
    m_held.clear();
    for (auto &[socket, reply] : held)
        answer(socket, reply);
}

bool ScriptedHttpsServer::waitForRequests(int count, int timeoutMs) {
    // Counts all requests since the server was made, not just those after this call.
    return spinUntil([&] { return m_requests.size() >= count; }, timeoutMs);
}

QList<QSslCertificate> ScriptedHttpsServer::authorities() {
    return QSslCertificate::fromData(readTlsFile("ca.pem"), QSsl::Pem);
}

std::shared_ptr<HttpClient> ScriptedHttpsServer::trustingClient(std::shared_ptr<TimerFactory> timers) {
    return std::make_shared<QtHttpClient>(std::move(timers), authorities());
}

std::unique_ptr<AppState> connectedState(TestServices &services, const ScriptedHttpsServer &server) {
    services.http = ScriptedHttpsServer::trustingClient(services.time);
    const QString key = QString::fromLatin1(AppState::recordKey);
    // A record the test stored beforehand wins, and it must then name the server itself. Client
    // and record are set before readyState() is given the services.
    if (!services.preferences->values.contains(key))
        services.preferences->values.insert(key, QStringLiteral("{\"apiBase\":\"%1\"}").arg(server.baseText()));
    return readyState(services);
}

// `ready` is called about every millisecond and once more at the end, so it must bear repeated
// calls. That last call decides the result, so a condition met right at the deadline still counts.
bool spinUntil(const std::function<bool()> &ready, int timeoutMs) {
    if (ready())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (ready())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return ready();
}

Started::Started(QCoro::Task<> task) {
    // The lambda captures nothing: its parameters live in the coroutine frame, while captures
    // would vanish with the temporary lambda at the first suspension. The shared state lets the
    // task finish even after this Started is gone.
    [](QCoro::Task<> inner, std::shared_ptr<State> state) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (...) {
            state->error = std::current_exception();
        }
        // Set after success and failure alike, and after `error`, so whoever sees `done` also sees
        // the final error.
        state->done = true;
    }(std::move(task), m_state);
}

bool Started::wait(int timeoutMs) const {
    return spinUntil([&] { return m_state->done; }, timeoutMs);
}

QString Started::errorText() const {
    if (!m_state->error)
        return {};
    // An exception_ptr can only be inspected by rethrowing it; anything not derived from
    // std::exception becomes "?".
    try {
        std::rethrow_exception(m_state->error);
    } catch (const std::exception &error) {
        return displayText(error);
    } catch (...) {
        return QStringLiteral("?");
    }
}

// A timeout and a failure of the task both surface as exceptions, so a normal return means the
// task succeeded.
void finish(QCoro::Task<> task, int timeoutMs) {
    Started started(std::move(task));
    if (!started.wait(timeoutMs))
        throw std::runtime_error("the task did not finish in time");
    started.rethrowIfFailed();
}

} // namespace zorvi::test
