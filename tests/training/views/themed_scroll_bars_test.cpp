// The training screens scroll with the application's slim scroll bars, as
// the overview does.

#include "tests/support/ScrollBars.h"
#include "tests/training/views/TrainingWorld.h"

#include "app/training/views/ArenaLanguagesPage.h"
#include "app/training/views/PracticeTab.h"
#include "app/training/views/QuickCourseScreen.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace zorvi;
using namespace zorvi::test;

TEST(TrainingScreens, scrollWithSlimBarsWithoutArrowButtons) {
    const char *quick = R"([{"id": "py", "name": "Python", "subtitle": "s", "initials": "Py", "color": "#0ea5e9",
      "questions": [{"question": "Q0", "explain": "E0", "options": ["a", "b", "c"], "answer": 1}]}])";
    struct Case {
        const char *name;
        // A factory instead of a ready screen, because a screen needs the Ui of the world that is
        // built afresh for each case in the loop.
        std::function<Screen *(const Ui &)> make;
        QColor underBar; // for a page of its own colours: what shows under the bar, which has no track
    };
    const std::vector<Case> cases = {
        {"courses page", [](const Ui &ui) { return new ArenaLanguagesPage(ui, [](const Lesson &) {}); },
         Theme::courses.background},
        {"trainer", [](const Ui &ui) { return new PracticeTab(ui); }, {}},
        {"quick-course runner",
         [quick](const Ui &ui) {
             return new internal::QuickCourseScreen(ui, parseQuickCourses(QString::fromUtf8(quick)).front());
         },
         Theme::courses.background},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The world gets the same course text that the runner parses for itself.
        TrainingWorld world(nullptr, quick);
        Screen *screen = world.root(c.make(world.ui()));
        int bars = 0;
        EXPECT_EQ(scrollBarsWithArrows(screen, &bars), 0);
        // Zero arrows would also be the result for a screen with no scroll bars, so at least one
        // bar has to be found.
        EXPECT_GT(bars, 0);
        // The trainer's {} is an invalid QColor, which skips the pixel check for it.
        if (c.underBar.isValid()) {
            const QImage image = screen->grab().toImage();
            // The third column from the right and the fourth row from the bottom, near the corner
            // where the bar runs; a bar that painted a track would show a colour other than the
            // page's background there.
            EXPECT_EQ(image.pixelColor(image.width() - 3, image.height() - 4), c.underBar);
        }
    }
}
