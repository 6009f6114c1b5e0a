#pragma once

// Scenes of zorvi-shots register themselves from their own source file:
//   static const zorvi::shots::Registration reg{"projects-empty", &buildProjectsEmpty};
// A scene builds its widget for one theme; zorvi-shots renders it to
// DIR/<scene>-<light|dark>.png.

#include <QSize>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace zorvi::shots {

struct SceneContext {
    bool dark = false; // which theme the scene is rendered in
};

// What a scene hands back: the top-level widget to grab, its size in logical
// pixels, and anything that must outlive the grab (a fixture AppState, say).
struct SceneResult {
    std::unique_ptr<QWidget> widget;
    QSize size{1280, 720};
    std::shared_ptr<void> keepAlive;
    // Called until it returns true (or a time limit passes) before grabbing,
    // for scenes that wait on something asynchronous such as a page load.
    std::function<bool()> isSettled;
};

using SceneFn = std::function<SceneResult(const SceneContext &)>;

inline std::map<std::string, SceneFn> &scenes() {
    static std::map<std::string, SceneFn> table;
    return table;
}

struct Registration {
    Registration(const std::string &name, SceneFn build) { scenes()[name] = std::move(build); }
};

} // namespace zorvi::shots
