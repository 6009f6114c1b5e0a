// The shipped quick courses through the application's loader and through
// the zorvi-tool command that lesson authors use to check the file.

#include "app/core/Catalogue.h"
#include "app/core/Model.h"
#include "app/training/QuickCourses.h"
#include "tests/curriculum/QuizLengths.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryFile>

#include <cmath>

namespace zorvi {

namespace {

const QString kQuickCourses = QStringLiteral(ZORVI_SOURCE_DIR "/assets/arena_quick_courses.json");
const QString kTool = QStringLiteral(ZORVI_BINARY_DIR "/tools/zorvi-tool");

QString readText(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "cannot read " << path.toStdString();
    return QString::fromUtf8(file.readAll());
}

// Relative luminance, from 0 for black to 1 for white. Each channel is made linear before
// weighting, with a straight line near black: 10 gives 0.0392 and takes the straight part, 11
// gives 0.0431 and takes the power curve. Alpha plays no part.
double luminance(QRgb c) {
    auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(c)) + 0.7152 * channel(qGreen(c)) + 0.0722 * channel(qBlue(c));
}

// The swap puts the lighter colour on top, so the order of the arguments does not matter and the
// result is at least 1. White on black gives 1.05 / 0.05 = 21.
double contrast(QRgb a, QRgb b) {
    double la = luminance(a), lb = luminance(b);
    if (la < lb)
        std::swap(la, lb);
    return (la + 0.05) / (lb + 0.05);
}

struct ToolRun { int exitCode; QString out, err; };

// waitForFinished is also false when the tool could not be started, hence the errorString. The
// failure is recorded, and the caller still gets whatever output there is.
ToolRun runTool(const QStringList &args) {
    QProcess p;
    p.start(kTool, args);
    if (!p.waitForFinished(30000))
        ADD_FAILURE() << "zorvi-tool did not finish: " << p.errorString().toStdString();
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

TEST(QuickCourseContent, shippedFileHasSixTeachingCoursesOfTenQuestions) {
    const auto courses = parseQuickCourses(readText(kQuickCourses));
    ASSERT_GE(courses.size(), 6u);
    QSet<QString> fullNames;
    // Names are compared in lower case on both sides, so a difference in case alone does not make
    // a quick course distinct from a full one.
    for (const Course &c : parseCatalogue(readText(QStringLiteral(ZORVI_SOURCE_DIR "/assets/lessons.json"))))
        fullNames.insert(c.name.toLower());
    // The courses page draws its tiles on a deep navy; accents must stand out on it.
    const QRgb navy = qRgb(0x0f, 0x17, 0x2a);
    const QRegularExpression idForm(QStringLiteral("^[a-z0-9]+$"));
    QSet<QString> ids;
    for (const QuickCourse &c : courses) {
        SCOPED_TRACE(c.id.toStdString());
        EXPECT_TRUE(idForm.match(c.id).hasMatch()) << "ids are part of completion keys";
        EXPECT_FALSE(ids.contains(c.id)) << "duplicate id";
        ids.insert(c.id);
        EXPECT_FALSE(fullNames.contains(c.name.toLower())) << "a full course has this name";
        EXPECT_FALSE(c.subtitle.trimmed().isEmpty());
        EXPECT_FALSE(c.initials.isEmpty());
        EXPECT_LE(c.initials.size(), 3);
        // Has to be opaque because contrast ignores alpha: a translucent accent would blend with
        // the navy and stand out less than the ratio says.
        EXPECT_EQ(qAlpha(c.color), 255);
        // The navy has a luminance of about 0.009, so an accent needs roughly 0.215 or more to
        // reach 4.5.
        EXPECT_GE(contrast(c.color, navy), 4.5) << QColor(c.color).name().toStdString();
        EXPECT_GE(c.questions.size(), 10u);
        for (const QuickQuestion &q : c.questions) {
            SCOPED_TRACE(q.question.toStdString());
            EXPECT_FALSE(q.question.trimmed().isEmpty());
            // The explanation is the lesson of the question: more than a bare "right".
            EXPECT_GE(q.explain.size(), 60);
            EXPECT_GE(q.options.size(), 3);
            EXPECT_LE(q.options.size(), 4);
            EXPECT_EQ(QSet<QString>(q.options.begin(), q.options.end()).size(), q.options.size());
            EXPECT_GE(q.answer, 0);
            EXPECT_LT(q.answer, q.options.size());
        }
    }
}

TEST(QuickCourseContent, optionsDoNotGiveTheAnswerAwayByItsLength) {
    std::vector<QuizLengths> quizzes;
    // The message names a question by its course id and its index from 0. All courses are pooled,
    // so with 60 questions the right option may be the longest in at most 20.
    for (const QuickCourse &c : parseQuickCourses(readText(kQuickCourses)))
        for (size_t i = 0; i < c.questions.size(); ++i)
            quizzes.push_back({c.id + QLatin1Char('-') + QString::number(i), c.questions[i].options, int(c.questions[i].answer)});
    expectLengthsGiveNothingAway(quizzes);
}

TEST(QuickCourseContent, toolReportsCountsOfAGoodFileAndFailsOnABrokenOne) {
    const auto courses = parseQuickCourses(readText(kQuickCourses));
    size_t questions = 0;
    for (const auto &c : courses)
        questions += c.questions.size();
    const ToolRun good = runTool({"quick-courses", kQuickCourses});
    EXPECT_EQ(good.exitCode, 0) << good.err.toStdString();
    // Compared as text, spaces included; only the surrounding whitespace is trimmed. Six courses
    // of ten questions give {"courses": 6, "questions": 60}.
    EXPECT_EQ(good.out.trimmed(), QStringLiteral("{\"courses\": %1, \"questions\": %2}").arg(courses.size()).arg(questions));

    QTemporaryFile broken;
    ASSERT_TRUE(broken.open());
    // Well-formed JSON with bad content, such as a colour ending in "g" and no questions, so a
    // mere syntax check would not reject it.
    broken.write(R"([{"id": "x", "name": "X", "subtitle": "", "initials": "X", "color": "#12345g", "questions": []}])");
    // Writes the text out before the tool reads it. The file itself stays until broken goes out of
    // scope.
    broken.close();
    for (const QString &path : {broken.fileName(), QStringLiteral("/nonexistent/quick.json")}) {
        const ToolRun bad = runTool({"quick-courses", path});
        EXPECT_EQ(bad.exitCode, 1) << path.toStdString();
        EXPECT_TRUE(bad.out.isEmpty()) << bad.out.toStdString();
        EXPECT_FALSE(bad.err.trimmed().isEmpty()) << path.toStdString();
    }
}

} // namespace zorvi
