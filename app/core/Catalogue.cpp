/*
 * Turns the catalogue text into Course records from the outside in: parseCatalogue walks the
 * courses, readCourse their lessons, and readLesson the members, rules and tests of one lesson. A
 * Reader pairs one JSON object with a text saying where it stands, and each inner level extends
 * the place of the outer one, so an error spells out the whole path. Type errors throw at the
 * first one found, while the quiz and "available" fall back to defaults instead. The parsed
 * document has to stay alive for the whole walk, because the Readers only refer to it.
 */
#include "app/core/Catalogue.h"

#include "app/core/JsonText.h"
#include "app/platform/ZorviError.h"

#include <cmath>

namespace zorvi {

namespace {

// Reads one object of the catalogue; every failure names the place in the file.
class Reader {
public:
    // Keeps the object by reference but the place by value: a Reader must not outlive the JSON it
    // reads.
    Reader(const Json &object, QString place) : m_object(object), m_place(std::move(place)) {}

    // A null value pointer means the key is missing; otherwise the message names the type that was
    // found. For example, a second lesson "intro" without a title gives the place "kurz č. 1,
    // lekce č. 2 (intro)" and then: klíč "title" chybí (má být text).
    [[noreturn]] void fail(const char *key, const QString &expected, const Json *value) const {
        // Place and key go into one arg call, so a percent sequence inside the place, which can
        // carry a lesson id, is not taken for a marker.
        QString text = QStringLiteral("Katalog lekcí nelze načíst: %1: klíč \"%2\" ").arg(m_place, QLatin1String(key));
        if (!value)
            text += QStringLiteral("chybí (má být %1).").arg(expected);
        else
            text += QStringLiteral("má být %1, je %2.").arg(expected, jsonTypeName(*value));
        throw ZorviError(text);
    }

    // The member, or nullptr when it is absent or null (the same for optional keys).
    const Json *optional(const char *key) const { return presentMember(m_object, key); }

    // Looks the key up directly and not through optional(), so that a null is reported as a wrong
    // type and only a truly absent key as missing. An empty string passes.
    QString requiredString(const char *key) const {
        auto it = m_object.find(key);
        if (it == m_object.end())
            fail(key, QStringLiteral("text"), nullptr);
        if (!it->is_string())
            fail(key, QStringLiteral("text"), &*it);
        return toQString(*it);
    }

    // The fallback replaces only an absent or null member; an empty string in the file stays
    // empty.
    QString optionalString(const char *key, const QString &fallback) const {
        const Json *value = optional(key);
        if (!value)
            return fallback;
        if (!value->is_string())
            fail(key, QStringLiteral("text nebo null"), value);
        return toQString(*value);
    }

    // Takes the type test as a pointer to a Json member function, so one method serves arrays,
    // objects and strings. The result is nullptr for absent or null, and callers that only want
    // the type checked ignore it.
    const Json *optionalOf(const char *key, bool (Json::*isType)() const noexcept, const char *expected) const {
        const Json *value = optional(key);
        if (value && !((*value).*isType)())
            fail(key, QString::fromUtf8(expected), value);
        return value;
    }

    qint64 optionalInteger(const char *key, qint64 fallback) const {
        const Json *value = optional(key);
        if (!value)
            return fallback;
        // Refuses unsigned values above the signed maximum, which would otherwise turn negative in
        // the conversion: 9223372036854775807 passes, 9223372036854775808 fails.
        if (value->is_number_integer() && !(value->is_number_unsigned() && value->get<std::uint64_t>() > std::uint64_t(INT64_MAX)))
            return value->get<qint64>();
        fail(key, QStringLiteral("celé číslo nebo null"), value);
    }

    const QString &place() const { return m_place; }

private:
    const Json &m_object;
    QString m_place;
};

// The mini test takes what it can use and defaults the rest: the catalogue
// accepts any members in it.
LessonQuiz readQuiz(const Json &quiz) {
    LessonQuiz q;
    // Returning before present is set makes {} equal to a lesson without a quiz.
    if (quiz.empty())
        return q;
    q.present = true;
    // Choices that are not strings are shown as their JSON text, so 42 becomes "42" and true
    // becomes "true".
    const auto textOf = [](const Json &value) {
        return value.is_string() ? toQString(value) : QString::fromStdString(value.dump());
    };
    const auto question = quiz.find("question");
    q.question = question != quiz.end() && question->is_string() ? textOf(*question) : QStringLiteral("Mini test");
    const auto choices = quiz.find("choices");
    if (choices != quiz.end() && choices->is_array())
        for (const Json &choice : *choices)
            q.choices.append(textOf(choice));
    // A float is taken only when it is whole: 2.0 gives 2, while 2.5 or a string leaves the
    // default answer.
    const auto answer = quiz.find("answer");
    if (answer != quiz.end() && answer->is_number_integer())
        q.answer = answer->get<qint64>();
    else if (answer != quiz.end() && answer->is_number_float() && std::floor(answer->get<double>()) == answer->get<double>())
        q.answer = qint64(answer->get<double>());
    return q;
}

Lesson readLesson(const Json &object, const QString &place) {
    const Reader r(object, place);
    Lesson lesson;
    // The id is read first, with the bare position as place, so that the second Reader can put it
    // into all later messages about this lesson.
    lesson.id = r.requiredString("id");
    const Reader in(object, QStringLiteral("%1 (%2)").arg(place, lesson.id));
    lesson.title = in.requiredString("title");
    // The level must be a string, but its value is not kept. "checks" and "example" below are
    // likewise only checked for their type.
    in.requiredString("level");
    lesson.brief = in.requiredString("brief");
    lesson.task = in.requiredString("task");
    lesson.hint = in.requiredString("hint");
    lesson.html = in.optionalString("html", QString());
    lesson.css = in.optionalString("css", QString());
    lesson.js = in.optionalString("js", QString());
    lesson.minutes = in.optionalInteger("minutes", 10);
    in.optionalOf("checks", &Json::is_array, "pole nebo null");
    in.optionalOf("example", &Json::is_string, "text nebo null");
    lesson.mode = in.optionalString("mode", QStringLiteral("HTML"));
    if (const Json *quiz = in.optionalOf("quiz", &Json::is_object, "objekt nebo null"))
        lesson.quiz = readQuiz(*quiz);
    if (const Json *rules = in.optionalOf("validation", &Json::is_array, "pole nebo null")) {
        lesson.validation.reserve(rules->size());
        int index = 0;
        for (const Json &rule : *rules) {
            ++index;
            const QString rulePlace = QStringLiteral("%1, pravidlo č. %2").arg(in.place()).arg(index);
            if (!rule.is_object())
                throw ZorviError(QStringLiteral("Katalog lekcí nelze načíst: %1 má být objekt, je %2.")
                                     .arg(rulePlace, jsonTypeName(rule)));
            // The map orders members by key, so their order in the file does not reach
            // ruleFromMembers. Values must be strings; even a null fails here, unlike in the
            // optional members of the lesson.
            QMap<QString, QString> members;
            for (auto it = rule.begin(); it != rule.end(); ++it) {
                // This Reader exists only to word the failure like the others.
                if (!it->is_string())
                    Reader(rule, rulePlace).fail(it.key().c_str(), QStringLiteral("text"), &*it);
                members.insert(QString::fromStdString(it.key()), toQString(*it));
            }
            lesson.validation.push_back(ruleFromMembers(members));
        }
    }
    if (const Json *tests = in.optionalOf("tests", &Json::is_array, "pole nebo null")) {
        lesson.tests.reserve(tests->size());
        int index = 0;
        for (const Json &test : *tests) {
            ++index;
            const QString testPlace = QStringLiteral("%1, test č. %2").arg(in.place()).arg(index);
            if (!test.is_object())
                throw ZorviError(QStringLiteral("Katalog lekcí nelze načíst: %1 má být objekt, je %2.")
                                     .arg(testPlace, jsonTypeName(test)));
            const Reader t(test, testPlace);
            // Braces evaluate their elements from left to right, so a test lacking both members is
            // reported for its label.
            lesson.tests.push_back({t.requiredString("label"), t.requiredString("script")});
        }
    }
    return lesson;
}

Course readCourse(const Json &object, const QString &place) {
    const Reader r(object, place);
    Course course;
    // Required, though not stored in the Course.
    r.requiredString("id");
    course.name = r.requiredString("name");
    course.subtitle = r.optionalString("subtitle", QString());
    course.color = r.optionalString("color", QStringLiteral("#2563eb"));
    // Only a literal true makes the course available; 1, "true", null or a missing member all give
    // false without an error.
    auto available = object.find("available");
    course.available = available != object.end() && available->is_boolean() && available->get<bool>();
    if (const Json *lessons = r.optionalOf("lessons", &Json::is_array, "pole nebo null")) {
        course.lessons.reserve(lessons->size());
        int index = 0;
        for (const Json &lesson : *lessons) {
            ++index;
            const QString lessonPlace = QStringLiteral("%1, lekce č. %2").arg(place).arg(index);
            if (!lesson.is_object())
                throw ZorviError(QStringLiteral("Katalog lekcí nelze načíst: %1 má být objekt, je %2.")
                                     .arg(lessonPlace, jsonTypeName(lesson)));
            course.lessons.push_back(readLesson(lesson, lessonPlace));
        }
    }
    return course;
}

} // namespace

std::vector<Course> parseCatalogue(const QString &jsonText) {
    const Json document = parseJsonText(jsonText, QStringLiteral("Katalog lekcí"));
    if (!document.is_array())
        throw ZorviError(QStringLiteral("Katalog lekcí nelze načíst: má být pole kurzů, je %1.").arg(jsonTypeName(document)));
    std::vector<Course> courses;
    courses.reserve(document.size());
    int index = 0;
    for (const Json &course : document) {
        // Counted up before use, so messages number courses from 1.
        ++index;
        const QString place = QStringLiteral("kurz č. %1").arg(index);
        if (!course.is_object())
            throw ZorviError(QStringLiteral("Katalog lekcí nelze načíst: %1 má být objekt, je %2.").arg(place, jsonTypeName(course)));
        courses.push_back(readCourse(course, place));
    }
    return courses;
}

} // namespace zorvi
