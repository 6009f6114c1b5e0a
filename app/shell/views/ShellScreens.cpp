#include "app/shell/views/ShellScreens.h"

namespace zorvi {

ShellScreens shellScreens() {
    ShellScreens s;
    // Each area sets its factory here once its screen exists, e.g.
    //   s.lessonEditor = [](const Ui &ui, const Lesson &lesson) { return new EditorScreen(ui, lesson); };
    return s;
}

} // namespace zorvi
