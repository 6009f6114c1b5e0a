/*
 * Runs one HTTPS exchange as a coroutine over a shared network manager. The request is checked and
 * sent, then signal handlers collect the body while a timer bounds the whole exchange. Too much
 * data or an expired timer records a reason and aborts the reply, which ends the wait like a
 * normal finish. After the wait the recorded reason is judged first, then the reply's own error,
 * and only then is the answer returned.
 */
#include "app/platform/QtHttpClient.h"

#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace zorvi {

namespace {

using Kind = HttpTransportError::Kind;

// Whatever is not listed becomes Broken, including NoError when the reply finished without a
// status.
Kind kindOf(QNetworkReply::NetworkError error) {
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
        return Kind::Refused;
    case QNetworkReply::SslHandshakeFailedError:
        return Kind::Tls;
    default:
        return Kind::Broken;
    }
}

// The reply carries a whole answer of the server: no error, or only the one
// Qt derives from a failure status (400 gives ProtocolInvalidOperationError,
// 403 ContentAccessDenied, 500 InternalServerError, ...). Connection, TLS,
// proxy and parsing errors, and an answer cut short, are no answer.
bool isStatusAnswer(QNetworkReply::NetworkError error) {
    using E = QNetworkReply::NetworkError;
    if (error == E::NoError || error == E::ProtocolInvalidOperationError)
        return true;
    // This code lies inside the content range tested below, so it has to be ruled out first.
    if (error == E::ContentReSendError)
        return false;
    return (error >= E::ContentAccessDenied && error <= E::UnknownContentError) ||
           (error >= E::InternalServerError && error <= E::UnknownServerError);
}

// The handlers refer to locals of the coroutine, and deleteLater leaves the reply alive after
// those are gone, so its signals are cut first.
struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const {
        reply->disconnect();
        reply->deleteLater(); // it may be emitting the signal that resumed us
    }
};

} // namespace

QtHttpClient::QtHttpClient(std::shared_ptr<TimerFactory> timers, std::optional<QList<QSslCertificate>> trustedAuthorities)
    : m_timers(std::move(timers)), m_trusted(std::move(trustedAuthorities)),
      m_network(std::make_shared<QNetworkAccessManager>()) {
    // A redirect is an answer for the caller to judge, never followed.
    m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QtHttpClient::~QtHttpClient() = default;

QCoro::Task<HttpResponse> QtHttpClient::exchange(HttpRequest request) {
    if (!request.url.isValid() || request.url.scheme() != QLatin1String("https") || request.url.host().isEmpty())
        throw HttpTransportError(Kind::NotHttps, QStringLiteral("only absolute https addresses are used"));

    // Pending exchanges keep the manager (and so their reply) alive.
    const std::shared_ptr<QNetworkAccessManager> network = m_network;
    QNetworkRequest outgoing(request.url);
    outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Cookies are neither sent nor stored, so exchanges sharing the manager do not affect each
    // other through them.
    outgoing.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    outgoing.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    if (m_trusted) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(*m_trusted);
        outgoing.setSslConfiguration(tls);
    }
    for (const auto &[name, value] : request.headers)
        outgoing.setRawHeader(name, value);

    QNetworkReply *raw = nullptr;
    switch (request.method) {
    case HttpRequest::Method::Get:
        raw = network->get(outgoing);
        break;
    case HttpRequest::Method::Put:
        raw = network->put(outgoing, request.body);
        break;
    case HttpRequest::Method::Post:
        raw = network->post(outgoing, request.body);
        break;
    }
    const std::unique_ptr<QNetworkReply, ReplyDeleter> reply(raw);

    QByteArray body;
    std::optional<Kind> stopped;
    // Aborting from inside a signal of the reply would resume this coroutine
    // there; the abort is queued so every handler has returned first.
    auto stop = [&stopped, raw](Kind why) {
        // The first reason wins: a time limit that expires after the answer was found too large
        // changes nothing.
        if (stopped)
            return;
        stopped = why;
        QMetaObject::invokeMethod(raw, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    // An announced length over the limit ends the exchange before the body is collected. The limit
    // is 48 * 1024 * 1024 = 50331648 bytes; exactly that many pass, one more does not.
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, &stop] {
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxAnswerBytes)
            stop(Kind::TooLarge);
    });
    // Counts what really arrives, since a length may be absent. Data still coming in between the
    // stop and the queued abort is ignored.
    QObject::connect(raw, &QNetworkReply::readyRead, raw, [raw, &body, &stop, &stopped] {
        if (stopped)
            return;
        body += raw->readAll();
        if (body.size() > maxAnswerBytes) {
            body.clear();
            stop(Kind::TooLarge);
        }
    });
    // Declared after everything its callback refers to, so it is destroyed before them, also when
    // the coroutine ends early.
    std::unique_ptr<OneShotTimer> deadline = m_timers->start(request.timeoutMs, [&stop] { stop(Kind::TimedOut); });

    // A reply that is already finished may not emit the signal again, and waiting for it could
    // then hang.
    if (!raw->isFinished())
        co_await qCoro(raw, &QNetworkReply::finished);
    deadline.reset();

    // Must come before the reply's error is looked at: an aborted reply reports a cancelled
    // operation, which would otherwise surface as Broken.
    if (stopped) {
        switch (*stopped) {
        case Kind::TimedOut:
            throw HttpTransportError(Kind::TimedOut, QStringLiteral("no complete answer within %1 ms").arg(request.timeoutMs));
        case Kind::TooLarge:
            throw HttpTransportError(Kind::TooLarge, QStringLiteral("answer larger than %1 bytes").arg(maxAnswerBytes));
        default:
            break;
        }
    }
    const QVariant status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = raw->error();
    // A status alone is not enough: a connection lost halfway through a 200 answer has a valid
    // status but also an error, and must not pass as complete.
    if (!status.isValid() || !isStatusAnswer(error))
        throw HttpTransportError(kindOf(error), raw->errorString());
    // Takes bytes the readyRead handler has not read; they bypassed its size check, so the limit
    // is tested again.
    body += raw->readAll();
    if (body.size() > maxAnswerBytes)
        throw HttpTransportError(Kind::TooLarge, QStringLiteral("answer larger than %1 bytes").arg(maxAnswerBytes));
    co_return HttpResponse{status.toInt(), std::move(body)};
}

} // namespace zorvi
