#pragma once

// Plain records of the model: the catalogue (immutable after loading) and the
// learner's work. No widget header may be included here.

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace zorvi {

// The three source panes of a piece of work.
enum class Pane { Html, Css, Js };
inline constexpr Pane allPanes[] = {Pane::Html, Pane::Css, Pane::Js};

// The pane's key in the catalogue and the stored record: "html", "css", "js".
QString paneKey(Pane pane);
// The pane a key names; none for any other text.
std::optional<Pane> paneFromKey(QStringView key);

// One check rule: its pattern must match somewhere in the comment-free text
// of its pane. Without a pane (the catalogue named none, or none of the
// three) the pattern is tested against the empty text.
struct ValidationRule {
    QString label;
    std::optional<Pane> pane;
    QString pattern;
};

// A rule from the catalogue's members "label", "source" and "pattern"; a
// missing label is "Zkontrolovat zadání", a missing pattern "(?!)", which
// never matches.
ValidationRule ruleFromMembers(const QMap<QString, QString> &members);

// A lesson's mini test. A lesson without one (or with an empty object) has
// `present` false; otherwise what is missing has its default: the question
// "Mini test", no choices, the first choice right.
struct LessonQuiz {
    bool present = false;
    QString question;
    QStringList choices;
    qint64 answer = 0;
};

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
    LessonQuiz quiz;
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

    QString &text(Pane pane) { return pane == Pane::Html ? html : pane == Pane::Css ? css : js; }
    const QString &text(Pane pane) const { return pane == Pane::Html ? html : pane == Pane::Css ? css : js; }
};

struct UserProject {
    QString id; // "p-" + microseconds since the epoch at creation
    QString name;
    CodeFiles files;
};

} // namespace zorvi
