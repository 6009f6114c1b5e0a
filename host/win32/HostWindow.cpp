#include "host/win32/HostWindow.h"

#include <cstdio>

// The native plugins; each registers itself with the registrar it is given.
extern "C" {
void zorvi_plugin_secure_store_register(ZorviRuntimePluginRegistrarRef registrar);
void zorvi_plugin_link_opener_register(ZorviRuntimePluginRegistrarRef registrar);
void zorvi_plugin_web_view_register(ZorviRuntimePluginRegistrarRef registrar);
}

namespace zorvi::host {

namespace {

void registerPlugins(ZorviRuntimeEngineRef engine) {
    zorvi_plugin_secure_store_register(ZorviRuntimeEngineGetPluginRegistrar(engine, "secure_store"));
    zorvi_plugin_link_opener_register(ZorviRuntimeEngineGetPluginRegistrar(engine, "link_opener"));
    zorvi_plugin_web_view_register(ZorviRuntimeEngineGetPluginRegistrar(engine, "web_view"));
}

} // namespace

HostWindow::HostWindow(ZorviRuntimeProjectRef project) : project_(project) {}

HostWindow::~HostWindow() {
    // The engine goes before the window it draws into.
    onDestroy();
    ZorviRuntimeProjectDestroy(project_);
}

bool HostWindow::onCreate() {
    if (!Win32Window::onCreate())
        return false;
    const RECT frame = clientArea();
    controller_ = ZorviRuntimeViewControllerCreate(frame.right - frame.left, frame.bottom - frame.top, project_);
    if (!controller_) {
        std::fputs("Failed to create view controller.\n", stderr);
        return false;
    }
    engine_ = ZorviRuntimeViewControllerGetEngine(controller_);
    ZorviRuntimeViewRef view = ZorviRuntimeViewControllerGetView(controller_);
    if (!engine_ || !view)
        return false;
    registerPlugins(engine_);
    setChildContent(reinterpret_cast<HWND>(ZorviRuntimeViewGetNativeWindow(view)));
    // Shown only once the first frame is ready, never empty.
    ZorviRuntimeEngineSetNextFrameCallback(
        engine_, [](void *window) { static_cast<HostWindow *>(window)->show(); }, this);
    // A frame is pending even if the first one was done before the callback was set.
    ZorviRuntimeViewControllerForceRedraw(controller_);
    return true;
}

void HostWindow::onDestroy() {
    if (controller_) {
        ZorviRuntimeViewControllerDestroy(controller_);
        controller_ = nullptr;
        engine_ = nullptr;
    }
    Win32Window::onDestroy();
}

LRESULT HostWindow::messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    if (controller_) {
        intptr_t result = 0;
        if (ZorviRuntimeViewControllerHandleTopLevelWindowProc(controller_, window, message, wparam, lparam,
                                                               &result))
            return result;
    }
    if (message == WM_FONTCHANGE && engine_)
        ZorviRuntimeEngineReloadSystemFonts(engine_);
    return Win32Window::messageHandler(window, message, wparam, lparam);
}

} // namespace zorvi::host
