#include "app/core/JsonText.h"

#include "app/platform/ZorviError.h"

#include <algorithm>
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
//
// Nothing here recurses on the depth of the document, and finished values are
// moved, never copied; beyond `maxJsonDepth` levels the text is refused, so
// that the readers' own copies and the writer stay shallow enough.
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
    bool m_tooDeep = false;

private:
    // The vector's own growth would copy every member (its key is const, so
    // the pair cannot be moved without a copy that may throw), and with it the
    // whole finished value under each member.
    template <typename Members>
    static void grow(Members &members) {
        Members grown;
        grown.reserve(std::max<size_t>(8, members.capacity() * 2));
        for (auto &member : members)
            grown.emplace_back(member.first, std::move(member.second));
        members.swap(grown);
    }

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
        if (members.size() == members.capacity())
            grow(members);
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
        if (m_open.size() >= maxJsonDepth) {
            m_tooDeep = true;
            return false;
        }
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

// The offset of the bracket that opens level `maxJsonDepth` + 1 (only looked
// for once the parser has stopped there).
size_t tooDeepAt(std::string_view utf8) {
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxJsonDepth)
                return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return utf8.size();
}

Json parseJsonUtf8(std::string_view utf8, const QString &what) {
    OrderedBuilder builder;
    if (Json::sax_parse(utf8.begin(), utf8.end(), &builder))
        return std::move(builder.root);
    // Line and column of the offending byte, counted from 1.
    const size_t errorAt = builder.m_tooDeep ? tooDeepAt(utf8) : builder.m_errorAt == 0 ? 0 : builder.m_errorAt - 1;
    const size_t end = std::min<size_t>(errorAt, utf8.size());
    qsizetype line = 1, column = 1;
    for (size_t i = 0; i < end; ++i) {
        if (utf8[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    QString message = QStringLiteral("%1 není platný JSON (řádek %2, sloupec %3)").arg(what).arg(line).arg(column);
    if (builder.m_tooDeep)
        message += QStringLiteral(": hodnoty jsou vnořené hlouběji než %1 úrovní").arg(maxJsonDepth);
    throw ZorviError(message + QLatin1Char('.'));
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
