#pragma once

// What the courses page lists: the open catalogue courses, the quick courses
// and the announced languages, filtered by the search text. No widgets here.

#include "app/core/Model.h"
#include "app/core/OrderedMap.h"
#include "app/training/QuickCourses.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <vector>

namespace zorvi {

class AssetLoader;

inline constexpr const char *quickCoursesAsset = "assets/arena_quick_courses.json";

struct AnnouncedLanguage {
    QString name;
    QString subtitle;
    QString monogram;
};

// Languages shown as "COMING SOON", in display order.
const std::vector<AnnouncedLanguage> &announcedLanguages();

// The search rule: the query trimmed and lower-cased; empty matches everything,
// otherwise it must be a substring of the lower-cased name or subtitle.
bool _matches(const QString &searchText, const QString &name, const QString &subtitle);

struct CoursesListing {
    std::vector<const Course *> full;             // available, with lessons, matching
    std::vector<const QuickCourse *> quick;       // matching, file order
    std::vector<const AnnouncedLanguage *> soon;  // not known by name, matching
    int availableCount = 0;                       // available courses, whatever the search
    int quickCount = 0;                           // loaded quick courses, whatever the search
    bool empty() const { return full.empty() && quick.empty() && soon.empty(); }
};

// `quick` is empty while loading or after a failed load.
CoursesListing listCourses(const std::vector<Course> &courses, const std::vector<QuickCourse> &quick,
                           const QString &searchText);

// Completed lessons of a course ÷ its lessons (0 without lessons).
double courseProgress(const Course &course, const OrderedMap<qint64> &completed);
// The lesson a full-course tile opens: the first unfinished one, else the first.
const Lesson *nextLessonOf(const Course &course, const OrderedMap<qint64> &completed);
// Solved questions ÷ questions (0 without questions).
double quickProgress(const QuickCourse &course, const OrderedMap<qint64> &completed);
// Where the runner starts: the first unsolved question, else 0.
int quickStartIndex(const QuickCourse &course, const OrderedMap<qint64> &completed);

// Reads and decodes the quick-course asset; any failure throws ZorviError.
QCoro::Task<std::vector<QuickCourse>> _loadCourses(AssetLoader &assets);

} // namespace zorvi
