#include "app/core/JsonText.h"

#include "app/platform/ZorviError.h"

#include <cmath>
#include <unordered_map>
#include <limits>

namespace zorvi {

namespace {

// Builds the document straight from the parser's events. The ordered object's
// own insert looks for the key linearly, which makes large objects (a few
// thousand completions) quadratic to read; here large objects keep a hash
// index while they are open. A repeated key keeps its first position and
// takes the last value, as the plain parser does.
class OrderedBuilder {
public:
    bool null() { return put(Json(nullptr)); }
    bool boolean(bool value) { return put(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return put(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return put(Json(value)); }
    bool number_float(Json::number_float_t value, const Json::string_t &) { return put(Json(value)); }
    bool string(Json::string_t &value) { return put(Json(std::move(value))); }
    bool binary(Json::binary_t &value) { return put(Json::binary(std::move(value))); }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool key(Json::string_t &value) {
        m_key = std::move(value);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t position, const std::string &, const nlohmann::detail::exception &) {
        m_errorAt = position;
        return false;
    }

    Json root;
    std::size_t m_errorAt = 0;

private:
    Json *place(Json &&value) {
        if (m_open.empty()) {
            root = std::move(value);
            return &root;
        }
        Json &container = *m_open.back();
        if (container.is_array()) {
            auto &array = container.get_ref<Json::array_t &>();
            array.push_back(std::move(value));
            return &array.back();
        }
        using Members = std::vector<std::pair<const std::string, Json>>;
        auto &members = static_cast<Members &>(container.get_ref<Json::object_t &>());
        auto &index = m_index.back();
        if (members.size() < indexFrom) {
            for (auto &member : members)
                if (member.first == m_key) {
                    member.second = std::move(value);
                    return &member.second;
                }
        } else {
            if (index.empty())
                for (size_t i = 0; i < members.size(); ++i)
                    index.emplace(members[i].first, i);
            auto [at, added] = index.emplace(m_key, members.size());
            if (!added) {
                members[at->second].second = std::move(value);
                return &members[at->second].second;
            }
        }
        members.emplace_back(std::move(m_key), std::move(value));
        return &members.back().second;
    }
    bool put(Json &&value) {
        place(std::move(value));
        return true;
    }
    // Only the open containers are held by address, and only the innermost one
    // grows, so the addresses stay valid.
    bool open(Json &&container) {
        m_open.push_back(place(std::move(container)));
        m_index.emplace_back();
        return true;
    }
    bool close() {
        m_open.pop_back();
        m_index.pop_back();
        return true;
    }

    static constexpr size_t indexFrom = 16;
    std::vector<Json *> m_open;
    std::vector<std::unordered_map<std::string, size_t>> m_index; // per open container
    std::string m_key;
};

} // namespace

Json parseJsonUtf8(std::string_view utf8, const QString &what) {
    OrderedBuilder builder;
    if (Json::sax_parse(utf8.begin(), utf8.end(), &builder))
        return std::move(builder.root);
    // Line and column of the offending byte, counted from 1.
    const size_t end = std::min<size_t>(builder.m_errorAt == 0 ? 0 : builder.m_errorAt - 1, utf8.size());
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
