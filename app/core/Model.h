#pragma once

// Plain records of the model: the catalogue (immutable after loading) and the
// learner's work. No widget header may be included here.

#include <QMap>
#include <QString>
#include <nlohmann/json.hpp>
#include <vector>

namespace zorvi {

using Json = nlohmann::ordered_json;

// One check rule: "label", "source" ("html", "css" or "js"), "pattern".
using ValidationRule = QMap<QString, QString>;

// A check of how the learner's page behaves: JavaScript run in the loaded page
// (app/learn/PageCheck.h says what it may use and must return).
struct BehaviourTest {
    QString label;
    QString script;
};

struct Lesson {
    QString id;
    QString title;
    QString brief;
    QString task;
    QString hint;
    QString html;
    QString css;
    QString js;
    QString mode = QStringLiteral("HTML");
    qint64 minutes = 10;
    std::vector<ValidationRule> validation;
    std::vector<BehaviourTest> tests;
    Json quiz = Json::object(); // empty object: no mini test
};

struct Course {
    QString name;
    QString subtitle;
    QString color = QStringLiteral("#2563eb");
    bool available = false;
    std::vector<Lesson> lessons;

    // Screens treat a course as open only when it is available and has a lesson.
    bool isOpen() const { return available && !lessons.empty(); }
};

// The three source texts of one piece of work with the time of the last change.
struct CodeFiles {
    QString html;
    QString css;
    QString js;
    qint64 updatedAt = 0; // milliseconds since the Unix epoch
};

struct UserProject {
    QString id; // "p-" + microseconds since the epoch at creation
    QString name;
    CodeFiles files;
};

} // namespace zorvi
