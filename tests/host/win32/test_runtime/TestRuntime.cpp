// The runtime's C API in plain Win32, standing in for the engine in the
// cross build. Its view is a child window that paints one colour; the next
// frame is a message posted after ZORVI_TEST_WIN32_FRAME_MS milliseconds
// ("never": no frame); ZORVI_TEST_WIN32_FAIL names the part that cannot be
// made ("controller", "engine" or "view"). Every call is logged.

#include "runtime/zorvi_runtime.h"
#include "tests/host/win32/support/LogLine.h"

#include <windows.h>

#include <objbase.h>

#include <map>
#include <memory>
#include <iterator>
#include <string>
#include <vector>

using zorvi::test::jsonText;
using zorvi::test::LogLine;

// The paths are filled in by ZorviRuntimeProjectCreate; the getters lend out pointers into these
// strings.
struct ZorviRuntimeProject {
    std::string dataPath, assetsPath, icuDataPath, libraryPath, entryPoint;
    std::vector<std::string> arguments;
};

struct ZorviRuntimePluginRegistrar {
    std::string name;
};

struct ZorviRuntimeView {
    HWND window = nullptr;
};

struct ZorviRuntimeEngine {
    // Owned through pointers, so a registrar handed out keeps its address when others are added,
    // and dies with the engine.
    std::map<std::string, std::unique_ptr<ZorviRuntimePluginRegistrar>> registrars;
    // Good for one frame: parkingProc clears it before calling it.
    void (*frameCallback)(void *) = nullptr;
    void *frameUserData = nullptr;
};

// Holds the engine and the view by value. The pointers given out for them end with the controller
// and are not freed separately.
struct ZorviRuntimeViewController {
    ZorviRuntimeProject project;
    ZorviRuntimeEngine engine;
    ZorviRuntimeView view;
    HWND parking = nullptr; // hidden owner of the view until the host takes it, and of the frame timer
};

namespace {

constexpr UINT frameMessage = WM_APP + 1;
constexpr UINT_PTR frameTimer = 1;
constexpr wchar_t viewClass[] = L"ZorviTestView";
constexpr wchar_t parkingClass[] = L"ZorviTestParking";

// Gives an empty text when the variable is unset, empty or longer than 255 characters. Characters
// are narrowed one by one, so the values are expected to be ASCII.
std::string setting(const wchar_t *name) {
    wchar_t value[256];
    const DWORD n = GetEnvironmentVariableW(name, value, DWORD(std::size(value)));
    if (n == 0 || n >= std::size(value))
        return {};
    return std::string(value, value + n);
}

bool fails(const char *part) { return setting(L"ZORVI_TEST_WIN32_FAIL") == part; }

std::string utf8(const std::wstring &text) {
    // The length is passed explicitly, so the count has no terminator in it and the string is
    // exactly n bytes long.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

std::string programFolder() {
    wchar_t path[MAX_PATH * 2];
    const DWORD n = GetModuleFileNameW(nullptr, path, DWORD(std::size(path)));
    std::wstring folder(path, n);
    // Cuts from the last separator on: "C:\zorvi\zorvi.exe" becomes "C:\zorvi", without a trailing
    // backslash.
    folder.erase(folder.find_last_of(L"\\/"));
    return utf8(folder);
}

std::string jsonArray(const std::vector<std::string> &texts) {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i)
        out += (i ? "," : "") + jsonText(texts[i]);
    return out + "]";
}

// Names the COM apartment of the calling thread. A thread on which COM was not initialized fails
// the query and gives "none".
const char *apartment() {
    APTTYPE type;
    APTTYPEQUALIFIER qualifier;
    if (CoGetApartmentType(&type, &qualifier) != S_OK)
        return "none";
    switch (type) {
    case APTTYPE_STA:
    case APTTYPE_MAINSTA:
        return "sta";
    case APTTYPE_MTA:
        return "mta";
    default:
        return "other";
    }
}

void scheduleFrame(ZorviRuntimeViewController *controller) {
    const std::string delay = setting(L"ZORVI_TEST_WIN32_FRAME_MS");
    if (delay == "never")
        return;
    // An unset delay becomes 0, which SetTimer raises to its own minimum. The fixed timer id means
    // a second redraw request restarts the pending timer instead of adding another. Any setting
    // other than "never" has to start with a number, or std::stoul throws.
    SetTimer(controller->parking, frameTimer, delay.empty() ? 0 : UINT(std::stoul(delay)), nullptr);
}

// Delivers a frame in two steps: the timer message posts frameMessage, and that message logs the
// frame and runs the callback. Both arrive through the message loop of the thread that made the
// window, so no frame comes unless that loop runs.
LRESULT CALLBACK parkingProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    auto *controller = reinterpret_cast<ZorviRuntimeViewController *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_TIMER && wparam == frameTimer) {
        // A window timer repeats until it is killed; this makes one frame per request.
        KillTimer(window, frameTimer);
        PostMessageW(window, frameMessage, 0, 0);
        return 0;
    }
    // The controller is null for messages that arrive while the window is still being created.
    if (message == frameMessage && controller) {
        ZorviRuntimeEngine &engine = controller->engine;
        // The top-level window above the view: the host's window once it has taken the view, the
        // parking window before that.
        HWND top = GetAncestor(controller->view.window, GA_ROOT);
        LogLine("Frame").flag("windowVisible", IsWindowVisible(top));
        if (auto callback = engine.frameCallback) {
            // Cleared before the call, so that the callback can register a new one for the next
            // frame without losing it on return.
            engine.frameCallback = nullptr;
            callback(engine.frameUserData);
            // Logged a second time because the callback may show the window: false in "Frame" and
            // true here tells that it became visible during the callback.
            LogLine("FrameCallbackReturned").flag("windowVisible", IsWindowVisible(top));
        }
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

LRESULT CALLBACK viewProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        HBRUSH brush = CreateSolidBrush(RGB(0x2a, 0x1f, 0x5c));
        FillRect(dc, &paint.rcPaint, brush);
        DeleteObject(brush);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_SIZE:
        // The new client size is packed in lparam, width in the low word: 0x02D00500 is 1280 by
        // 720.
        LogLine("ViewSized").number("width", LOWORD(lparam)).number("height", HIWORD(lparam));
        return 0;
    case WM_SETFOCUS:
        LogLine("ViewFocused");
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void registerClasses() {
    // Window classes last as long as the process, so a second controller must not register them
    // again.
    static bool done = false;
    if (done)
        return;
    done = true;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW view{sizeof(view)};
    view.lpfnWndProc = viewProc;
    view.hInstance = instance;
    view.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    view.lpszClassName = viewClass;
    RegisterClassExW(&view);
    WNDCLASSEXW parking{sizeof(parking)};
    parking.lpfnWndProc = parkingProc;
    parking.hInstance = instance;
    parking.lpszClassName = parkingClass;
    RegisterClassExW(&parking);
}

} // namespace

extern "C" {

// A data folder "data" beside "C:\zorvi\zorvi.exe" gives "C:\zorvi\data" and, for the library,
// "C:\zorvi\data\app.so". The paths are composed without checking that anything exists there. The
// caller owns the project and ends it with ZorviRuntimeProjectDestroy.
ZorviRuntimeProjectRef ZorviRuntimeProjectCreate(const char *data_folder) {
    LogLine("ProjectCreate").text("dataFolder", data_folder ? data_folder : "");
    auto *project = new ZorviRuntimeProject;
    project->dataPath = programFolder() + "\\" + (data_folder ? data_folder : "");
    project->assetsPath = project->dataPath + "\\bundle";
    project->icuDataPath = project->dataPath + "\\icudtl.dat";
    project->libraryPath = project->dataPath + "\\app.so";
    return project;
}

void ZorviRuntimeProjectSetArguments(ZorviRuntimeProjectRef project, int argc, const char *const *argv) {
    // A second call replaces the earlier arguments. The texts are copied, so argv need not outlive
    // the call.
    project->arguments.clear();
    for (int i = 0; i < argc; ++i)
        project->arguments.push_back(argv[i] ? argv[i] : "");
    LogLine("ProjectSetArguments").raw("arguments", jsonArray(project->arguments));
}

void ZorviRuntimeProjectSetEntryPoint(ZorviRuntimeProjectRef project, const char *name) {
    project->entryPoint = name ? name : "";
    LogLine("ProjectSetEntryPoint").text("name", project->entryPoint);
}

// The pointer is borrowed from the project and ends with it.
const char *ZorviRuntimeProjectGetAssetsPath(ZorviRuntimeProjectRef project) { return project->assetsPath.c_str(); }
const char *ZorviRuntimeProjectGetIcuDataPath(ZorviRuntimeProjectRef project) { return project->icuDataPath.c_str(); }
const char *ZorviRuntimeProjectGetLibraryPath(ZorviRuntimeProjectRef project) { return project->libraryPath.c_str(); }

void ZorviRuntimeProjectDestroy(ZorviRuntimeProjectRef project) {
    LogLine("ProjectDestroy");
    delete project;
}

ZorviRuntimeViewControllerRef ZorviRuntimeViewControllerCreate(int width, int height,
                                                               ZorviRuntimeProjectRef project) {
    LogLine("ViewControllerCreate")
        .number("width", width)
        .number("height", height)
        .text("apartment", apartment())
        .text("libraryPath", project->libraryPath)
        .raw("arguments", jsonArray(project->arguments));
    // Tested after the log line, so a refused attempt still appears in the log, and before any
    // window or class is made, so there is nothing to undo.
    if (fails("controller"))
        return nullptr;
    registerClasses();
    auto *controller = new ZorviRuntimeViewController;
    // A copy, so the caller may destroy its project while the controller lives on.
    controller->project = *project;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    // A child window needs a parent from the start, and the host takes the view later. This
    // zero-sized popup without WS_VISIBLE fills in until then.
    controller->parking = CreateWindowExW(0, parkingClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
    // Ties the window to its controller for parkingProc; without it the frame message would be
    // ignored.
    SetWindowLongPtrW(controller->parking, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(controller));
    controller->view.window = CreateWindowExW(0, viewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height,
                                              controller->parking, nullptr, instance, nullptr);
    return controller;
}

// Logs whether the view still sits in a living host window. The flag is false when the view was
// never taken out of the parking window, and also when the host's window went first, since that
// destroys its children with it.
void ZorviRuntimeViewControllerDestroy(ZorviRuntimeViewControllerRef controller) {
    // Read before the windows are destroyed, while the view can still name its parent.
    HWND parent = GetParent(controller->view.window);
    LogLine("ViewControllerDestroy").flag("hostWindowAlive", parent && parent != controller->parking && IsWindow(parent));
    DestroyWindow(controller->view.window);
    // Takes the frame timer with it, and has to come before the delete because parkingProc reaches
    // the controller through this window.
    DestroyWindow(controller->parking);
    delete controller;
}

ZorviRuntimeEngineRef ZorviRuntimeViewControllerGetEngine(ZorviRuntimeViewControllerRef controller) {
    LogLine("ViewControllerGetEngine");
    // The failure setting is read anew on each call, and the controller stays valid after a null
    // answer, so the caller still has to destroy it.
    return fails("engine") ? nullptr : &controller->engine;
}

ZorviRuntimeViewRef ZorviRuntimeViewControllerGetView(ZorviRuntimeViewControllerRef controller) {
    LogLine("ViewControllerGetView");
    return fails("view") ? nullptr : &controller->view;
}

// The frame follows from the timer, not from painting, so it arrives even while the host's window
// is hidden and gets no WM_PAINT.
void ZorviRuntimeViewControllerForceRedraw(ZorviRuntimeViewControllerRef controller) {
    LogLine("ViewControllerForceRedraw");
    InvalidateRect(controller->view.window, nullptr, FALSE);
    scheduleFrame(controller);
}

bool ZorviRuntimeViewControllerHandleTopLevelWindowProc(ZorviRuntimeViewControllerRef, void *, unsigned int message,
                                                        uintptr_t, intptr_t, intptr_t *) {
    LogLine("HandleTopLevelWindowProc").number("message", message);
    // Claims no message and leaves the result pointer untouched.
    return false;
}

uintptr_t ZorviRuntimeViewGetNativeWindow(ZorviRuntimeViewRef view) {
    LogLine("ViewGetNativeWindow");
    return reinterpret_cast<uintptr_t>(view->window);
}

void *ZorviRuntimeViewGetWidget(ZorviRuntimeViewRef) {
    LogLine("ViewGetWidget");
    return nullptr;
}

// Stores the callback without scheduling a frame; ZorviRuntimeViewControllerForceRedraw does that.
// A later call replaces a callback that has not run yet, and null removes it.
void ZorviRuntimeEngineSetNextFrameCallback(ZorviRuntimeEngineRef engine, void (*callback)(void *), void *user_data) {
    LogLine("EngineSetNextFrameCallback").flag("callback", callback != nullptr);
    engine->frameCallback = callback;
    engine->frameUserData = user_data;
}

void ZorviRuntimeEngineReloadSystemFonts(ZorviRuntimeEngineRef) { LogLine("EngineReloadSystemFonts"); }

ZorviRuntimePluginRegistrarRef ZorviRuntimeEngineGetPluginRegistrar(ZorviRuntimeEngineRef engine,
                                                                    const char *plugin_name) {
    LogLine("EngineGetPluginRegistrar").text("name", plugin_name ? plugin_name : "");
    if (!plugin_name || !*plugin_name)
        return nullptr;
    // The lookup inserts an empty pointer for a new name, which is filled just below. Asking again
    // with the same name returns the same registrar.
    auto &registrar = engine->registrars[plugin_name];
    if (!registrar)
        registrar.reset(new ZorviRuntimePluginRegistrar{plugin_name});
    return registrar.get();
}

const char *ZorviRuntimePluginRegistrarGetName(ZorviRuntimePluginRegistrarRef registrar) {
    return registrar->name.c_str();
}

ZorviRuntimeMonitorRef ZorviRuntimeMonitorFromPoint(int x, int y) {
    LogLine("MonitorFromPoint").number("x", x).number("y", y);
    // A point outside every monitor still gets the nearest one, so the result is usable for the
    // DPI query.
    return MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONEAREST);
}

// Asks for the monitor's effective DPI at run time and falls back to 96, the value for 100 %
// scaling.
unsigned int ZorviRuntimeGetDpiForMonitor(ZorviRuntimeMonitorRef monitor) {
    // shcore's GetDpiForMonitor (Windows 8.1 and later), as Wine reports it.
    using GetDpiForMonitorFn = HRESULT(WINAPI *)(HMONITOR, int, UINT *, UINT *);
    UINT dpi = 0;
    UINT unused = 0;
    if (HMODULE shcore = LoadLibraryW(L"shcore.dll")) {
        if (auto get = reinterpret_cast<GetDpiForMonitorFn>(
                reinterpret_cast<void *>(GetProcAddress(shcore, "GetDpiForMonitor"))))
            if (get(static_cast<HMONITOR>(monitor), 0 /* MDT_EFFECTIVE_DPI */, &dpi, &unused) != S_OK)
                dpi = 0;
        FreeLibrary(shcore);
    }
    // Reached with 0 when the library or the function is not there or the call fails.
    if (dpi == 0)
        dpi = 96;
    LogLine("GetDpiForMonitor").number("dpi", dpi);
    return dpi;
}

void ZorviRuntimeResyncOutputStreams(void) { LogLine("ResyncOutputStreams"); }

} // extern "C"
