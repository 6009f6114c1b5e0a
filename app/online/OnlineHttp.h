#pragma once

// What the online features' own requests share: the request to an absolute
// path on the service's origin with the session's bearer token, and reading
// an answer's JSON. Each feature keeps its own time limit and messages.

#include "app/core/Json.h"
#include "app/platform/Http.h"

#include <QString>
#include <QUrl>
#include <optional>

namespace zorvi {

// `path` (an absolute path) on the scheme, host and port of `base`; the base's
// own path, query and fragment are dropped. Headers: "Content-Type" JSON and
// "Authorization" "Bearer <token>". GET carries no body.
HttpRequest sessionRequest(const QUrl &base, const QString &path, const QString &token, HttpRequest::Method method,
                           QByteArray body, int timeoutMs);

// The body as JSON, or none when it is not valid JSON.
std::optional<Json> decodeJson(const QByteArray &body);

// A JSON value as text: a string as it stands, anything else as JSON text.
QString jsonTextForm(const Json &value);

} // namespace zorvi
