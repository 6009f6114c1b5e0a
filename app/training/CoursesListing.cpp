/*
 * Works out what the courses page can list and how far the user has got in each course.
 * listCourses() filters three sources by one search text and returns pointers to the matching
 * entries, while the progress functions look up lesson ids or quick-question keys in the completed
 * set. Nothing is cached here apart from the fixed table of announced languages, so callers ask
 * again when the search or the completed items change.
 */
#include "app/training/CoursesListing.h"

#include "app/platform/Services.h"

#include <QSet>

namespace zorvi {

const std::vector<AnnouncedLanguage> &announcedLanguages() {
    static const std::vector<AnnouncedLanguage> table = [] {
        const char *rows[][3] = {
            {"TypeScript", "Typovaný JavaScript", "TS"},
            {"C#", "Aplikace a hry", "C#"},
            {"Node.js", "Backend v JavaScriptu", "N"},
            {"Kotlin", "Android aplikace", "Kt"},
            {"Rust", "Systémové programování", "Rs"},
            {"Go", "Servery a služby", "Go"},
            {"React Native", "Mobilní aplikace pro více platforem", "RN"},
            {"PHP", "Webový backend", "PHP"},
            {"Swift", "Apple aplikace", "Sw"},
            {"Ruby", "Automatizace a web", "Rb"},
            {"Lua", "Hry a skripty", "Lua"},
            {"Bash", "Linux a terminál", "sh"},
            {"R", "Statistika a data", "R"},
            {"Scala", "Funkcionální programování", "Sc"},
            {"Julia", "Vědecké výpočty", "Ju"},
            {"Assembly", "Jak funguje procesor", "ASM"},
        };
        std::vector<AnnouncedLanguage> out;
        for (const auto &r : rows)
            out.push_back({QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[2])});
        return out;
    }();
    // Built once on first use and never changed, so pointers into it stay valid in every listing.
    return table;
}

bool _matches(const QString &searchText, const QString &name, const QString &subtitle) {
    const QString query = searchText.trimmed().toLower();
    if (query.isEmpty())
        return true;
    return name.toLower().contains(query) || subtitle.toLower().contains(query);
}

CoursesListing listCourses(const std::vector<Course> &courses, const std::vector<QuickCourse> &quick,
                           const QString &searchText) {
    CoursesListing out;
    // Lower-cased names that already have a course. They are collected before the search and
    // lesson checks, so an available "C#" course keeps "C#" out of the announced ones even when it
    // has no lessons or doesn't match the text.
    QSet<QString> known;
    for (const Course &c : courses) {
        if (!c.available)
            continue;
        ++out.availableCount;
        known.insert(c.name.toLower());
        // The listing stores addresses, so the caller must keep both input vectors alive and
        // unchanged while it uses the result.
        if (!c.lessons.empty() && _matches(searchText, c.name, c.subtitle))
            out.full.push_back(&c);
    }
    out.quickCount = int(quick.size());
    for (const QuickCourse &q : quick) {
        known.insert(q.name.toLower());
        if (_matches(searchText, q.name, q.subtitle))
            out.quick.push_back(&q);
    }
    for (const AnnouncedLanguage &a : announcedLanguages())
        if (!known.contains(a.name.toLower()) && _matches(searchText, a.name, a.subtitle))
            out.soon.push_back(&a);
    return out;
}

double courseProgress(const Course &course, const OrderedMap<qint64> &completed) {
    if (course.lessons.empty())
        return 0;
    int done = 0;
    // Counted by lesson id, so completed ids from other courses don't matter: 3 finished lessons
    // out of 4 give 0.75.
    for (const Lesson &l : course.lessons)
        done += completed.contains(l.id) ? 1 : 0;
    return double(done) / double(course.lessons.size());
}

const Lesson *nextLessonOf(const Course &course, const OrderedMap<qint64> &completed) {
    for (const Lesson &l : course.lessons)
        if (!completed.contains(l.id))
            return &l;
    // With everything finished the course opens at its start again; null comes back only for a
    // course without lessons.
    return course.lessons.empty() ? nullptr : &course.lessons.front();
}

double quickProgress(const QuickCourse &course, const OrderedMap<qint64> &completed) {
    const int n = int(course.questions.size());
    if (n == 0)
        return 0;
    int solved = 0;
    for (int i = 0; i < n; ++i)
        solved += completed.contains(quickCompletionKey(course.id, i)) ? 1 : 0;
    return double(solved) / double(n);
}

int quickStartIndex(const QuickCourse &course, const OrderedMap<qint64> &completed) {
    // With questions 0 and 1 solved out of 5 this returns 2. A fully solved course and one without
    // questions both give 0, so callers must check for an empty course themselves.
    for (int i = 0; i < int(course.questions.size()); ++i)
        if (!completed.contains(quickCompletionKey(course.id, i)))
            return i;
    return 0;
}

QCoro::Task<std::vector<QuickCourse>> _loadCourses(AssetLoader &assets) {
    // The loader is held by reference across this suspension, so the caller has to keep it alive
    // until the task ends.
    const QString text = co_await assets.loadText(QString::fromLatin1(quickCoursesAsset));
    co_return parseQuickCourses(text);
}

} // namespace zorvi
