#include "app/shell/views/ShellScreens.h"

#include "app/learn/views/EditorScreen.h"
#include "app/online/views/AiTutorScreen.h"
#include "app/online/views/ArenaScreen.h"
#include "app/training/views/ArenaLanguagesPage.h"
#include "app/training/views/PracticeTab.h"

namespace zorvi {

ShellScreens shellScreens() {
    ShellScreens s;
    // Each area sets its factory here once its screen exists, e.g.
    //   s.lessonEditor = [](const Ui &ui, const Lesson &lesson) { return new EditorScreen(ui, lesson); };
    s.tutor = [](const Ui &ui, std::optional<Lesson> lesson, CodeFiles *files) -> Screen * {
        return new AiTutorScreen(ui, std::move(lesson), files);
    };
    // The editor opens the tutor through the shell: the areas do not include each other.
    s.lessonEditor = [tutor = s.tutor](const Ui &ui, const Lesson &lesson) -> Screen * {
        auto *editor = new EditorScreen(ui, lesson);
        editor->setTutor(tutor);
        return editor;
    };
    s.filesEditor = [tutor = s.tutor](const Ui &ui, CodeFiles &files, const QString &title) -> Screen * {
        auto *editor = new EditorScreen(ui, std::nullopt, &files, title);
        editor->setTutor(tutor);
        return editor;
    };
    s.practice = [](const Ui &ui) -> Screen * { return new PracticeTab(ui); };
    s.courses = [](const Ui &ui, std::function<void(const Lesson &)> openLesson) -> Screen * {
        return new ArenaLanguagesPage(ui, std::move(openLesson));
    };
    s.arena = [](const Ui &ui) -> Screen * { return new ArenaScreen(ui); };
    return s;
}

} // namespace zorvi
