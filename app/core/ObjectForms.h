#pragma once

// The JSON object forms of CodeFiles and UserProject, shared by the local
// record and the synchronisation with the service.

#include "app/core/Json.h"
#include "app/core/Model.h"

#include <QString>

namespace zorvi {

// {"html", "css", "js", "updatedAt"} in this order.
Json toJson(const CodeFiles &files);
// {"id", "name", "updatedAt", "files": {"html", "css", "js"}} in this order.
Json toJson(const UserProject &project);

// Readers. `object` must be a JSON object; nowMs is the time given to a form
// without "updatedAt". A member of the wrong type throws ZorviError naming the
// member, prefixed with `place` (e.g. "koncept \"l1\"").
CodeFiles codeFilesFromJson(const Json &object, qint64 nowMs, const QString &place);
UserProject userProjectFromJson(const Json &object, qint64 nowMs, const QString &place);

// "<place>: člen "<key>" má být <expected>, je <actual>."
[[noreturn]] void failMember(const QString &place, const QString &key, const QString &expected, const Json &actual);

} // namespace zorvi
