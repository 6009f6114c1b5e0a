/*
 * Writes the learner's record as JSON text by hand and reads it back through the shared JSON
 * parser. recordText and syncRequestText size one Writer from progressEstimate, let writeProgress
 * add the three collections and take the buffer with finish. The Writer works with raw pointers
 * into its own string, so room has to be reserved before a unit is written. In the other
 * direction, restoreRecord assigns straight into the owner's fields through RecordFields, so the
 * order of its blocks decides what is already in place when an error stops it.
 */
#include "app/core/LocalRecord.h"

#include "app/core/JsonText.h"
#include "app/core/ObjectForms.h"
#include "app/platform/ZorviError.h"

#include <algorithm>
#include <bit>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif
#include <cstdio>

namespace zorvi {

namespace {

// Writes the record straight into one UTF-16 buffer: the texts of a large
// record are megabytes, and piecewise appends would cost more than the write.
class Writer {
public:
    // The estimate only saves growing later; it need not be exact. The buffer starts uninitialised
    // because finish cuts off the part that was not written. Do not copy a Writer: the copied
    // pointers would still lead into the first one's buffer.
    explicit Writer(qsizetype estimate) : m_out(std::max<qsizetype>(estimate, 64), Qt::Uninitialized) {
        m_at = begin();
        m_limit = m_at + m_out.size();
    }

    // Widens each byte to one UTF-16 unit without escaping, so it suits only JSON punctuation,
    // fixed names and digits. The cast to unsigned char keeps bytes from 0x80 up from being
    // sign-extended.
    void raw(QLatin1String text) {
        reserve(text.size());
        for (char c : text)
            *m_at++ = char16_t(static_cast<unsigned char>(c));
    }
    void number(qint64 value) {
        // The longest value, -9223372036854775808, takes 20 characters and a terminator, so 24 is
        // enough.
        char digits[24];
        const int n = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
        raw(QLatin1String(digits, n));
    }
    // JSON string escaping as the JSON writer does it: quotes, backslash and
    // control characters; everything else as it is. Plain stretches are copied
    // eight code units at a time.
    void string(const QString &text) {
        const char16_t *from = reinterpret_cast<const char16_t *>(text.constData());
        const char16_t *const end = from + text.size();
        reserve(1);
        *m_at++ = u'"';
#if defined(__SSE2__) || defined(_M_X64)
        // The subtraction below saturates at zero, so taking 0x1f away leaves 0 exactly for units
        // 0 to 0x1f: a newline (0x0a) gives 0 and counts as control, a space (0x20) gives 1 and
        // does not.
        const __m128i controlLimit = _mm_set1_epi16(0x1f);
        const __m128i quoteChar = _mm_set1_epi16('"');
        const __m128i backslashChar = _mm_set1_epi16('\\');
        while (end - from >= blockSize) {
            // Room for the full block stored below, which also covers the worst case of seven
            // plain units and one escape: 7 + 6 = 13 of the 14 reserved.
            reserve(blockSize + maxEscape);
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
            const __m128i control = _mm_cmpeq_epi16(_mm_subs_epu16(chunk, controlLimit), _mm_setzero_si128());
            const __m128i special = _mm_or_si128(control, _mm_or_si128(_mm_cmpeq_epi16(chunk, quoteChar),
                                                                      _mm_cmpeq_epi16(chunk, backslashChar)));
            // The mask has two bits per code unit, hence the halving below: a quote at index 3
            // sets bits 6 and 7, six zeros precede them, and 6 / 2 = 3 units are plain.
            const unsigned mask = unsigned(_mm_movemask_epi8(special));
            // The whole block is stored before the mask is looked at. If it holds a special unit,
            // m_at advances only past the plain ones, and the next writes overwrite the rest.
            _mm_storeu_si128(reinterpret_cast<__m128i *>(m_at), chunk);
            if (mask == 0) {
                m_at += blockSize;
                from += blockSize;
                continue;
            }
            // Keep the plain units before the first special one, then escape it.
            const int plain = std::countr_zero(mask) / 2;
            m_at += plain;
            from += plain;
            put(*from++);
        }
#endif
        // Takes the last units, fewer than eight, or the whole text where SSE2 is not available.
        while (from != end) {
            reserve(maxEscape);
            put(*from++);
        }
        reserve(1);
        *m_at++ = u'"';
    }
    void key(const QString &text) {
        string(text);
        raw(QLatin1String(":"));
    }
    // Writes the three members without surrounding braces, so that drafts can put "updatedAt"
    // beside them in the same object.
    void texts(const CodeFiles &files) {
        raw(QLatin1String("\"html\":"));
        string(files.html);
        raw(QLatin1String(",\"css\":"));
        string(files.css);
        raw(QLatin1String(",\"js\":"));
        string(files.js);
    }
    // Moves the buffer out, so this must be the last call on the Writer: m_at and m_limit no
    // longer belong to it afterwards.
    QString finish() {
        m_out.truncate(m_at - begin());
        return std::move(m_out);
    }

private:
    static constexpr qsizetype blockSize = 8;
    static constexpr qsizetype maxEscape = 6; // \u00XX

    // Does not reserve by itself; the caller must have left room for maxEscape units.
    void put(char16_t c) {
        static const char hex[] = "0123456789abcdef";
        if (c >= 0x20 && c != u'"' && c != u'\\') {
            *m_at++ = c;
            return;
        }
        *m_at++ = u'\\';
        switch (c) {
        case u'"': *m_at++ = u'"'; break;
        case u'\\': *m_at++ = u'\\'; break;
        case u'\b': *m_at++ = u'b'; break;
        case u'\f': *m_at++ = u'f'; break;
        case u'\n': *m_at++ = u'n'; break;
        case u'\r': *m_at++ = u'r'; break;
        case u'\t': *m_at++ = u't'; break;
        default:
            *m_at++ = u'u';
            *m_at++ = u'0';
            *m_at++ = u'0';
            *m_at++ = char16_t(hex[c >> 4]);
            *m_at++ = char16_t(hex[c & 15]);
        }
    }
    char16_t *begin() { return reinterpret_cast<char16_t *>(m_out.data()); }
    void reserve(qsizetype more) {
        if (m_limit - m_at < more) [[unlikely]]
            grow(more);
    }
    // Resizing may move the buffer, so the position is kept as an offset and both pointers are set
    // anew. The size grows by half, or to what is needed if that is more: a full buffer of 64
    // asked for 1 more unit becomes 96.
    Q_NEVER_INLINE void grow(qsizetype more) {
        const qsizetype used = m_at - begin();
        m_out.resize(std::max(m_out.size() + m_out.size() / 2, used + more));
        m_at = begin() + used;
        m_limit = begin() + m_out.size();
    }

    QString m_out;
    // The next unit to write; it stays between begin() and m_limit, which is one past the end of
    // the buffer.
    char16_t *m_at = nullptr;
    char16_t *m_limit = nullptr;
};

qsizetype textSize(const CodeFiles &files) { return files.html.size() + files.css.size() + files.js.size(); }

const QString recordPlace = QStringLiteral("Lokální záznam");

// The added constants stand for punctuation, member names and numbers. For a completed item, 24
// covers two quotes, a colon, a comma and a number of up to 20 characters. A low estimate costs a
// reallocation, not correctness.
qsizetype progressEstimate(const OrderedMap<qint64> &completed, const Drafts &drafts, const Projects &projects) {
    qsizetype estimate = 128;
    for (const auto &[key, time] : completed)
        estimate += key.size() + 24;
    for (const auto &[key, files] : drafts)
        estimate += key.size() + textSize(*files) + 64;
    for (const auto &project : projects)
        estimate += project->id.size() + project->name.size() + textSize(project->files) + 96;
    // The extra eighth leaves room for escapes, as a line break in a code text takes two units in
    // the output.
    return estimate + estimate / 8;
}

// "completed":{...},"drafts":{...},"projects":[...]
void writeProgress(Writer &out, const OrderedMap<qint64> &completed, const Drafts &drafts, const Projects &projects) {
    out.raw(QLatin1String("\"completed\":{"));
    bool first = true;
    for (const auto &[key, time] : completed) {
        if (!first)
            out.raw(QLatin1String(","));
        first = false;
        out.key(key);
        out.number(time);
    }

    out.raw(QLatin1String("},\"drafts\":{"));
    first = true;
    for (const auto &[key, files] : drafts) {
        if (!first)
            out.raw(QLatin1String(","));
        first = false;
        out.key(key);
        out.raw(QLatin1String("{"));
        out.texts(*files);
        out.raw(QLatin1String(",\"updatedAt\":"));
        out.number(files->updatedAt);
        out.raw(QLatin1String("}"));
    }

    out.raw(QLatin1String("},\"projects\":["));
    first = true;
    for (const auto &project : projects) {
        if (!first)
            out.raw(QLatin1String(","));
        first = false;
        out.raw(QLatin1String("{\"id\":"));
        out.string(project->id);
        out.raw(QLatin1String(",\"name\":"));
        out.string(project->name);
        // Here "updatedAt" belongs to the project, outside "files", whereas a draft holds it next
        // to its texts.
        out.raw(QLatin1String(",\"updatedAt\":"));
        out.number(project->files.updatedAt);
        out.raw(QLatin1String(",\"files\":{"));
        out.texts(project->files);
        out.raw(QLatin1String("}}"));
    }
    out.raw(QLatin1String("]"));
}

} // namespace

QString recordText(const QString &apiBase, bool darkMode, const QString &difficulty,
                   const OrderedMap<qint64> &completed, const Drafts &drafts, const Projects &projects) {
    // The estimate covers the collections, so the two settings of variable length are added to it.
    Writer out(progressEstimate(completed, drafts, projects) + apiBase.size() + difficulty.size());
    out.raw(QLatin1String("{\"apiBase\":"));
    out.string(apiBase);
    out.raw(darkMode ? QLatin1String(",\"darkMode\":true") : QLatin1String(",\"darkMode\":false"));
    out.raw(QLatin1String(",\"difficulty\":"));
    out.string(difficulty);
    out.raw(QLatin1String(","));
    writeProgress(out, completed, drafts, projects);
    out.raw(QLatin1String("}"));
    return out.finish();
}

QString syncRequestText(const OrderedMap<qint64> &completed, const Drafts &drafts, const Projects &projects) {
    Writer out(progressEstimate(completed, drafts, projects));
    out.raw(QLatin1String("{\"data\":{"));
    writeProgress(out, completed, drafts, projects);
    out.raw(QLatin1String("}}"));
    return out.finish();
}

// Missing or null members are not treated alike: apiBase keeps its value, darkMode and difficulty
// are set to defaults, and the collections are left as they are. Stored entries are added to the
// collections without clearing them first, so the owner must pass empty ones to get exactly what
// was stored.
void restoreRecord(const QString &text, const RecordFields &fields, qint64 nowMs) {
    // The whole text is parsed before any field is touched, so malformed JSON or a root that is
    // not an object changes nothing.
    const Json record = parseJsonText(text, recordPlace);
    if (!record.is_object())
        throw ZorviError(QStringLiteral("Lokální záznam má být objekt, je %1.").arg(jsonTypeName(record)));

    if (const Json *apiBase = presentMember(record, "apiBase")) {
        if (!apiBase->is_string())
            failMember(recordPlace, QStringLiteral("apiBase"), QStringLiteral("text nebo null"), *apiBase);
        fields.apiBase = toQString(*apiBase);
    }

    if (const Json *darkMode = presentMember(record, "darkMode")) {
        if (!darkMode->is_boolean())
            failMember(recordPlace, QStringLiteral("darkMode"), QStringLiteral("logická hodnota nebo null"), *darkMode);
        fields.darkMode = darkMode->get<bool>();
    } else {
        fields.darkMode = true;
    }

    if (const Json *difficulty = presentMember(record, "difficulty")) {
        if (!difficulty->is_string())
            failMember(recordPlace, QStringLiteral("difficulty"), QStringLiteral("text nebo null"), *difficulty);
        fields.difficulty = toQString(*difficulty);
    } else {
        fields.difficulty = QStringLiteral("Vše");
    }

    if (const Json *completed = presentMember(record, "completed")) {
        if (!completed->is_object())
            failMember(recordPlace, QStringLiteral("completed"), QStringLiteral("objekt nebo null"), *completed);
        // Counts the entries already there, since they stay.
        fields.completed.reserve(fields.completed.size() + qsizetype(completed->size()));
        for (auto it = completed->begin(); it != completed->end(); ++it) {
            const QString key = QString::fromStdString(it.key());
            if (!it->is_number())
                failMember(QStringLiteral("Lokální záznam, splněné položky"), key, QStringLiteral("číslo"), *it);
            // Any JSON number is accepted, so a time written as 1.5e3 is restored as 1500.
            fields.completed.insertOrAssign(key, truncatedInteger(*it));
        }
    }

    if (const Json *drafts = presentMember(record, "drafts")) {
        if (!drafts->is_object())
            failMember(recordPlace, QStringLiteral("drafts"), QStringLiteral("objekt nebo null"), *drafts);
        for (auto it = drafts->begin(); it != drafts->end(); ++it) {
            const QString key = QString::fromStdString(it.key());
            if (!it->is_object())
                failMember(QStringLiteral("Lokální záznam, koncepty"), key, QStringLiteral("objekt"), *it);
            // The draft is built completely before it is inserted, so one that fails to read
            // leaves no half-filled entry, while the drafts before it remain.
            auto files = std::make_unique<CodeFiles>(
                codeFilesFromJson(*it, nowMs, QStringLiteral("Lokální záznam, koncept \"%1\"").arg(key)));
            fields.drafts.insertOrAssign(key, std::move(files));
        }
    }

    if (const Json *projects = presentMember(record, "projects")) {
        if (!projects->is_array())
            failMember(recordPlace, QStringLiteral("projects"), QStringLiteral("pole nebo null"), *projects);
        // Used only to number projects from 1 in error messages.
        int index = 0;
        for (const Json &element : *projects) {
            ++index;
            const QString place = QStringLiteral("Lokální záznam, projekt č. %1").arg(index);
            if (!element.is_object())
                throw ZorviError(QStringLiteral("%1 má být objekt, je %2.").arg(place, jsonTypeName(element)));
            // Projects are appended in stored order without comparing ids, so two with the same id
            // both end up in the list.
            fields.projects.push_back(std::make_shared<UserProject>(userProjectFromJson(element, nowMs, place)));
        }
    }
}

} // namespace zorvi
