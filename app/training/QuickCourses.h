#pragma once

// Quick courses: short multiple-choice quizzes on languages without a full
// course, read from the packaged "assets/arena_quick_courses.json".

#include <QRgb>
#include <QString>
#include <QStringList>
#include <vector>

namespace zorvi {

struct QuickQuestion {
    QString question;
    QString explain; // shown after a correct answer
    QStringList options;
    int answer = 0; // index into options; always within range after loading
};

struct QuickCourse {
    QString id; // part of the completion keys
    QString name;
    QString subtitle;
    QString initials;
    QRgb color = 0;
    std::vector<QuickQuestion> questions;
};

// Decodes the whole file. Any missing or mistyped member, a top level that is
// not an array, a colour that does not parse, an option that is not a text or
// an answer outside the options throws ZorviError; nothing partial is returned.
// A course may have no questions.
std::vector<QuickCourse> parseQuickCourses(const QString &jsonText);

// "#0ea5e9" and "0ea5e9" both give 0xFF0EA5E9: only the first "#" is removed,
// then "FF" is put in front. Returns false when the digits do not parse.
bool parseQuickColor(const QString &text, QRgb *out);

// Key of question index of a course in the completed-items set.
QString quickCompletionKey(const QString &courseId, int index);

} // namespace zorvi
