// zorvi on Linux: opens the main window, starts the runtime with the
// application library from "data" beside the program, registers the native
// plugins and runs the event loop until the window is closed.

#include "Arguments.h"
#include "runtime/zorvi_runtime.h"

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QLoggingCategory>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#if defined(ZORVI_HOST_HAS_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(ZORVI_BENCH_FRAME_PROBE)
#include "bench/harness/FrameProbe.h"
#endif

#define ZORVI_HOST_PLUGIN(name) extern "C" void zorvi_plugin_##name##_register(ZorviRuntimePluginRegistrarRef);
#include "host_plugins.inc"
#undef ZORVI_HOST_PLUGIN

namespace {

// Chromium's sandbox cannot start as root; only then is it turned off.
void allowWebEngineAsRoot() {
    if (geteuid() != 0)
        return;
    std::string flags;
    if (const char *old = std::getenv("QTWEBENGINE_CHROMIUM_FLAGS"))
        flags = old;
    if (flags.find("--no-sandbox") != std::string::npos)
        return;
    if (!flags.empty())
        flags += ' ';
    flags += "--no-sandbox";
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.c_str(), 1);
}

// The application library with the libraries it links (QtQml, QScintilla,
// ...) and the keyring's client library, which the secure store loads on its
// first read: mapped and relocated on a thread while the toolkit starts, so
// that their loads later on the UI thread find them in place. The flags are
// QLibrary's, so those loads get the same handles; loads are serialised by
// the dynamic loader itself. Nothing is unloaded: the runtime keeps the
// application library for good, and a missing library is left to the load
// that needs it to report. fontconfig reads its configuration and caches
// meanwhile too (it is thread-safe; the font database finds it set up).
void preloadLibraries(const std::string &applicationLibrary) {
    dlopen(applicationLibrary.c_str(), RTLD_LAZY | RTLD_LOCAL);
#if defined(ZORVI_HOST_HAS_FONTCONFIG)
    FcInit();
#endif
#if defined(ZORVI_HOST_HAS_SECURE_STORE)
    dlopen("libsecret-1.so.0", RTLD_LAZY | RTLD_LOCAL);
#endif
}

// The main window: the runtime's view fills it.
class HostWindow : public QWidget {
public:
    HostWindow() {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    ~HostWindow() override { releaseController(); }

    bool create(ZorviRuntimeProjectRef project) {
        controller = ZorviRuntimeViewControllerCreate(width(), height(), project);
        if (!controller) {
            std::fputs("Failed to create view controller.\n", stderr);
            return false;
        }
        engine = ZorviRuntimeViewControllerGetEngine(controller);
        ZorviRuntimeViewRef view = ZorviRuntimeViewControllerGetView(controller);
        auto *content = view ? static_cast<QWidget *>(ZorviRuntimeViewGetWidget(view)) : nullptr;
        if (!engine || !content)
            return false;

#define ZORVI_HOST_PLUGIN(name) zorvi_plugin_##name##_register(ZorviRuntimeEngineGetPluginRegistrar(engine, #name));
#include "host_plugins.inc"
#undef ZORVI_HOST_PLUGIN

        layout()->addWidget(content);
        content->setFocus();
        // Shown only once the first frame is ready, never empty.
        ZorviRuntimeEngineSetNextFrameCallback(
            engine, [](void *window) { static_cast<HostWindow *>(window)->showNormal(); }, this);
        ZorviRuntimeViewControllerForceRedraw(controller);
        return true;
    }

    // The engine goes before the window it draws into.
    void releaseController() {
        if (controller)
            ZorviRuntimeViewControllerDestroy(controller);
        controller = nullptr;
        engine = nullptr;
    }

protected:
    bool event(QEvent *event) override {
        // The platform theme (and with it the system fonts) changed.
        if (event->type() == QEvent::ThemeChange && engine)
            ZorviRuntimeEngineReloadSystemFonts(engine);
        return QWidget::event(event);
    }

private:
    ZorviRuntimeViewControllerRef controller = nullptr;
    ZorviRuntimeEngineRef engine = nullptr;
};

} // namespace

int main(int argc, char **argv) {
    std::setlocale(LC_ALL, "");
    // Taken before the toolkit starts: every argument is the application's,
    // including any that look like toolkit options.
    const std::vector<std::string> arguments = zorvi::host::utf8Arguments(argc, argv);

    // The web engine is loaded on the first preview, long after the toolkit
    // has started (see LazyWebView.cpp for its shared OpenGL context); only
    // its environment is set up before.
    allowWebEngineAsRoot();

    ZorviRuntimeProjectRef project = ZorviRuntimeProjectCreate("data");
    std::vector<const char *> argumentPointers;
    for (const std::string &a : arguments)
        argumentPointers.push_back(a.c_str());
    ZorviRuntimeProjectSetArguments(project, int(argumentPointers.size()), argumentPointers.data());
    std::thread preload(preloadLibraries, std::string(ZorviRuntimeProjectGetLibraryPath(project)));

    int toolkitArgc = 1;
    char *toolkitArgv[] = {argv[0], nullptr};
    QApplication application(toolkitArgc, toolkitArgv);
    // The web engine describes its OpenGL set-up on every start; that is no
    // message for a learner's terminal (QT_LOGGING_RULES still turns it on).
    QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
    // Building the font database (fontconfig's configuration and the list of
    // fonts) costs milliseconds that the window needs only once the
    // application library has loaded: it is built meanwhile on a thread of
    // its own (the database locks itself; a user of it waits for the rest).
    std::thread fontDatabase([] { QFontDatabase::families(); });
#if defined(ZORVI_BENCH_FRAME_PROBE)
    zorvi::bench::installFrameProbe();
#endif

    preload.join();

    int exitCode = 0;
    {
        HostWindow window;
        window.setWindowTitle(QStringLiteral("zorvi"));
        window.move(10, 10);
        window.resize(1280, 720);
        const bool created = window.create(project);
        // The native window is made once the application's entry has run
        // (posted before this), while its start waits for files and the
        // keyring: showing it later only maps it.
        QTimer::singleShot(0, &window, [&window] { window.winId(); });
        fontDatabase.join();
        if (!created) {
            exitCode = 1;
        } else {
            QApplication::exec();
            window.releaseController();
        }
    }
    ZorviRuntimeProjectDestroy(project);
    return exitCode;
}
