/*
 * Wraps a native top-level window in an object and routes its messages to that object's virtual
 * handlers. create() registers the shared window class if needed, makes the window and runs
 * onCreate(); windowProc ties the handle to the object during the creation messages and afterwards
 * forwards messages to messageHandler. Destruction can start from destroy() or from the system's
 * WM_DESTROY, and both paths meet in destroy(), so the handle is forgotten before anything could
 * destroy it twice. A count of live windows decides when the class may be unregistered.
 */
#include "host/win32/Win32Window.h"

#include "host/win32/TitleBarTheme.h"
#include "runtime/zorvi_runtime.h"

namespace zorvi::host {

namespace {

constexpr int iconResource = 101;

// Native windows of this kind that exist; the class goes with the last one.
int liveWindows = 0;

// Registered on first use, unregistered when no window is left.
class WindowClass {
public:
    static const wchar_t *name() { return L"ZORVI_HOST_WINDOW"; }

    // While the class is registered, `windowProc` is ignored and the first caller's procedure
    // stays in use. If registration fails, the name is still returned, window creation then fails,
    // and the next call tries again.
    static const wchar_t *acquire(WNDPROC windowProc) {
        if (!registered) {
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof(windowClass);
            windowClass.style = CS_HREDRAW | CS_VREDRAW;
            windowClass.lpfnWndProc = windowProc;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
            windowClass.hIcon = LoadIconW(windowClass.hInstance, MAKEINTRESOURCEW(iconResource));
            windowClass.lpszClassName = name();
            registered = RegisterClassExW(&windowClass) != 0;
        }
        return name();
    }

    // Unregistering fails while a window of the class still exists (during
    // its own destroy message); the next try, once it is gone, succeeds.
    static void releaseIfUnused() {
        if (registered && liveWindows == 0 && UnregisterClassW(name(), GetModuleHandleW(nullptr)))
            registered = false;
    }

private:
    static inline bool registered = false;
};

// Scales the title bar and frame with the monitor's DPI. The function exists
// only on Windows 10 1607 and later, so it is looked up, never linked.
void enableNonClientDpiScaling(HWND window) {
    HMODULE user32 = LoadLibraryW(L"User32.dll");
    if (!user32)
        return;
    using EnableNonClientDpiScaling = BOOL(WINAPI *)(HWND);
    if (auto enable = reinterpret_cast<EnableNonClientDpiScaling>(
            reinterpret_cast<void *>(GetProcAddress(user32, "EnableNonClientDpiScaling"))))
        enable(window);
    FreeLibrary(user32);
}

// Fractions are dropped: at 120 DPI the scale is 1.25, so 10 becomes 12 and 1280 becomes 1600.
int scaled(unsigned logical, double scale) { return int(logical * scale); }

} // namespace

Win32Window::Win32Window() = default;

Win32Window::~Win32Window() { destroy(); }

const wchar_t *Win32Window::windowClassName() { return WindowClass::name(); }

bool Win32Window::create(const std::wstring &title, Point origin, Size size) {
    destroy();
    const wchar_t *className = WindowClass::acquire(windowProc);

    ZorviRuntimeMonitorRef monitor = ZorviRuntimeMonitorFromPoint(int(origin.x), int(origin.y));
    const double scale = ZorviRuntimeGetDpiForMonitor(monitor) / 96.0;

    // `this` travels as the creation parameter, so windowProc can reach the object while this call
    // is still running.
    HWND window = CreateWindowExW(0, className, title.c_str(), WS_OVERLAPPEDWINDOW, scaled(origin.x, scale),
                                  scaled(origin.y, scale), scaled(size.width, scale), scaled(size.height, scale),
                                  nullptr, nullptr, GetModuleHandleW(nullptr), this);
    if (!window)
        return false;
    ++liveWindows;
    applyTitleBarTheme(window);
    // When the hook fails, the native window stays until destroy() or the destructor removes it.
    return onCreate();
}

bool Win32Window::show() { return ShowWindow(window_, SW_SHOWNORMAL); }

void Win32Window::destroy() {
    // This hook can run twice in one teardown, since DestroyWindow below sends WM_DESTROY, which
    // calls destroy() again; overrides must tolerate that. From the base destructor only this
    // class's own version runs, so a derived class has to clean up in its own destructor.
    onDestroy();
    child_ = nullptr;
    if (HWND window = window_) {
        // Clearing window_ before DestroyWindow makes the nested destroy() skip this block, so the
        // window is destroyed and counted down once.
        forgetHandle();
        DestroyWindow(window);
    }
    WindowClass::releaseIfUnused();
}

void Win32Window::forgetHandle() {
    if (window_) {
        window_ = nullptr;
        --liveWindows;
    }
}

void Win32Window::setChildContent(HWND content) {
    child_ = content;
    // The parent is set first because MoveWindow places a child relative to its parent's client
    // area.
    SetParent(content, window_);
    const RECT frame = clientArea();
    MoveWindow(content, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
    SetFocus(child_);
}

void Win32Window::setQuitOnClose(bool quitOnClose) { quitOnClose_ = quitOnClose; }

HWND Win32Window::handle() const { return window_; }

RECT Win32Window::clientArea() const {
    RECT frame{};
    GetClientRect(window_, &frame);
    return frame;
}

bool Win32Window::onCreate() { return true; }

void Win32Window::onDestroy() {}

LRESULT CALLBACK Win32Window::windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    // Messages that arrive before this one find no stored object and get the system's default
    // handling.
    if (message == WM_NCCREATE) {
        auto *self = static_cast<Win32Window *>(reinterpret_cast<CREATESTRUCTW *>(lparam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->window_ = window;
        enableNonClientDpiScaling(window);
    } else if (auto *self = reinterpret_cast<Win32Window *>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
        // The link is cut before the last message is handed on, so nothing later can reach the
        // object through this handle.
        if (message == WM_NCDESTROY)
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        return self->messageHandler(window, message, wparam, lparam);
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT Win32Window::messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept {
    switch (message) {
    case WM_DESTROY:
        // When the system starts the destruction, window_ is still set; forgetting it here keeps
        // destroy() from calling DestroyWindow on a window already going away.
        forgetHandle();
        destroy();
        if (quitOnClose_)
            PostQuitMessage(0);
        return 0;
    case WM_DPICHANGED: {
        const RECT *suggested = reinterpret_cast<const RECT *>(lparam);
        // The system suggests a rectangle that suits the new DPI; the size change then reaches the
        // child through WM_SIZE.
        SetWindowPos(window, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        return 0;
    }
    case WM_SIZE:
        if (child_) {
            RECT frame{};
            GetClientRect(window, &frame);
            MoveWindow(child_, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top, TRUE);
        }
        return 0;
    case WM_ACTIVATE:
        // Focus is passed on to the content, so the keyboard works there again after switching
        // back to the window.
        if (child_)
            SetFocus(child_);
        return 0;
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applyTitleBarTheme(window);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

} // namespace zorvi::host
