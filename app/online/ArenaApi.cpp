/*
 * Sends one JSON request to the arena endpoints and turns the outcome into either a JSON object or
 * a ZorviError. get and post are thin fronts of request, which checks session, address and client
 * in that order before it sends. The answer is then judged by its form first and by its status
 * second.
 */
#include "app/online/ArenaApi.h"

#include "app/core/AppState.h"
#include "app/core/JsonText.h"
#include "app/platform/ZorviError.h"

#include <QUrl>
#include <memory>

namespace zorvi {

namespace {

const QString noSession = QStringLiteral("Nejprve se přihlas do Zorvi!.");
const QString httpsRequired = QStringLiteral("Arena vyžaduje HTTPS připojení.");
const QString unreachable = QStringLiteral("Arena není dostupná. Ověř připojení a zkus to znovu.");
const QString notAnObject = QStringLiteral("Neplatná odpověď Areny.");

} // namespace

QCoro::Task<Json> ArenaApi::get(QString path) {
    Json answer = co_await request(QStringLiteral("GET"), std::move(path));
    co_return answer;
}

QCoro::Task<Json> ArenaApi::post(QString path, std::optional<Json> body) {
    Json answer = co_await request(QStringLiteral("POST"), std::move(path), std::move(body));
    co_return answer;
}

QCoro::Task<Json> ArenaApi::request(QString method, QString path, std::optional<Json> body) {
    // Everything this call needs is taken now: the client may be gone when the answer comes.
    const std::optional<QString> token = m_state->token();
    if (!token)
        throw ZorviError(noSession);
    const QUrl base(m_state->apiBase());
    // Validity alone is not enough: "/x" is a valid URL for QUrl, but it has neither scheme nor
    // host.
    if (!base.isValid() || base.scheme().toLower() != QLatin1String("https") || base.host().isEmpty())
        throw ZorviError(httpsRequired);

    HttpRequest outgoing;
    // An absolute path: the base's own path, query and fragment are dropped.
    outgoing.url = base.resolved(QUrl(QStringLiteral("/api/arena") + path));
    outgoing.url.setScheme(QStringLiteral("https")); // "HTTPS" is the same scheme
    outgoing.headers.append(std::pair<QByteArray, QByteArray>("Authorization", "Bearer " + token->toUtf8()));
    outgoing.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
    // The comparison is case-sensitive, so "get" would post. A body passed along with "GET" is
    // dropped.
    if (method == QLatin1String("GET")) {
        outgoing.method = HttpRequest::Method::Get;
    } else {
        outgoing.method = HttpRequest::Method::Post;
        outgoing.body = body ? QByteArray::fromStdString(body->dump()) : QByteArrayLiteral("{}");
    }
    outgoing.timeoutMs = timeoutMs;

    // This shared pointer lives in the coroutine's frame and keeps the client alive until the
    // exchange has ended, even if the state lets go of it meanwhile.
    const std::shared_ptr<HttpClient> http = m_state->services().http;
    if (!http)
        throw ZorviError(unreachable);
    HttpResponse response;
    bool answered = false;
    try {
        response = co_await http->exchange(std::move(outgoing));
        answered = true;
    } catch (const std::exception &) {
        // Any failure to exchange counts alike (the detail is never shown).
    }
    if (!answered)
        throw ZorviError(unreachable);

    // Whether the body is JSON is judged before the status.
    const QByteArray &bytes = response.body;
    // The last argument turns parse exceptions off, so malformed text or an empty body comes back
    // as a discarded value. A 502 with an HTML page is therefore reported as not JSON, with its
    // number.
    Json answer = Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (answer.is_discarded())
        throw ZorviError(QStringLiteral("Server nevrátil JSON (HTTP %1).").arg(response.status));
    if (!answer.is_object())
        throw ZorviError(notAnObject);
    if (response.status >= 200 && response.status <= 299)
        co_return answer;
    // The service's own text wins over the general one below. A string is shown without quotes,
    // another kind as JSON text, so an "error" of 5 reads "5".
    if (const Json *error = presentMember(answer, "error"))
        throw ZorviError(error->is_string() ? toQString(*error) : QString::fromStdString(error->dump()));
    throw ZorviError(QStringLiteral("Chyba Areny: HTTP %1").arg(response.status));
}

} // namespace zorvi
