/*
 * Turns the quick-course JSON into checked structures, or throws at the first thing that doesn't
 * fit. parseQuickCourses() walks the courses, readCourse() their members and readQuestion() each
 * question, all through helpers that check presence and type before reading. A position text is
 * handed down on the way, so an error names the place, such as "kurz 2, otázka 3".
 * quickCompletionKey() stands apart and builds the key under which a solved question is recorded.
 */
#include "app/training/QuickCourses.h"

#include "app/core/Json.h"
#include "app/core/JsonText.h"
#include "app/platform/ZorviError.h"

#include <cstdint>

namespace zorvi {

namespace {

// Never returns, which the callers depend on: after a failed check they go straight on to use the
// iterator or value.
[[noreturn]] void fail(const QString &where, const QString &what) {
    throw ZorviError(QStringLiteral("Soubor rychlokurzů je poškozený (%1): %2").arg(where, what));
}

QString memberText(const Json &object, const char *key, const QString &where) {
    auto it = object.find(key);
    if (it == object.end())
        fail(where, QStringLiteral("chybí položka „%1“.").arg(QLatin1String(key)));
    if (!it->is_string())
        fail(where, QStringLiteral("položka „%1“ musí být text.").arg(QLatin1String(key)));
    return QString::fromStdString(it->get<std::string>());
}

// The reference points into the parsed document, so it is valid only while that document lives;
// parseQuickCourses() keeps it for the whole walk.
const Json &memberArray(const Json &object, const char *key, const QString &where) {
    auto it = object.find(key);
    if (it == object.end())
        fail(where, QStringLiteral("chybí položka „%1“.").arg(QLatin1String(key)));
    if (!it->is_array())
        fail(where, QStringLiteral("položka „%1“ musí být seznam.").arg(QLatin1String(key)));
    return *it;
}

QuickQuestion readQuestion(const Json &object, const QString &where) {
    if (!object.is_object())
        fail(where, QStringLiteral("otázka musí být objekt."));
    QuickQuestion q;
    q.question = memberText(object, "question", where);
    q.explain = memberText(object, "explain", where);
    // Options are read before the answer, whose range check needs their final count.
    for (const Json &option : memberArray(object, "options", where)) {
        if (!option.is_string())
            fail(where, QStringLiteral("každá možnost v „options“ musí být text."));
        q.options << QString::fromStdString(option.get<std::string>());
    }
    auto answer = object.find("answer");
    if (answer == object.end())
        fail(where, QStringLiteral("chybí položka „answer“."));
    if (!answer->is_number_integer())
        fail(where, QStringLiteral("položka „answer“ musí být celé číslo."));
    // With an answer outside the options no choice could ever be right, so
    // such a question is treated as broken data rather than shown.
    const bool negative = answer->is_number_unsigned() ? false : answer->get<std::int64_t>() < 0;
    // The sign is settled first, because a negative number read as unsigned would turn into a huge
    // one. With three options the answers 0, 1 and 2 pass, while 3 and -1 fail; with no options
    // every answer fails.
    const std::uint64_t index = negative ? 0 : answer->get<std::uint64_t>();
    if (negative || index >= std::uint64_t(q.options.size()))
        fail(where, QStringLiteral("odpověď „answer“ neukazuje na žádnou z možností."));
    // The cast loses nothing, since the index is below the number of options.
    q.answer = int(index);
    return q;
}

QuickCourse readCourse(const Json &object, const QString &where) {
    if (!object.is_object())
        fail(where, QStringLiteral("kurz musí být objekt."));
    QuickCourse c;
    c.id = memberText(object, "id", where);
    c.name = memberText(object, "name", where);
    c.subtitle = memberText(object, "subtitle", where);
    c.initials = memberText(object, "initials", where);
    const QString color = memberText(object, "color", where);
    if (!parseQuickColor(color, &c.color))
        fail(where, QStringLiteral("barva „%1“ není ve tvaru #RRGGBB.").arg(color));
    const Json &questions = memberArray(object, "questions", where);
    c.questions.reserve(questions.size());
    int i = 0;
    // Positions in messages count from 1, whereas completion keys count questions from 0.
    for (const Json &q : questions)
        c.questions.push_back(readQuestion(q, QStringLiteral("%1, otázka %2").arg(where).arg(++i)));
    return c;
}

} // namespace

bool parseQuickColor(const QString &text, QRgb *out) {
    QString digits = text;
    const qsizetype hash = digits.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        digits.remove(hash, 1);
    // Opaque alpha goes in front as text: "#0ea5e9" becomes "FF0ea5e9" and then 0xFF0EA5E9. The
    // size limit below counts these two digits, and 16 hexadecimal digits are the most that 64
    // bits can hold.
    digits.prepend(QStringLiteral("FF"));
    // Only plain hexadecimal digits: no sign, no "0x", no white space.
    if (digits.size() > 16)
        return false;
    std::uint64_t value = 0;
    for (QChar ch : digits) {
        const char16_t u = ch.unicode();
        const int d = (u >= '0' && u <= '9')   ? u - '0'
                      : (u >= 'a' && u <= 'f') ? u - 'a' + 10
                      : (u >= 'A' && u <= 'F') ? u - 'A' + 10
                                               : -1;
        if (d < 0)
            return false;
        // Moves the digits read so far up by four bits and puts the new one in the lowest place.
        value = value << 4 | std::uint64_t(d);
    }
    *out = QRgb(value & 0xFFFFFFFFu);
    return true;
}

std::vector<QuickCourse> parseQuickCourses(const QString &jsonText) {
    const Json doc = parseJsonText(jsonText, QStringLiteral("Soubor rychlokurzů"));
    if (!doc.is_array())
        throw ZorviError(QStringLiteral("Soubor rychlokurzů musí obsahovat seznam kurzů."));
    std::vector<QuickCourse> courses;
    courses.reserve(doc.size());
    int i = 0;
    // One bad course throws out of the loop and discards those already read, so callers get the
    // whole list or none of it.
    for (const Json &c : doc)
        courses.push_back(readCourse(c, QStringLiteral("kurz %1").arg(++i)));
    return courses;
}

// The key uses the question's position: the first question of a course with id "go" gets
// "arena-quick-go-0". Reordering questions in the file therefore moves their solved marks to other
// questions.
QString quickCompletionKey(const QString &courseId, int index) {
    return QStringLiteral("arena-quick-") + courseId + QLatin1Char('-') + QString::number(index);
}

} // namespace zorvi
