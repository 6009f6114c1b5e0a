#pragma once

// One HTTP exchange: a request goes out, a status and the whole body come
// back, or the exchange fails as a transport failure (no connection, TLS,
// time limit, an answer cut short or too large). A status that is not 2xx is
// an answer like any other; so is a redirect, which is never followed.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>
#include <exception>
#include <utility>

namespace zorvi {

struct HttpRequest {
    enum class Method { Get, Put, Post };
    Method method = Method::Get;
    QUrl url; // absolute, https only
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body; // not sent with GET
    int timeoutMs = 12000; // the whole exchange, up to the last byte of the answer
};

struct HttpResponse {
    int status = 0;
    QByteArray body;
};

// Why an exchange ended without an answer. The detail is technical (never
// shown to the learner as it stands, never holding a header or a body).
class HttpTransportError : public std::exception {
public:
    enum class Kind { Refused, NotHttps, Tls, TimedOut, TooLarge, Broken };
    HttpTransportError(Kind kind, QString detail)
        : m_kind(kind), m_detail(std::move(detail)), m_utf8(m_detail.toUtf8()) {}
    Kind kind() const noexcept { return m_kind; }
    const QString &detail() const noexcept { return m_detail; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    Kind m_kind;
    QString m_detail;
    QByteArray m_utf8;
};

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // Throws HttpTransportError when no complete answer arrived in time.
    virtual QCoro::Task<HttpResponse> exchange(HttpRequest request) = 0;

    // Answers larger than this end the exchange (the service keeps an
    // account's data far below it; a broken server must not exhaust memory).
    static constexpr qint64 maxAnswerBytes = 48ll * 1024 * 1024;
};

} // namespace zorvi
