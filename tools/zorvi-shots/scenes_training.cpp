// Scenes of the trainer, the courses page and the quick-course runner, each
// on a real root view with in-memory stores and the packaged assets.

#include "tools/zorvi-shots/Scene.h"

#include "app/core/AppState.h"
#include "app/platform/FileAssetLoader.h"
#include "app/platform/MemoryStores.h"
#include "app/platform/SystemTime.h"
#include "app/platform/ZorviError.h"
#include "app/shell/views/AppShell.h"
#include "app/shell/views/ZorviBoot.h"
#include "app/training/CoursesListing.h"
#include "app/training/views/ArenaLanguagesPage.h"
#include "app/training/views/PracticeTab.h"
#include "app/training/views/QuickCourseScreen.h"
#include "app/ui/views/PageStack.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>

namespace zorvi::shots {

namespace {

// The staged bundle (assets/ and fonts/) next to the build's programs.
QString bundleDir() {
    const QString app = QCoreApplication::applicationDirPath();
    // Candidates are tried in order and the first one holding assets/lessons.json wins. cleanPath
    // folds the "..", so a program in /b/tools looks in /b/stage/data/bundle first.
    for (const QString &rel : {QStringLiteral("/../stage/data/bundle"), QStringLiteral("/stage/data/bundle"),
                               QStringLiteral("/data/bundle"), QStringLiteral("/../data/bundle")}) {
        const QString dir = QDir::cleanPath(app + rel);
        if (QFile::exists(dir + QStringLiteral("/assets/lessons.json")))
            return dir;
    }
    // No candidate matched: the caller gets a null string rather than an error.
    return {};
}

// The packaged assets, with the quick courses made unreadable on request.
class SceneAssets final : public AssetLoader {
public:
    SceneAssets(QString root, bool quickFails) : m_files(std::move(root)), m_quickFails(quickFails) {}
    QCoro::Task<QString> loadText(QString path) override {
        // In a coroutine the throw does not leave the call itself: it is kept in the task and
        // comes out where the caller awaits it. Other paths still go to m_files, so the lessons
        // load even when the quick courses fail.
        if (m_quickFails && path == QLatin1String(quickCoursesAsset))
            throw ZorviError(QStringLiteral("Soubor nebyl nalezen."));
        co_return co_await m_files.loadText(path);
    }

private:
    FileAssetLoader m_files;
    bool m_quickFails;
};

// The scenes below fill this by position (size, quickFails, arrange), so the order of the members
// is part of its use.
struct Setup {
    QSize size{1280, 720};
    bool quickFails = false;
    // Runs once the shell is ready; the scene is grabbed after it.
    std::function<void(ZorviBoot &)> arrange;
};

// Builds the root view on fresh stores, so progress marked in one scene cannot show up in another.
// The view is only created here; arranging it is left to isSettled, because the shell does not
// have to exist yet when the constructor returns.
SceneResult makeScene(const SceneContext &ctx, Setup setup) {
    const QString bundle = bundleDir();
    Services s;
    auto preferences = std::make_shared<MemoryPreferenceStore>();
    // The lambda holds a share of the store, so each call hands out the same one and it lives as
    // long as the service does.
    s.openPreferences = [preferences]() -> QCoro::Task<std::shared_ptr<PreferenceStore>> {
        co_return std::shared_ptr<PreferenceStore>(preferences);
    };
    s.secureStore = std::make_shared<MemorySecureStore>();
    s.assets = std::make_shared<SceneAssets>(bundle, setup.quickFails);
    s.clock = std::make_shared<SystemClock>();
    s.timers = std::make_shared<QtTimerFactory>();
    s.log = std::make_shared<MemoryLog>();

    auto boot = std::make_unique<ZorviBoot>(s, PlatformPlugins{}, bundle);
    // Without animations a grab cannot catch a half-finished transition.
    boot->themes().setAnimated(false);
    boot->resize(setup.size);
    // The result takes over ownership below, so isSettled keeps a plain pointer, valid only while
    // that widget lives.
    ZorviBoot *raw = boot.get();
    // Progress of isSettled: 0 means not arranged yet, 1 and up counts the calls since. It sits on
    // the heap because the lambda is not mutable and copies of it must share one count.
    auto stage = std::make_shared<int>(0);
    SceneResult r;
    r.size = setup.size;
    r.widget = std::move(boot);
    // Meant to be polled from the event loop: false asks for another turn. Besides reporting, it
    // does the arranging, once, on the first call that finds a shell.
    r.isSettled = [raw, stage, arrange = setup.arrange, dark = ctx.dark]() {
        if (!raw->shell())
            return false;
        if (*stage == 0) {
            // The theme is chosen before arrange runs, so the pages that arrange opens are built
            // with it already set.
            raw->state().setDarkMode(dark);
            if (arrange)
                arrange(*raw);
            *stage = 1;
            return false;
        }
        // Calls made while the courses page is loading leave the count alone, so the waiting turns
        // start only after the load has ended, whether it succeeded or failed. Other tabs skip
        // this test.
        if (auto *page = qobject_cast<ArenaLanguagesPage *>(raw->shell()->currentTab());
            page && page->loadState() == ArenaLanguagesPage::LoadState::Loading)
            return false;
        // The count goes from 1 to 2, 3 and 4 on successive calls, so the third call that gets
        // here is the first to return true.
        return ++*stage > 3; // a few turns of the loop for layouts and deferred deletes
    };
    return r;
}

// Opens the trainer through the shell and digs it out of the page on top of the stack, where it is
// the body of a TitledPage. Gives null if either cast fails, so callers that go on to use it test
// the result.
PracticeTab *openTrainer(ZorviBoot &boot) {
    boot.shell()->openPractice();
    auto *page = qobject_cast<TitledPage *>(boot.pages().top());
    return page ? qobject_cast<PracticeTab *>(page->body()) : nullptr;
}

// Marks the first count lessons in catalogue order, running on across courses: with 6 wanted and a
// first course of 4, two come from the second. If there are fewer lessons than count, all are
// marked.
void solveLessons(ZorviBoot &boot, int count) {
    int done = 0;
    for (const Course &c : boot.state().courses())
        for (const Lesson &l : c.lessons)
            if (done++ < count)
                boot.state().markCompleted(l.id);
}

// Reads the course straight from the bundle, past the view's own asset loader, so it needs no
// waiting and quickFails does not affect it. An unreadable file and an unknown id both give
// nullopt.
std::optional<QuickCourse> loadedQuick(ZorviBoot &boot, const QString &id) {
    QFile f(bundleDir() + QStringLiteral("/") + QLatin1String(quickCoursesAsset));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QuickCourse &c : parseQuickCourses(QString::fromUtf8(f.readAll())))
        if (c.id == id)
            return c;
    (void)boot;
    return std::nullopt;
}

// Pushes the runner directly onto the page stack instead of going through the courses page. Null
// means the course was not found and nothing was pushed.
internal::QuickCourseScreen *openQuick(ZorviBoot &boot, const QString &id) {
    auto course = loadedQuick(boot, id);
    if (!course)
        return nullptr;
    auto *screen = new internal::QuickCourseScreen(boot.shell()->ui(), *course);
    boot.pages().push(screen);
    return screen;
}

// Option 0 unless that is the right one, then option 1: answer 2 gives 0, answer 0 gives 1.
int wrongOption(const QuickQuestion &q) { return q.answer == 0 ? 1 : 0; }

// The lambda puts off building widgets until the scene is asked for; this object itself can be
// initialised before main has created the application.
const Registration trainerHtml{"trainer-html", [](const SceneContext &ctx) {
                                   return makeScene(ctx, {{1280, 900}, false, [](ZorviBoot &b) { openTrainer(b); }});
                               }};

const Registration trainerCorrect{"trainer-correct", [](const SceneContext &ctx) {
                                      return makeScene(ctx, {{1280, 900}, false, [](ZorviBoot &b) {
                                                                 if (auto *t = openTrainer(b)) {
                                                                     for (int i : {0, 1, 2})
                                                                         t->placeTile(i);
                                                                     t->validate();
                                                                 }
                                                             }});
                                  }};

// Differs from trainer-correct only in the last tile, 3 instead of 2.
const Registration trainerWrong{"trainer-wrong", [](const SceneContext &ctx) {
                                    return makeScene(ctx, {{1280, 900}, false, [](ZorviBoot &b) {
                                                               if (auto *t = openTrainer(b)) {
                                                                   for (int i : {0, 1, 3})
                                                                       t->placeTile(i);
                                                                   t->validate();
                                                               }
                                                           }});
                                }};

void cssPuzzleWithHint(ZorviBoot &b) {
    // Completion keys of puzzles are "practice-" plus the puzzle id, so this marks css-01. It is
    // done before the trainer opens, which therefore starts with that puzzle solved.
    b.state().markCompleted(QStringLiteral("practice-css-01"));
    if (auto *t = openTrainer(b)) {
        t->chooseCategory(QStringLiteral("CSS"));
        t->next();
        // Two tiles are placed but validate is not called, so the hint is shown over an unchecked
        // attempt.
        t->placeTile(0);
        t->placeTile(1);
        t->toggleHint();
    }
}

const Registration trainerCss{"trainer-css", [](const SceneContext &ctx) {
                                  return makeScene(ctx, {{760, 960}, false, cssPuzzleWithHint});
                              }};

// Too low for the puzzle: the trainer scrolls.
const Registration trainerCss560{"trainer-css-560", [](const SceneContext &ctx) {
                                     return makeScene(ctx, {{760, 560}, false, cssPuzzleWithHint});
                                 }};

// Progress is recorded before the tab is selected: six lessons, and python questions 0 to 4, with
// the keys built by quickCompletionKey as elsewhere in the application.
void showCourses(ZorviBoot &b) {
    solveLessons(b, 6);
    for (int i = 0; i < 5; ++i)
        b.state().markCompleted(quickCompletionKey(QStringLiteral("python"), i));
    b.shell()->selectTab(1);
}

const Registration courses1280{"courses-1280", [](const SceneContext &ctx) {
                                   return makeScene(ctx, {{1280, 1640}, false, showCourses});
                               }};

const Registration courses849{"courses-849", [](const SceneContext &ctx) {
                                  return makeScene(ctx, {{849, 2300}, false, showCourses});
                              }};

const Registration coursesSearchNone{"courses-search-none", [](const SceneContext &ctx) {
                                         return makeScene(ctx, {{1280, 720}, false, [](ZorviBoot &b) {
                                                                    b.shell()->selectTab(1);
                                                                    // The text may be entered while the courses are
                                                                    // still loading; isSettled holds the grab until that
                                                                    // is over.
                                                                    if (auto *p = qobject_cast<ArenaLanguagesPage *>(
                                                                            b.shell()->currentTab()))
                                                                        p->searchField()->setText(
                                                                            QStringLiteral("  cobol  "));
                                                                }});
                                     }};

const Registration coursesLoadFailed{"courses-load-failed", [](const SceneContext &ctx) {
                                         // The true makes SceneAssets refuse the quick courses
                                         // only.
                                         return makeScene(ctx, {{1280, 1940}, true, [](ZorviBoot &b) {
                                                                    b.shell()->selectTab(1);
                                                                }});
                                     }};

const Registration quickFirst{"quick-course-first", [](const SceneContext &ctx) {
                                  return makeScene(ctx, {{1100, 760}, false, [](ZorviBoot &b) {
                                                             openQuick(b, QStringLiteral("python"));
                                                         }});
                              }};

void wrongSqlAnswer(ZorviBoot &b) {
    // A screen means the course was found, so the second read of the same file finds it too. The
    // option is worked out from question 0, so the scene relies on the runner opening there.
    if (auto *s = openQuick(b, QStringLiteral("sql")))
        s->_choose(wrongOption(loadedQuick(b, QStringLiteral("sql"))->questions[0]));
}

const Registration quickWrong{"quick-course-wrong", [](const SceneContext &ctx) {
                                  return makeScene(ctx, {{1100, 820}, false, wrongSqlAnswer});
                              }};

// Too low for the question and its explanation: the runner scrolls.
const Registration quickWrong480{"quick-course-wrong-480", [](const SceneContext &ctx) {
                                     return makeScene(ctx, {{760, 480}, false, wrongSqlAnswer});
                                 }};

const Registration quickSolvedLast{"quick-course-solved-last", [](const SceneContext &ctx) {
                                       return makeScene(ctx, {{760, 900}, false, [](ZorviBoot &b) {
                                                                  auto course = loadedQuick(b, QStringLiteral("java"));
                                                                  if (!course)
                                                                      return;
                                                                  const int n = int(course->questions.size());
                                                                  // Marks all questions but the last: with n = 5,
                                                                  // indexes 0 to 3. This must come before openQuick,
                                                                  // since the answer chosen below belongs to the last
                                                                  // question and fits only if the runner opens on it.
                                                                  for (int i = 0; i + 1 < n; ++i)
                                                                      b.state().markCompleted(
                                                                          quickCompletionKey(course->id, i));
                                                                  if (auto *s = openQuick(b, course->id))
                                                                      s->_choose(course->questions.back().answer);
                                                              }});
                                   }};

} // namespace

} // namespace zorvi::shots
