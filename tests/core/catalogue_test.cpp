/*
 * Feeds JSON texts to parseCatalogue and checks the courses and lessons it returns, the defaults
 * it fills in and the messages it throws as ZorviError. Many texts start from one well-formed
 * course with one lesson, built by withLesson, with a small patch merged over it so that a case
 * changes one thing. The helper failure turns a rejected text into its message, which the table of
 * broken rules compares by fragment.
 */
#include "app/core/Catalogue.h"
#include "app/core/Json.h"
#include "app/platform/ZorviError.h"

#include <QFile>
#include <gtest/gtest.h>

namespace zorvi {

namespace {

// Holds six text keys and none of the optional ones; it parses as it stands, so a fault in a test
// comes from the patch laid over it.
Json baseLesson() {
    return Json::parse(R"({"id": "l1", "title": "T", "level": "1", "brief": "B", "task": "K", "hint": "H"})");
}
Json baseCourse() { return Json::parse(R"({"id": "c", "name": "Kurz", "lessons": []})"); }

// One course holding one lesson, with `patch` merged into the lesson ("null" patches set null).
QString withLesson(const char *patch, const char *coursePatch = "{}") {
    Json lesson = baseLesson();
    const Json changes = Json::parse(patch);
    lesson.merge_patch(changes);
    // Only the patch's own top-level keys are put back. A null deeper inside an object patch stays
    // removed by merge_patch, while arrays replace the old value whole and keep their nulls.
    for (const auto &[key, value] : changes.items())
        if (value.is_null())
            lesson[key] = nullptr; // merge_patch removes; keep an explicit null
    Json course = baseCourse();
    course["lessons"].push_back(lesson);
    // The course patch is applied after the lesson has been added, so a patch with lessons
    // replaces the array: {"lessons": [1]} leaves the number 1 as the only entry.
    course.merge_patch(Json::parse(coursePatch));
    return QString::fromStdString(Json::array({course}).dump());
}

// Gives back the message of a ZorviError, or an empty string when the text is accepted. An empty
// string contains none of the expected fragments, so a rule that lets its case through fails the
// check; other exceptions are not caught and fail the test.
QString failure(const QString &text) {
    try {
        parseCatalogue(text);
    } catch (const ZorviError &error) {
        return error.message();
    }
    return {};
}

} // namespace

TEST(Catalogue, lessonDefaultsApplyWhenOptionalKeysAreAbsentOrNull) {
    // The first patch leaves the optional keys out and the second sets each to null; both must end
    // in the same lesson, with 10 minutes and the mode HTML.
    for (const char *patch : {"{}", R"({"html": null, "css": null, "js": null, "minutes": null, "mode": null,
                                         "quiz": null, "validation": null, "checks": null, "example": null,
                                         "tests": null})"}) {
        const auto courses = parseCatalogue(withLesson(patch));
        ASSERT_EQ(courses.size(), 1u);
        ASSERT_EQ(courses[0].lessons.size(), 1u);
        const Lesson &l = courses[0].lessons[0];
        EXPECT_EQ(l.minutes, 10) << patch;
        EXPECT_EQ(l.mode, "HTML") << patch;
        EXPECT_FALSE(l.quiz.present) << patch;
        EXPECT_TRUE(l.validation.empty()) << patch;
        EXPECT_TRUE(l.tests.empty()) << patch;
        EXPECT_TRUE(l.html.isEmpty() && l.css.isEmpty() && l.js.isEmpty()) << patch;
    }
}

TEST(Catalogue, readsEveryFieldOfCoursesAndLessonsInFileOrder) {
    // The delimiter J is needed because the text holds x()", whose bracket and quote would end a
    // plain raw string. Unknown keys such as extra and note are ignored, and checks may mix
    // numbers and text.
    const QString text = QString::fromUtf8(R"J([
      {"id": "a", "name": "HTML", "subtitle": "Základy", "color": "#ff0000", "available": true, "extra": 1, "lessons": [
        {"id": "h1", "title": "Nadpisy", "level": "1", "brief": "b", "task": "t", "hint": "h", "html": "<p>",
         "css": "p{}", "js": "x()", "minutes": 7, "mode": "CSS", "checks": [1, "x"], "example": "e",
         "quiz": {"question": "Q?", "choices": ["a", "b"], "answer": 1},
         "validation": [{"label": "Má nadpis", "source": "html", "pattern": "<h1"}],
         "tests": [{"label": "Nadpis je vidět", "script": "return true;", "note": "ignored"},
                   {"label": "Druhý", "script": "return false;"}]},
        {"id": "h2", "title": "Odstavce", "level": "1", "brief": "b", "task": "t", "hint": "h"}]},
      {"id": "b", "name": "CSS", "subtitle": null, "color": null}
    ])J");
    const auto courses = parseCatalogue(text);
    ASSERT_EQ(courses.size(), 2u);
    EXPECT_EQ(courses[0].name, "HTML");
    EXPECT_EQ(courses[0].subtitle, QString::fromUtf8("Základy"));
    EXPECT_EQ(courses[0].color, "#ff0000");
    EXPECT_TRUE(courses[0].isOpen());
    ASSERT_EQ(courses[0].lessons.size(), 2u);
    const Lesson &l = courses[0].lessons[0];
    EXPECT_EQ(l.id, "h1");
    EXPECT_EQ(l.title, "Nadpisy");
    EXPECT_EQ(l.html, "<p>");
    EXPECT_EQ(l.css, "p{}");
    EXPECT_EQ(l.js, "x()");
    EXPECT_EQ(l.minutes, 7);
    EXPECT_EQ(l.mode, "CSS");
    EXPECT_TRUE(l.quiz.present);
    EXPECT_EQ(l.quiz.question, "Q?");
    EXPECT_EQ(l.quiz.choices, QStringList({"a", "b"}));
    EXPECT_EQ(l.quiz.answer, 1);
    ASSERT_EQ(l.validation.size(), 1u);
    EXPECT_EQ(l.validation[0].label, QString::fromUtf8("Má nadpis"));
    EXPECT_EQ(l.validation[0].pane, Pane::Html);
    EXPECT_EQ(l.validation[0].pattern, "<h1");
    ASSERT_EQ(l.tests.size(), 2u);
    EXPECT_EQ(l.tests[0].label, QString::fromUtf8("Nadpis je vidět"));
    EXPECT_EQ(l.tests[0].script, "return true;");
    EXPECT_EQ(l.tests[1].label, QString::fromUtf8("Druhý"));
    EXPECT_EQ(courses[0].lessons[1].id, "h2");
    EXPECT_TRUE(courses[0].lessons[1].tests.empty());
    // A null subtitle becomes an empty text and a null color the default colour; the missing
    // available and lessons keys give false and an empty list.
    EXPECT_EQ(courses[1].subtitle, "");
    EXPECT_EQ(courses[1].color, "#2563eb");
    EXPECT_FALSE(courses[1].available);
    EXPECT_TRUE(courses[1].lessons.empty());
}

TEST(Catalogue, aCourseIsAvailableOnlyForTheLiteralTrue) {
    // No value here is an error: the text "true" and the number 1 are accepted and read as not
    // available, whereas a wrong type for minutes or title fails the catalogue.
    struct Case { const char *patch; bool available; };
    const Case cases[] = {
        {R"({"available": true})", true},   {R"({"available": "true"})", false}, {R"({"available": 1})", false},
        {R"({"available": false})", false}, {R"({"available": null})", false},   {"{}", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(parseCatalogue(withLesson("{}", c.patch))[0].available, c.available) << c.patch;
}

TEST(Catalogue, anAvailableCourseWithoutLessonsIsNotOpen) {
    const auto courses = parseCatalogue(R"([{"id": "c", "name": "Kurz", "available": true}])");
    ASSERT_EQ(courses.size(), 1u);
    EXPECT_TRUE(courses[0].available);
    EXPECT_TRUE(courses[0].lessons.empty());
    // isOpen needs the available flag and at least one lesson, so the flag is kept as read and the
    // course still stays closed.
    EXPECT_FALSE(courses[0].isOpen());
}

TEST(Catalogue, anyBrokenRuleFailsTheWholeCatalogueAndSaysWhere) {
    // Expected texts are fragments. Positions count from one, and the lesson's id follows in
    // brackets when it could be read. 12.0 is refused like 12.5, since the parser keeps a number
    // written with a decimal point as a floating one.
    struct Case { QString text; const char *expected; };
    const Case cases[] = {
        {withLesson(R"({"minutes": 12.5})"), "kurz č. 1, lekce č. 1 (l1): klíč \"minutes\" má být celé číslo nebo null, je desetinné číslo."},
        {withLesson(R"({"minutes": 12.0})"), "\"minutes\" má být celé číslo"},
        {withLesson(R"({"minutes": "12"})"), "\"minutes\" má být celé číslo nebo null, je text"},
        {withLesson(R"({"validation": [{"label": "x", "source": "html", "pattern": 5}]})"),
         "lekce č. 1 (l1), pravidlo č. 1: klíč \"pattern\" má být text, je celé číslo."},
        {withLesson(R"({"validation": ["x"]})"), "pravidlo č. 1 má být objekt, je text."},
        {withLesson(R"({"validation": {}})"), "\"validation\" má být pole nebo null"},
        {withLesson(R"({"tests": {}})"), "\"tests\" má být pole nebo null"},
        {withLesson(R"({"tests": ["x"]})"), "lekce č. 1 (l1), test č. 1 má být objekt, je text."},
        {withLesson(R"({"tests": [{"label": "a"}]})"), "test č. 1: klíč \"script\" chybí (má být text)."},
        {withLesson(R"({"tests": [{"label": 1, "script": "x"}]})"), "test č. 1: klíč \"label\" má být text, je celé číslo."},
        {withLesson(R"({"quiz": []})"), "\"quiz\" má být objekt nebo null"},
        {withLesson(R"({"checks": "x"})"), "\"checks\" má být pole nebo null"},
        {withLesson(R"({"example": 3})"), "\"example\" má být text nebo null"},
        {withLesson(R"({"level": 1})"), "\"level\" má být text, je celé číslo."},
        {withLesson(R"({"title": null})"), "\"title\" má být text, je null."},
        {withLesson(R"({"html": false})"), "\"html\" má být text nebo null, je logická hodnota."},
        {withLesson(R"({"mode": 1})"), "\"mode\" má být text nebo null"},
        {withLesson("{}", R"({"id": 7})"), "kurz č. 1: klíč \"id\" má být text, je celé číslo."},
        {withLesson("{}", R"({"subtitle": 7})"), "\"subtitle\" má být text nebo null"},
        {withLesson("{}", R"({"lessons": {}})"), "\"lessons\" má být pole nebo null"},
        {withLesson("{}", R"({"lessons": [1]})"), "kurz č. 1, lekce č. 1 má být objekt, je celé číslo."},
        {R"([{"name": "x"}])", "kurz č. 1: klíč \"id\" chybí (má být text)."},
        {R"({"courses": []})", "má být pole kurzů, je objekt."},
        {R"([1])", "kurz č. 1 má být objekt"},
        {"[{\n  \"id\": ", "Katalog lekcí není platný JSON (řádek 2"},
        {"", "Katalog lekcí není platný JSON"},
    };
    for (const auto &c : cases) {
        const QString message = failure(c.text);
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.expected))) << c.text.toStdString() << "\n -> " << message.toStdString();
    }
    // A mini test's content is kept as it stands, so its depth is bounded too.
    QString deepQuiz = withLesson(R"({"quiz": {"question": "deep"}})");
    // The nesting is put in as text after the catalogue has been dumped, so withLesson never has
    // to parse or write it. 100000 levels are far past the limit of 1000 named in the message.
    deepQuiz.replace("\"deep\"", QString(100000, '[') + QString(100000, ']'));
    const QString deep = failure(deepQuiz);
    EXPECT_TRUE(deep.contains(QString::fromUtf8("hodnoty jsou vnořené hlouběji než 1000 úrovní"))) << deep.toStdString();
    // Everything before the faulty lesson was fine; nothing of it is kept.
    const QString lateFault = QString::fromUtf8(R"([{"id": "a", "name": "A"}, {"id": "b", "name": "B", "lessons": [1]}])");
    EXPECT_THROW(parseCatalogue(lateFault), ZorviError);
}

TEST(Catalogue, minutesAcceptsAnyIntegerIncludingLargeAndNegative) {
    struct Case { const char *patch; qint64 minutes; };
    // The largest value is 2^63 - 1, the top of qint64. One more is still an integer in JSON but
    // no longer fits, and must throw instead of wrapping to a negative number.
    const Case cases[] = {{R"({"minutes": 0})", 0}, {R"({"minutes": -3})", -3},
                          {R"({"minutes": 9223372036854775807})", 9223372036854775807LL}};
    for (const auto &c : cases)
        EXPECT_EQ(parseCatalogue(withLesson(c.patch))[0].lessons[0].minutes, c.minutes) << c.patch;
    EXPECT_THROW(parseCatalogue(withLesson(R"({"minutes": 9223372036854775808})")), ZorviError);
}

TEST(Catalogue, theShippedCatalogueLoads) {
    QFile file(QStringLiteral(ZORVI_SOURCE_DIR "/assets/lessons.json"));
    // A missing file skips the test; a present one that breaks a rule throws out of parseCatalogue
    // and fails it.
    if (!file.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no catalogue in assets/ yet";
    const auto courses = parseCatalogue(QString::fromUtf8(file.readAll()));
    EXPECT_FALSE(courses.empty());
}

} // namespace zorvi
