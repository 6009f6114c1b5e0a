// The shipped lessons against the application's own catalogue loader and
// checker: every starter fails, every reference solution and its variants
// pass, and typical beginner mistakes fail.

#include "app/core/Catalogue.h"
#include "app/core/Json.h"
#include "app/learn/Checker.h"
#include "tests/curriculum/QuizLengths.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QJSEngine>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace zorvi {

namespace {

// ADD_FAILURE records the failed open but does not stop the test, so the caller then goes on with
// an empty string.
QString readText(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "cannot read " << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

const QString kCatalogue = QStringLiteral(ZORVI_SOURCE_DIR "/assets/lessons.json");
const QString kSolutions = QStringLiteral(ZORVI_SOURCE_DIR "/tests/curriculum/fixtures/solutions.json");

// Parsed once, on first use, and shared by the tests. The vector is never changed afterwards, so
// pointers and references to its lessons stay valid for the whole run.
const std::vector<Course> &courses() {
    static const std::vector<Course> loaded = parseCatalogue(readText(kCatalogue));
    return loaded;
}

QString text(const Json &value) { return QString::fromStdString(value.get<std::string>()); }

// A fixture's panes. A pane it gives replaces the lesson's starter text; its
// "replace" member instead edits the reference solution ({"css": [[from, to], ...]}),
// so a variant or a mistake shows only what differs. Every "from" must occur.
CodeFiles filesOf(const Lesson &lesson, const Json &fixture, const Json &panes) {
    // The starter text is the base, so a pane that the fixture leaves out keeps what the learner
    // is given. The order of the members is html, css, js.
    CodeFiles files{lesson.html, lesson.css, lesson.js};
    const auto apply = [](CodeFiles &f, const Json &p) {
        if (p.contains("html"))
            f.html = text(p["html"]);
        if (p.contains("css"))
            f.css = text(p["css"]);
        if (p.contains("js"))
            f.js = text(p["js"]);
    };
    // Without "replace" the panes lie directly on the starter, not on the solution: a fixture that
    // gives only "css" is checked with the starter's html and js.
    if (!panes.contains("replace")) {
        apply(files, panes);
        return files;
    }
    // The order matters: first the solution, then whole panes the fixture gives itself, and last
    // the edits, which therefore search the text left by both earlier steps.
    apply(files, fixture["solution"]);
    apply(files, panes);
    for (const auto &[pane, edits] : panes["replace"].items()) {
        // A reference, so the edits change files itself. Any pane name other than "html" or "css"
        // ends up in the js pane.
        QString &t = pane == "html" ? files.html : pane == "css" ? files.css : files.js;
        for (const Json &edit : edits) {
            const QString from = text(edit[0]);
            // An edit that no longer matches would leave the solution unchanged, and a mistake
            // would then be tested with correct code. The check reports this but lets the
            // remaining edits run.
            EXPECT_TRUE(t.contains(from)) << "stale edit in " << pane << ": " << from.toStdString();
            // Replaces every occurrence, not just the first, and each edit works on the result of
            // the one before: [["a", "b"], ["b", "c"]] turns "a" into "c".
            t.replace(from, text(edit[1]));
        }
    }
    return files;
}

std::string shown(const QStringList &lines) { return lines.join(QStringLiteral("\n  ")).toStdString(); }

// Looks for the line that reports an unusable rule in the lesson itself. Such a line also starts
// with a cross, so without this a mistake could seem rightly rejected when only the rule is
// broken.
bool hasInvalidRule(const QStringList &lines) {
    for (const QString &line : lines)
        if (line.startsWith(QStringLiteral("✕ Neplatné pravidlo kontroly")))
            return true;
    return false;
}

bool blank(const QString &s) { return s.trimmed().isEmpty(); }

} // namespace

TEST(Curriculum, catalogueHasTheThreeOpenCoursesInOrder) {
    const QStringList names{"HTML", "CSS", "JavaScript"};
    // ASSERT rather than EXPECT, because the loop indexes names by course and a surplus course
    // would read past its end.
    ASSERT_EQ(courses().size(), size_t(names.size()));
    const QRegularExpression colour(QStringLiteral("^#[0-9a-fA-F]{6}$"));
    for (size_t i = 0; i < courses().size(); ++i) {
        const Course &c = courses()[i];
        EXPECT_EQ(c.name, names[qsizetype(i)]);
        EXPECT_TRUE(c.available) << c.name.toStdString();
        EXPECT_GE(c.lessons.size(), 22u) << c.name.toStdString();
        EXPECT_TRUE(colour.match(c.color).hasMatch()) << c.color.toStdString();
        EXPECT_FALSE(blank(c.subtitle)) << c.name.toStdString();
    }
}

TEST(Curriculum, everyLessonIsCompleteWithAUniqueStableId) {
    // "level" is required by the format but not kept in Lesson; read it raw.
    const Json raw = Json::parse(readText(kCatalogue).toStdString());
    // Course prefix, two digits, then one or more lower-case words joined by single hyphens:
    // "css-03-box-model" matches, while "css-3-box" and "css-03-box-" do not.
    const QRegularExpression idForm(QStringLiteral("^(html|css|js)-\\d\\d-[a-z0-9]+(-[a-z0-9]+)*$"));
    const QSet<QString> modes{"HTML", "CSS", "JavaScript"};
    const QSet<QString> panes{"html", "css", "js"};
    QSet<QString> ids;
    // The positions ci and li tie a loaded lesson to its raw JSON, so this relies on
    // parseCatalogue keeping the courses and lessons in file order.
    for (size_t ci = 0; ci < courses().size(); ++ci) {
        for (size_t li = 0; li < courses()[ci].lessons.size(); ++li) {
            const Lesson &l = courses()[ci].lessons[li];
            SCOPED_TRACE(l.id.toStdString());
            EXPECT_TRUE(idForm.match(l.id).hasMatch());
            EXPECT_FALSE(ids.contains(l.id)) << "duplicate id";
            ids.insert(l.id);
            const Json &level = raw[ci]["lessons"][li]["level"];
            EXPECT_FALSE(level.get<std::string>().empty());
            EXPECT_FALSE(blank(l.title));
            EXPECT_FALSE(blank(l.task));
            EXPECT_FALSE(blank(l.hint));
            EXPECT_TRUE(l.brief.contains(QStringLiteral("\nPříklad:\n"))) << "brief without an example";
            EXPECT_GT(l.minutes, 0);
            EXPECT_TRUE(modes.contains(l.mode)) << l.mode.toStdString();
            ASSERT_GE(l.validation.size(), 1u);
            EXPECT_LE(l.validation.size(), 5u);
            // Defaults would hide a missing member in the loaded rule and quiz; read them raw.
            const Json &rawLesson = raw[ci]["lessons"][li];
            // Equal counts show that the loader dropped no rule, so the checks on the raw rules
            // below cover the same rules as those on the loaded lesson.
            ASSERT_EQ(rawLesson["validation"].size(), l.validation.size());
            for (const Json &r : rawLesson["validation"]) {
                // Presence is asserted first because indexing a const Json with a missing key is
                // not allowed and would not yield a null.
                ASSERT_TRUE(r.contains("label") && r.contains("source") && r.contains("pattern")) << r.dump();
                EXPECT_FALSE(blank(text(r["label"])));
                EXPECT_TRUE(panes.contains(text(r["source"]))) << r["source"].dump();
                EXPECT_FALSE(blank(text(r["pattern"])));
            }
            const Json &quiz = rawLesson["quiz"];
            ASSERT_TRUE(quiz.is_object());
            ASSERT_TRUE(quiz.contains("question") && quiz["question"].is_string());
            EXPECT_FALSE(blank(text(quiz["question"])));
            const Json &choices = quiz["choices"];
            ASSERT_TRUE(choices.is_array());
            EXPECT_GE(choices.size(), 3u);
            EXPECT_LE(choices.size(), 4u);
            // The set swallows repeats, so a smaller size than the list betrays them: four choices
            // with two alike leave three entries.
            QSet<QString> distinct;
            for (const Json &c : choices) {
                ASSERT_TRUE(c.is_string());
                EXPECT_FALSE(blank(text(c)));
                distinct.insert(text(c));
            }
            EXPECT_EQ(distinct.size(), qsizetype(choices.size())) << "repeated choice";
            ASSERT_TRUE(quiz["answer"].is_number_integer());
            // Read as a signed number, so that -1 stays negative and fails the lower bound instead
            // of wrapping to a huge index. With three choices the valid answers are 0 to 2.
            const auto answer = quiz["answer"].get<std::int64_t>();
            EXPECT_GE(answer, 0);
            EXPECT_LT(answer, std::int64_t(choices.size()));
        }
    }
}

TEST(Curriculum, everyLessonCarriesBehaviourTestsForItsTask) {
    // The loader ignores "tests"; read them raw, as an older reader would skip them.
    const Json raw = Json::parse(readText(kCatalogue).toStdString());
    for (const Json &course : raw) {
        for (const Json &lesson : course["lessons"]) {
            SCOPED_TRACE(lesson["id"].get<std::string>());
            ASSERT_TRUE(lesson.contains("tests") && lesson["tests"].is_array());
            EXPECT_GE(lesson["tests"].size(), 1u);
            // Labels need to be unique within a lesson only. The whole-check test below recognises
            // a failed behaviour test by its label, and two alike could not be told apart.
            QSet<QString> labels;
            for (const Json &t : lesson["tests"]) {
                ASSERT_TRUE(t.is_object() && t["label"].is_string() && t["script"].is_string());
                EXPECT_FALSE(blank(text(t["label"])));
                EXPECT_FALSE(blank(text(t["script"])));
                EXPECT_FALSE(labels.contains(text(t["label"]))) << "repeated label";
                labels.insert(text(t["label"]));
            }
        }
    }
}

TEST(Curriculum, miniTestsDoNotGiveTheAnswerAwayByItsLength) {
    // The lessons of all courses go into one set, since the share of longest answers is judged
    // over the whole set. With 66 quizzes the right option may be the longest in at most 22,
    // because 22 * 3 is still 66.
    std::vector<QuizLengths> quizzes;
    for (const Course &course : courses())
        for (const Lesson &l : course.lessons)
            quizzes.push_back({l.id, l.quiz.choices, int(l.quiz.answer)});
    expectLengthsGiveNothingAway(quizzes);
}

TEST(Curriculum, starterFailsWhileReferenceSolutionsAndVariantsPassAndMistakesFail) {
    const Json fixtures = Json::parse(readText(kSolutions).toStdString());
    QSet<QString> covered;
    for (const Course &course : courses()) {
        for (const Lesson &l : course.lessons) {
            SCOPED_TRACE(l.id.toStdString());
            // Stops before the lookup below, which needs the key to exist.
            ASSERT_TRUE(fixtures.contains(l.id.toStdString())) << "no reference solution";
            covered.insert(l.id);
            const Json &f = fixtures[l.id.toStdString()];

            // Only the lesson's rules count here; the behaviour tests come in with the whole check
            // in the next test.
            const LessonCheck starterCheck = evaluateLesson(l, CodeFiles{l.html, l.css, l.js});
            const QStringList starter = starterCheck.lines();
            EXPECT_FALSE(starterCheck.passed()) << "starter already passes";
            EXPECT_FALSE(hasInvalidRule(starter)) << shown(starter);
            // A starter page must not greet the learner with a nesting complaint.
            EXPECT_FALSE(starter.contains(QStringLiteral("✕ Zkontroluj uzavírání HTML značek"))) << shown(starter);

            ASSERT_GE(f["variants"].size(), 3u);
            ASSERT_GE(f["mistakes"].size(), 3u);
            // Holds pointers into fixtures, which outlives the loop, so no JSON is copied. The
            // text beside each pointer only names the case in a failure message.
            std::vector<std::pair<std::string, const Json *>> correct{{"solution", &f["solution"]}};
            for (size_t i = 0; i < f["variants"].size(); ++i)
                correct.emplace_back("variant " + std::to_string(i + 1), &f["variants"][i]);
            for (const auto &[what, panes] : correct) {
                const LessonCheck check = evaluateLesson(l, filesOf(l, f, *panes));
                EXPECT_TRUE(check.passed()) << what << ":\n  " << shown(check.lines());
            }
            for (const Json &m : f["mistakes"]) {
                const LessonCheck check = evaluateLesson(l, filesOf(l, f, m));
                // "caughtBy" names the later check (a behaviour test, the syntax line) that
                // alone rejects the mistake: the rules are meant to let it through.
                if (m.contains("caughtBy"))
                    EXPECT_TRUE(check.passed()) << "the rules already reject: " << m["why"].get<std::string>()
                                                << "\n  " << shown(check.lines());
                else
                    EXPECT_FALSE(check.passed()) << "mistake passes: " << m["why"].get<std::string>();
                // Applies to both branches: a mistake has to fail because of what it contains, not
                // because a rule could not be applied.
                EXPECT_FALSE(hasInvalidRule(check.lines())) << shown(check.lines());
            }
        }
    }
    // Each lesson was found in the fixtures above, so equal counts leave no room for a fixture
    // whose lesson was renamed or removed.
    EXPECT_EQ(covered.size(), qsizetype(fixtures.size())) << "fixtures for lessons that do not exist";
}

TEST(Curriculum, theWholeCheckAgreesWithTheTeacherOnEveryCase) {
    // Every case through zorvi-tool verify, which runs the editor's whole check
    // (rules, syntax lines, behaviour tests) in the web engine off screen.
    const Json fixtures = Json::parse(readText(kSolutions).toStdString());
    // One expected verdict, matched to the tool's answer by position alone. The lesson pointer
    // leads into courses(); caughtBy stays empty for correct cases and for mistakes that name no
    // later check.
    struct Case {
        const Lesson *lesson;
        std::string what;
        bool correct;
        std::string caughtBy;
    };
    std::vector<Case> cases;
    std::string input;
    // Adds the input line and its case together, which keeps both lists in step. dump() without an
    // indent escapes the line breaks inside the code, so each case takes exactly one line.
    auto ask = [&](const Lesson &l, const CodeFiles &files, std::string what, bool correct, std::string caughtBy) {
        const Json line = {{"lesson", l.id.toStdString()},
                           {"html", files.html.toStdString()},
                           {"css", files.css.toStdString()},
                           {"js", files.js.toStdString()}};
        input += line.dump() + "\n";
        cases.push_back({&l, std::move(what), correct, std::move(caughtBy)});
    };
    for (const Course &course : courses()) {
        for (const Lesson &l : course.lessons) {
            const Json &f = fixtures[l.id.toStdString()];
            ask(l, CodeFiles{l.html, l.css, l.js}, "starter", false, "");
            ask(l, filesOf(l, f, f["solution"]), "solution", true, "");
            for (size_t i = 0; i < f["variants"].size(); ++i)
                ask(l, filesOf(l, f, f["variants"][i]), "variant " + std::to_string(i + 1), true, "");
            // Each mistake is expected to fail here, including those with "caughtBy" that the
            // rules alone let through in the test above.
            for (const Json &m : f["mistakes"])
                ask(l, filesOf(l, f, m), "mistake: " + m["why"].get<std::string>(), false, m.value("caughtBy", ""));
        }
    }

    QProcess tool;
    tool.start(QStringLiteral(ZORVI_BINARY_DIR "/tools/zorvi-tool"), {QStringLiteral("verify")});
    ASSERT_TRUE(tool.waitForStarted(10000));
    tool.write(QByteArray::fromStdString(input));
    // Ends the tool's standard input after the pending data is written, so that a reader waiting
    // for the end of input does not wait until the timeout.
    tool.closeWriteChannel();
    // Up to ten minutes, as a single run handles all the cases.
    ASSERT_TRUE(tool.waitForFinished(600000));
    EXPECT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QStringList out = QString::fromUtf8(tool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // One output line per case. With a line missing or extra, every later answer would be compared
    // with the wrong case, so the test stops here.
    ASSERT_EQ(out.size(), qsizetype(cases.size()));

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.lesson->id.toStdString() + " " + c.what);
        QStringList lines;
        for (const Json &line : Json::parse(out[qsizetype(i)].toStdString()))
            lines << text(line);
        // all_of is true for an empty range, so the emptiness check keeps a case without any
        // result lines from counting as passed.
        const bool passed = !lines.isEmpty() && std::all_of(lines.begin(), lines.end(), [](const QString &s) { return s.startsWith(QStringLiteral("✓")); });
        EXPECT_EQ(passed, c.correct) << shown(lines);
        // The verdict alone does not show which check rejected the mistake. For "syntax" one of
        // the two syntax lines must be there: an error in the JavaScript or a missing closing
        // brace in the CSS. Only their beginnings are compared, so further detail may follow.
        if (c.caughtBy == "syntax") {
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString &s) {
                return s.startsWith(QStringLiteral("✕ V JavaScriptu je chyba: ")) ||
                       s.startsWith(QStringLiteral("✕ V CSS chybí uzavírací závorka"));
            })) << shown(lines);
        } else if (c.caughtBy == "behaviour") {
            // Here the full line has to match, a cross and then the label of one of the lesson's
            // own behaviour tests.
            EXPECT_TRUE(std::any_of(c.lesson->tests.begin(), c.lesson->tests.end(), [&](const BehaviourTest &t) {
                return lines.contains(QStringLiteral("✕ ") + t.label);
            })) << shown(lines);
        }
    }
}

TEST(Curriculum, starterAndCorrectScriptsAreValidJavaScript) {
    // A variant that only passes the rules but would not run teaches nothing.
    const Json fixtures = Json::parse(readText(kSolutions).toStdString());
    QJSEngine engine;
    // The line break before the closing brace matters: without it, a script ending in a // comment
    // would swallow the brace and be reported as invalid.
    auto parses = [&engine](const QString &js) {
        // Wrapped in a function that is never called: a syntax check without running DOM code.
        const QJSValue result = engine.evaluate(QStringLiteral("(function () {\n") + js + QStringLiteral("\n})"));
        // evaluate returns an error object when the code does not parse; otherwise the result is
        // the function itself, which is no error.
        return !result.isError();
    };
    for (const Course &course : courses()) {
        for (const Lesson &l : course.lessons) {
            SCOPED_TRACE(l.id.toStdString());
            EXPECT_TRUE(parses(l.js)) << "starter";
            const Json &f = fixtures[l.id.toStdString()];
            std::vector<const Json *> correct{&f["solution"]};
            for (const Json &v : f["variants"])
                correct.push_back(&v);
            for (const Json *panes : correct)
                EXPECT_TRUE(parses(filesOf(l, f, *panes).js)) << filesOf(l, f, *panes).js.toStdString();
        }
    }
    // Shows that parses can say no at all; if it accepted everything, the checks above would prove
    // nothing.
    EXPECT_FALSE(parses(QStringLiteral("if (x < 1 {")));
}

} // namespace zorvi
