/*
 * Builds authorised requests for the online features and converts answer bodies to JSON and JSON
 * values to text, without sending anything or keeping state.
 */
#include "app/online/OnlineHttp.h"

#include "app/core/JsonText.h"

namespace zorvi {

HttpRequest sessionRequest(const QUrl &base, const QString &path, const QString &token, HttpRequest::Method method,
                           QByteArray body, int timeoutMs) {
    HttpRequest request;
    request.method = method;
    // Copying only these three parts also drops a user name or password in the base. A base
    // without a port reports -1, which leaves the port unset here.
    QUrl origin;
    origin.setScheme(base.scheme());
    origin.setHost(base.host());
    origin.setPort(base.port());
    request.url = origin.resolved(QUrl(path));
    request.headers.append(std::pair<QByteArray, QByteArray>("Content-Type", "application/json"));
    request.headers.append(std::pair<QByteArray, QByteArray>("Authorization", "Bearer " + token.toUtf8()));
    if (method != HttpRequest::Method::Get)
        request.body = std::move(body);
    request.timeoutMs = timeoutMs;
    return request;
}

std::optional<Json> decodeJson(const QByteArray &body) {
    // The final false turns exceptions off; malformed or empty text arrives as a discarded value.
    Json value = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

QString jsonTextForm(const Json &value) {
    return value.is_string() ? toQString(value) : QString::fromStdString(value.dump());
}

} // namespace zorvi
