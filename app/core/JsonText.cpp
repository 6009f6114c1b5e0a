#include "app/core/JsonText.h"

#include "app/platform/ZorviError.h"

#include <cmath>
#include <limits>

namespace zorvi {

Json parseJsonUtf8(std::string_view utf8, const QString &what) {
    try {
        return Json::parse(utf8.begin(), utf8.end());
    } catch (const Json::parse_error &error) {
        // Line and column of the offending byte, counted from 1.
        const size_t end = std::min<size_t>(error.byte == 0 ? 0 : error.byte - 1, utf8.size());
        qsizetype line = 1, column = 1;
        for (size_t i = 0; i < end; ++i) {
            if (utf8[i] == '\n') {
                ++line;
                column = 1;
            } else if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
                ++column;
            }
        }
        throw ZorviError(QStringLiteral("%1 není platný JSON (řádek %2, sloupec %3).").arg(what).arg(line).arg(column));
    }
}

Json parseJsonText(const QString &text, const QString &what) {
    const QByteArray utf8 = text.toUtf8();
    return parseJsonUtf8(std::string_view(utf8.constData(), size_t(utf8.size())), what);
}

QString jsonTypeName(const Json &value) {
    switch (value.type()) {
    case Json::value_t::null: return QStringLiteral("null");
    case Json::value_t::object: return QStringLiteral("objekt");
    case Json::value_t::array: return QStringLiteral("pole");
    case Json::value_t::string: return QStringLiteral("text");
    case Json::value_t::boolean: return QStringLiteral("logická hodnota");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return QStringLiteral("celé číslo");
    case Json::value_t::number_float: return QStringLiteral("desetinné číslo");
    default: return QStringLiteral("jiná hodnota");
    }
}

qint64 truncatedInteger(const Json &number) {
    constexpr qint64 maxValue = std::numeric_limits<qint64>::max();
    constexpr qint64 minValue = std::numeric_limits<qint64>::min();
    if (number.is_number_unsigned()) {
        const auto value = number.get<std::uint64_t>();
        return value > std::uint64_t(maxValue) ? maxValue : qint64(value);
    }
    if (number.is_number_integer())
        return number.get<qint64>();
    const double value = std::trunc(number.get<double>());
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775807.0)
        return maxValue;
    if (value <= -9223372036854775808.0)
        return minValue;
    return qint64(value);
}

} // namespace zorvi
