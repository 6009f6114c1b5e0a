/*
 * Feeds generated JSON text to the quick-course parser and checks both what it returns and what it
 * refuses. The tests start from one valid course, change it in memory, dump it to text and parse
 * that, so they exercise the same entry point as a real file. Refusal means a ZorviError for the
 * whole file, never a shorter list. The colour parser and the completion key are also called
 * directly.
 */
#include "app/core/Json.h"
#include "app/platform/ZorviError.h"
#include "app/training/QuickCourses.h"

#include <gtest/gtest.h>

#include <functional>

namespace zorvi {

namespace {

// The answer is an index from 0, and 2 is the last of these three options. Changing it to 3 is
// therefore the smallest step out of range, which a broken case below relies on.
Json validQuestion() {
    return Json{{"question", "Q?"}, {"explain", "Proto."}, {"options", {"a", "b", "c"}}, {"answer", 2}};
}

Json validCourse() {
    return Json{{"id", "py"},          {"name", "Python"},      {"subtitle", "Skripty"},
                {"initials", "Py"},    {"color", "#0ea5e9"},    {"questions", {validQuestion()}}};
}

QString text(const Json &doc) { return QString::fromStdString(doc.dump()); }

} // namespace

TEST(QuickCourses, validFileLoadsEveryMemberInOrder) {
    Json first = validCourse();
    // With a single option, 0 is the only answer in range. The text outside ASCII also checks that
    // UTF-8 survives the trip through dump() and the parser.
    first["questions"].push_back(Json{{"question", "Druhá"}, {"explain", "E"}, {"options", {"x"}}, {"answer", 0}});
    // A member the parser does not know must not make the course fail.
    first["extra"] = "ignored";
    Json empty = validCourse();
    empty["id"] = "sql";
    empty["color"] = "22c55e";
    empty["questions"] = Json::array();

    const auto courses = parseQuickCourses(text(Json{first, empty}));
    ASSERT_EQ(courses.size(), 2u);
    const QuickCourse &c = courses[0];
    EXPECT_EQ(c.id, "py");
    EXPECT_EQ(c.name, "Python");
    EXPECT_EQ(c.subtitle, "Skripty");
    EXPECT_EQ(c.initials, "Py");
    EXPECT_EQ(c.color, 0xFF0EA5E9u);
    ASSERT_EQ(c.questions.size(), 2u);
    EXPECT_EQ(c.questions[0].question, "Q?");
    EXPECT_EQ(c.questions[0].explain, "Proto.");
    EXPECT_EQ(c.questions[0].options, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(c.questions[0].answer, 2);
    EXPECT_EQ(c.questions[1].question, QString::fromUtf8("Druhá"));
    // A course without questions loads; its tile simply counts zero.
    EXPECT_EQ(courses[1].id, "sql");
    EXPECT_TRUE(courses[1].questions.empty());
    EXPECT_EQ(courses[1].color, 0xFF22C55Eu);
    EXPECT_TRUE(parseQuickCourses("[]").empty());
}

TEST(QuickCourses, colourRemovesOnlyTheFirstHashAndPutsFullAlphaInFront) {
    struct Case { const char *text; bool ok; QRgb value; };
    // The remaining digits are read as hex behind "FF": "0ea5e" gives FF0EA5E, that is 0x0FF0EA5E.
    // One hash goes wherever it stands, so "0e#a5e9" passes while "##0ea5e9" keeps a hash and
    // fails. The space, minus and "0x" rows cover prefixes that a lenient number parser might
    // accept, and the 17 digits overflow the value.
    const Case cases[] = {
        {"#0ea5e9", true, 0xFF0EA5E9u},
        {"0ea5e9", true, 0xFF0EA5E9u},
        {"#0EA5E9", true, 0xFF0EA5E9u},
        {"0e#a5e9", true, 0xFF0EA5E9u},
        {"#0ea5e", true, 0x0FF0EA5Eu}, // five digits shift the "FF" into red
        {"##0ea5e9", false, 0},
        {"#zzzzzz", false, 0},
        {"# 0ea5e9", false, 0},
        {"#-0ea5e9", false, 0},
        {"0x0ea5e9", false, 0},
        {"#12345678901234567", false, 0},
    };
    for (const auto &c : cases) {
        QRgb value = 0;
        EXPECT_EQ(parseQuickColor(c.text, &value), c.ok) << c.text;
        if (c.ok)
            EXPECT_EQ(value, c.value) << c.text;
        // The same text also goes through the file loader, so both paths must agree: a false
        // result from parseQuickColor becomes an exception there.
        Json course = validCourse();
        course["color"] = c.text;
        if (c.ok)
            EXPECT_EQ(parseQuickCourses(text(Json{course}))[0].color, c.value) << c.text;
        else
            EXPECT_THROW(parseQuickCourses(text(Json{course})), ZorviError) << c.text;
    }
}

TEST(QuickCourses, anyBrokenMemberFailsTheWholeLoad) {
    using Edit = std::function<void(Json &)>;
    // Turns an edit of a question into an edit of its course, applied to the first question. The
    // inner edit is captured by value because the returned function outlives the parameter.
    auto onQuestion = [](Edit edit) { return Edit([edit](Json &c) { edit(c["questions"][0]); }); };
    struct Case { const char *why; Edit edit; };
    // Each edit spoils one thing in an otherwise valid course, so a case that loads points
    // straight at the check that is gone.
    const Case cases[] = {
        {"missing id", [](Json &c) { c.erase("id"); }},
        {"missing name", [](Json &c) { c.erase("name"); }},
        {"missing subtitle", [](Json &c) { c.erase("subtitle"); }},
        {"missing initials", [](Json &c) { c.erase("initials"); }},
        {"missing color", [](Json &c) { c.erase("color"); }},
        {"missing questions", [](Json &c) { c.erase("questions"); }},
        {"id is a number", [](Json &c) { c["id"] = 7; }},
        {"subtitle is null", [](Json &c) { c["subtitle"] = nullptr; }},
        {"initials is an array", [](Json &c) { c["initials"] = Json::array({"P"}); }},
        {"questions is an object", [](Json &c) { c["questions"] = Json{{"0", validQuestion()}}; }},
        {"question is not an object", [](Json &c) { c["questions"].push_back("otázka"); }},
        {"missing question", onQuestion([](Json &q) { q.erase("question"); })},
        {"missing explain", onQuestion([](Json &q) { q.erase("explain"); })},
        {"missing options", onQuestion([](Json &q) { q.erase("options"); })},
        {"missing answer", onQuestion([](Json &q) { q.erase("answer"); })},
        {"explain is a number", onQuestion([](Json &q) { q["explain"] = 1; })},
        {"options is a string", onQuestion([](Json &q) { q["options"] = "a, b"; })},
        {"option is a number", onQuestion([](Json &q) { q["options"][1] = 2; })},
        {"answer is a string", onQuestion([](Json &q) { q["answer"] = "2"; })},
        {"answer has a fraction", onQuestion([](Json &q) { q["answer"] = 1.5; })},
        {"answer past the options", onQuestion([](Json &q) { q["answer"] = 3; })},
        {"negative answer", onQuestion([](Json &q) { q["answer"] = -1; })},
        {"bad colour", [](Json &c) { c["color"] = "#0ea5g9"; }},
    };
    for (const auto &c : cases) {
        // A fresh course for each case keeps one edit from hiding the effect of the next.
        Json broken = validCourse();
        c.edit(broken);
        // The broken course sits behind a good one: nothing of the file may load.
        EXPECT_THROW(parseQuickCourses(text(Json{validCourse(), broken})), ZorviError) << c.why;
    }
    // The control: the same pair without an edit loads, so the exceptions above come from the
    // edits. Both courses have the id "py", so a repeated id is accepted.
    ASSERT_NO_THROW(parseQuickCourses(text(Json{validCourse(), validCourse()})));
}

TEST(QuickCourses, fileThatIsNotAnArrayOfObjectsFails) {
    // Covers text that is not JSON, a top level that is not an array, and an array whose element
    // is not an object.
    const char *const texts[] = {"", "[{", "{}", R"("kurzy")", "null", "[3]", "[[]]", "[null]"};
    for (const char *t : texts)
        EXPECT_THROW(parseQuickCourses(QString::fromUtf8(t)), ZorviError) << t;
    try {
        // The prefix takes 14 columns, so column 1013, counted from 1, is the 999th repeated
        // bracket. With the outer array and object that is level 1001: parsing must stop there
        // with an ordinary error instead of following all the levels.
        parseQuickCourses("[{\"questions\":" + QString(100000, '[') + QString(100000, ']') + "}]");
        ADD_FAILURE() << "a file nested 100,000 levels deep loaded";
    } catch (const ZorviError &error) {
        EXPECT_TRUE(error.message().startsWith(QString::fromUtf8("Soubor rychlokurzů není platný JSON (řádek 1, sloupec 1013)")))
            << error.message().toStdString();
    }
}

TEST(QuickCourses, completionKeyJoinsPrefixCourseAndDecimalIndex) {
    // The page tests mark a question as done under this key, so a change of format would leave
    // progress recorded under the old one unmatched.
    EXPECT_EQ(quickCompletionKey("python", 0), "arena-quick-python-0");
    EXPECT_EQ(quickCompletionKey("sql", 12), "arena-quick-sql-12");
}

} // namespace zorvi
