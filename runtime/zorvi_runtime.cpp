// The runtime over Qt Widgets: an engine is the loaded application library
// plus the view that hosts the application's root widget.

#include "runtime/zorvi_runtime.h"

#include "runtime/zorvi_app_entry.h"
#include "runtime/zorvi_plugin_registrar.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLayout>
#include <QLibrary>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

QString programDir() {
#if defined(_WIN32)
    wchar_t buffer[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, buffer, DWORD(std::size(buffer)));
    return QFileInfo(QString::fromWCharArray(buffer, int(n))).absolutePath();
#else
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return exe.isEmpty() ? QDir::currentPath() : QFileInfo(exe).absolutePath();
#endif
}

// Without a Qt host (the Windows program), the runtime brings its own application object.
void ensureApplication() {
    if (QCoreApplication::instance())
        return;
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    static int argc = 1;
    static char name[] = "zorvi";
    static char *argv[] = {name, nullptr};
    new QApplication(argc, argv); // lives for the rest of the process
}

} // namespace

struct ZorviRuntimeProject {
    QString dataPath;
    QString assetsPath;
    QString icuDataPath;
    QString libraryPath;
    QByteArray assetsUtf8, icuUtf8, libraryUtf8;
    QByteArray entryPoint = ZORVI_APP_DEFAULT_ENTRY;
    QStringList arguments;
};

struct ZorviRuntimePluginRegistrar {
    ZorviRuntimeEngine *engine = nullptr;
    QByteArray name;
};

struct ZorviRuntimeView {
    QPointer<QWidget> widget;
};

struct ZorviRuntimeEngine : QObject {
    ZorviRuntimeProject project;
    std::unique_ptr<QLibrary> library;
    ZorviAppEntryFn entry = nullptr;
    zorvi::PlatformPlugins plugins;
    std::map<QByteArray, std::unique_ptr<ZorviRuntimePluginRegistrar>> registrars;
    ZorviRuntimeView view;
    QPointer<QWidget> root;
    bool started = false;
    bool redrawWanted = false;
    bool firstFrameDrawn = false;
    void (*frameCallback)(void *) = nullptr;
    void *frameUserData = nullptr;
    bool frameFilterInstalled = false;

    void start();
    bool firstFrameHeld() const;
    void drawFrame();
    void frameDrawn();
    void armFrameWatch(bool on);
    bool eventFilter(QObject *watched, QEvent *event) override;
};

struct ZorviRuntimeViewController {
    std::unique_ptr<ZorviRuntimeEngine> engine;
};

void ZorviRuntimeEngine::start() {
    if (started || !view.widget)
        return;
    started = true;
    zorvi::AppLaunch launch;
    launch.arguments = project.arguments;
    launch.dataPath = project.dataPath;
    launch.assetsPath = project.assetsPath;
    launch.icuDataPath = project.icuDataPath;
    launch.plugins = plugins;
    QWidget *made = nullptr;
    try {
        made = entry(&launch);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "The application failed to start: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "The application failed to start.\n");
    }
    if (made) {
        root = made;
        // Told when the root lets its first frame go.
        made->installEventFilter(this);
        made->setParent(view.widget);
        view.widget->layout()->addWidget(made);
        view.widget->setFocusProxy(made);
        if (view.widget->hasFocus())
            made->setFocus();
    }
    // Without a root the view stays empty, but its frame still comes: a host
    // waiting for it must not wait for ever with an invisible window.
    if (redrawWanted || frameCallback)
        drawFrame();
}

bool ZorviRuntimeEngine::firstFrameHeld() const {
    return root && !firstFrameDrawn && root->property(ZORVI_APP_HOLD_FIRST_FRAME).toBool();
}

// A frame of the whole view. Shown, Qt paints it on its next update; not yet
// shown, it is laid out and painted off screen so that the host can wait for
// it. Nothing of that frame is seen, so it is painted into a single pixel:
// the widgets at its corner run their painting, and no full-size image is
// allocated and filled on the way to the first frame on screen.
void ZorviRuntimeEngine::drawFrame() {
    redrawWanted = true;
    if (!started || !view.widget || firstFrameHeld())
        return; // the first frame follows the application's start, and its root's consent
    redrawWanted = false;
    firstFrameDrawn = true;
    QWidget *w = view.widget;
    if (w->isVisible()) {
        armFrameWatch(true);
        // Each widget on its own: Qt drops an update of a widget that opaque
        // children cover completely, and would then paint nothing.
        w->update();
        for (QWidget *child : w->findChildren<QWidget *>())
            if (child->isVisible())
                child->update();
        return;
    }
    if (QLayout *layout = w->layout())
        layout->activate();
    QImage frame(1, 1, QImage::Format_ARGB32_Premultiplied);
    w->render(&frame, QPoint(), QRegion(0, 0, 1, 1));
    frameDrawn();
}

void ZorviRuntimeEngine::frameDrawn() {
    armFrameWatch(false);
    if (!frameCallback)
        return;
    // After the painting has finished, not inside it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            auto callback = frameCallback;
            void *userData = frameUserData;
            frameCallback = nullptr;
            frameUserData = nullptr;
            if (callback)
                callback(userData);
        },
        Qt::QueuedConnection);
}

void ZorviRuntimeEngine::armFrameWatch(bool on) {
    if (on == frameFilterInstalled)
        return;
    frameFilterInstalled = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool ZorviRuntimeEngine::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::DynamicPropertyChange && watched == root) {
        if (static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == ZORVI_APP_HOLD_FIRST_FRAME
            && redrawWanted && !firstFrameHeld())
            drawFrame();
        return false;
    }
    // Any painting inside the shown view is part of a frame; the queued call
    // in frameDrawn runs once the whole frame is on screen.
    if (event->type() == QEvent::Paint && view.widget && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        if (w == view.widget || view.widget->isAncestorOf(w))
            frameDrawn();
    }
    return false;
}

extern "C" {

ZorviRuntimeProjectRef ZorviRuntimeProjectCreate(const char *data_folder) {
    auto *p = new ZorviRuntimeProject;
    const QString folder = QString::fromUtf8(data_folder ? data_folder : "data");
    const QDir data(QDir(programDir()).absoluteFilePath(folder));
    p->dataPath = QDir::cleanPath(data.absolutePath());
    p->assetsPath = data.absoluteFilePath(QStringLiteral("bundle"));
    p->icuDataPath = data.absoluteFilePath(QStringLiteral("icudtl.dat"));
    p->libraryPath = data.absoluteFilePath(QStringLiteral("app.so"));
    p->assetsUtf8 = p->assetsPath.toUtf8();
    p->icuUtf8 = p->icuDataPath.toUtf8();
    p->libraryUtf8 = p->libraryPath.toUtf8();
    return p;
}

void ZorviRuntimeProjectSetArguments(ZorviRuntimeProjectRef project, int argc, const char *const *argv) {
    if (!project)
        return;
    project->arguments.clear();
    for (int i = 0; i < argc; ++i)
        project->arguments << QString::fromUtf8(argv && argv[i] ? argv[i] : "");
}

void ZorviRuntimeProjectSetEntryPoint(ZorviRuntimeProjectRef project, const char *name) {
    if (project)
        project->entryPoint = (name && *name) ? QByteArray(name) : QByteArray(ZORVI_APP_DEFAULT_ENTRY);
}

const char *ZorviRuntimeProjectGetAssetsPath(ZorviRuntimeProjectRef project) {
    return project ? project->assetsUtf8.constData() : nullptr;
}
const char *ZorviRuntimeProjectGetIcuDataPath(ZorviRuntimeProjectRef project) {
    return project ? project->icuUtf8.constData() : nullptr;
}
const char *ZorviRuntimeProjectGetLibraryPath(ZorviRuntimeProjectRef project) {
    return project ? project->libraryUtf8.constData() : nullptr;
}

void ZorviRuntimeProjectDestroy(ZorviRuntimeProjectRef project) { delete project; }

ZorviRuntimeViewControllerRef ZorviRuntimeViewControllerCreate(int width, int height, ZorviRuntimeProjectRef project) {
    if (!project || width < 0 || height < 0)
        return nullptr;
    ensureApplication();
    auto engine = std::make_unique<ZorviRuntimeEngine>();
    engine->project = *project;
    // Loaded for good: an application library holds Qt types and statics,
    // which must not disappear while anything of Qt may still touch them.
    engine->library = std::make_unique<QLibrary>(project->libraryPath);
    if (!engine->library->load())
        return nullptr;
    engine->entry = reinterpret_cast<ZorviAppEntryFn>(engine->library->resolve(project->entryPoint.constData()));
    if (!engine->entry)
        return nullptr;

    auto *view = new QWidget;
    view->setObjectName(QStringLiteral("zorviRuntimeView"));
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    view->setFocusPolicy(Qt::StrongFocus);
    view->resize(width, height);
    engine->view.widget = view;

    ZorviRuntimeEngine *e = engine.get();
    QMetaObject::invokeMethod(e, [e] { e->start(); }, Qt::QueuedConnection);
    auto *controller = new ZorviRuntimeViewController;
    controller->engine = std::move(engine);
    return controller;
}

void ZorviRuntimeViewControllerDestroy(ZorviRuntimeViewControllerRef controller) {
    if (!controller)
        return;
    if (ZorviRuntimeEngine *e = controller->engine.get()) {
        e->armFrameWatch(false);
        delete e->view.widget.data(); // and with it the application's root
    }
    delete controller;
}

ZorviRuntimeEngineRef ZorviRuntimeViewControllerGetEngine(ZorviRuntimeViewControllerRef controller) {
    return controller ? controller->engine.get() : nullptr;
}

ZorviRuntimeViewRef ZorviRuntimeViewControllerGetView(ZorviRuntimeViewControllerRef controller) {
    if (!controller || !controller->engine || !controller->engine->view.widget)
        return nullptr;
    return &controller->engine->view;
}

void ZorviRuntimeViewControllerForceRedraw(ZorviRuntimeViewControllerRef controller) {
    if (controller && controller->engine)
        controller->engine->drawFrame();
}

bool ZorviRuntimeViewControllerHandleTopLevelWindowProc(ZorviRuntimeViewControllerRef, void *, unsigned int, uintptr_t,
                                                        intptr_t, intptr_t *) {
    return false;
}

uintptr_t ZorviRuntimeViewGetNativeWindow(ZorviRuntimeViewRef view) {
    if (!view || !view->widget)
        return 0;
    return uintptr_t(view->widget->winId());
}

void *ZorviRuntimeViewGetWidget(ZorviRuntimeViewRef view) { return view ? view->widget.data() : nullptr; }

void ZorviRuntimeEngineSetNextFrameCallback(ZorviRuntimeEngineRef engine, void (*callback)(void *), void *user_data) {
    if (!engine)
        return;
    engine->frameCallback = callback;
    engine->frameUserData = callback ? user_data : nullptr;
    if (!callback) {
        engine->armFrameWatch(false);
        return;
    }
    if (engine->started && engine->view.widget && engine->view.widget->isVisible())
        engine->armFrameWatch(true);
}

void ZorviRuntimeEngineReloadSystemFonts(ZorviRuntimeEngineRef engine) {
    // Setting the font anew resolves it against the current system fonts and
    // tells every widget that its font changed.
    QApplication::setFont(QFont(QApplication::font()));
    if (engine && engine->view.widget)
        engine->drawFrame();
}

ZorviRuntimePluginRegistrarRef ZorviRuntimeEngineGetPluginRegistrar(ZorviRuntimeEngineRef engine,
                                                                    const char *plugin_name) {
    if (!engine || !plugin_name || !*plugin_name)
        return nullptr;
    auto &slot = engine->registrars[QByteArray(plugin_name)];
    if (!slot) {
        slot = std::make_unique<ZorviRuntimePluginRegistrar>();
        slot->engine = engine;
        slot->name = plugin_name;
    }
    return slot.get();
}

const char *ZorviRuntimePluginRegistrarGetName(ZorviRuntimePluginRegistrarRef registrar) {
    return registrar ? registrar->name.constData() : nullptr;
}

ZorviRuntimeMonitorRef ZorviRuntimeMonitorFromPoint(int x, int y) {
    const QPoint point(x, y);
    QScreen *best = nullptr;
    qint64 bestDistance = 0;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        const qint64 dx = point.x() < g.left() ? g.left() - point.x() : (point.x() > g.right() ? point.x() - g.right() : 0);
        const qint64 dy = point.y() < g.top() ? g.top() - point.y() : (point.y() > g.bottom() ? point.y() - g.bottom() : 0);
        const qint64 distance = dx * dx + dy * dy;
        if (!best || distance < bestDistance) {
            best = screen;
            bestDistance = distance;
        }
    }
    return best;
}

unsigned int ZorviRuntimeGetDpiForMonitor(ZorviRuntimeMonitorRef monitor) {
    // Qt works in logical pixels; the scale factor of the screen is what a
    // per-monitor DPI expresses (96 at 100 %).
    auto *screen = static_cast<QScreen *>(monitor);
    if (!screen)
        return 96;
    return unsigned(qRound(96.0 * screen->devicePixelRatio()));
}

void ZorviRuntimeResyncOutputStreams(void) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::cout.clear();
    std::cerr.clear();
    std::clog.clear();
    std::ios::sync_with_stdio(true);
}

} // extern "C"

namespace zorvi {

PlatformPlugins &registrarPlugins(ZorviRuntimePluginRegistrarRef registrar) { return registrar->engine->plugins; }

} // namespace zorvi
