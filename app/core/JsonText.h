#pragma once

// Small helpers shared by the readers of JSON documents of the model.

#include "app/core/Json.h"

#include <QString>
#include <string_view>

namespace zorvi {

// Values nested deeper than this make a document unreadable.
inline constexpr size_t maxJsonDepth = 1000;

// Decodes a JSON document; failure throws ZorviError "<what> není platný JSON (řádek R, sloupec S)."
Json parseJsonText(const QString &text, const QString &what);
Json parseJsonUtf8(std::string_view utf8, const QString &what);

// The JSON type of a value in Czech, for error texts ("text", "číslo", ...).
QString jsonTypeName(const Json &value);

inline QString toQString(const Json &stringValue) {
    const auto &s = stringValue.get_ref<const std::string &>();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
inline std::string toStd(const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}

// The member under `key`, or nullptr when it is absent or null (the readers
// treat both alike).
inline const Json *presentMember(const Json &object, const char *key) {
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

// A JSON number as a 64-bit integer, a fraction cut off toward zero (5.9 -> 5,
// -5.9 -> -5); values beyond the 64-bit range saturate.
qint64 truncatedInteger(const Json &number);

} // namespace zorvi
