#pragma once

#include "host/win32/Win32Window.h"
#include "runtime/zorvi_runtime.h"

namespace zorvi::host {

// The main window: the engine's view fills it. It owns the start-up project
// and, once created, the engine's view controller.
class HostWindow : public Win32Window {
public:
    // Takes over `project`.
    explicit HostWindow(ZorviRuntimeProjectRef project);
    ~HostWindow() override;

protected:
    LRESULT messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept override;
    bool onCreate() override;
    void onDestroy() override;

private:
    ZorviRuntimeProjectRef project_;
    ZorviRuntimeViewControllerRef controller_ = nullptr;
    ZorviRuntimeEngineRef engine_ = nullptr;
};

} // namespace zorvi::host
