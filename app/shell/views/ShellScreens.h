#pragma once

// The screens of other areas that the shell opens. Each factory is empty until
// its area wires it in ShellScreens.cpp; while empty, the shell hides whatever
// would open it (the AI action, a card, a button) and an empty tab shows an
// empty body. Factories return a new Screen that the shell or the page stack owns.

#include "app/core/Model.h"
#include "app/ui/views/Ui.h"

#include <functional>
#include <optional>

namespace zorvi {

struct ShellScreens {
    // openLesson: the editor on the lesson's draft (a full page).
    std::function<Screen *(const Ui &, const Lesson &)> lessonEditor;
    // openFiles: the editor on given files (a project's, or the scratch draft), titled.
    std::function<Screen *(const Ui &, CodeFiles &, const QString &title)> filesEditor;
    // The body of the "Trénink" page.
    std::function<Screen *(const Ui &)> practice;
    // The AI tutor (a full page), with the open lesson and its code when opened from the editor.
    std::function<Screen *(const Ui &, std::optional<Lesson>, CodeFiles *)> tutor;
    // Tab contents: "Kurzy" (given openLesson), "Arena".
    std::function<Screen *(const Ui &, std::function<void(const Lesson &)> openLesson)> courses;
    std::function<Screen *(const Ui &)> arena;
};

// The application's wiring of the factories above.
ShellScreens shellScreens();

} // namespace zorvi
