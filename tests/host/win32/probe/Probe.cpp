// Drives and inspects the program's window from another process, as a user
// or the system would. Each argument is one step, run in order:
//   wait-window     wait until a window titled "zorvi" of the host's class exists
//   wait-visible    wait until it is visible
//   state           print its state as one JSON line
//   send N          send message N (wparam and lparam 0) and wait for the answer
//   close           post WM_CLOSE
//   dpi N           set Wine's DPI (for programs started afterwards)
//   theme 0|1|none  set or remove AppsUseLightTheme
// Every wait is bounded; a step that fails ends the probe with exit code 2.

#include "tests/host/win32/support/LogLine.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

using zorvi::test::jsonText;

namespace {

constexpr wchar_t hostClass[] = L"ZORVI_HOST_WINDOW";
constexpr DWORD waitLimitMs = 30000;
constexpr DWORD pollMs = 20;

HWND hostWindow() { return FindWindowW(hostClass, L"zorvi"); }

[[noreturn]] void fail(const char *what) {
    std::printf("{\"error\":%s}\n", jsonText(what).c_str());
    std::fflush(stdout);
    std::exit(2);
}

template <class Condition> void waitFor(Condition condition, const char *what) {
    for (DWORD waited = 0; !condition(); waited += pollMs) {
        if (waited >= waitLimitMs)
            fail(what);
        Sleep(pollMs);
    }
}

std::string utf8(const wchar_t *text) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(n > 0 ? n - 1 : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), n, nullptr, nullptr);
    return out;
}

std::string size(const RECT &r) { return "[" + std::to_string(r.right - r.left) + "," + std::to_string(r.bottom - r.top) + "]"; }

void printState(HWND window) {
    RECT frame{}, client{};
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    wchar_t title[256] = {};
    GetWindowTextW(window, title, int(std::size(title)));
    std::string line = "{\"visible\":" + std::string(IsWindowVisible(window) ? "true" : "false");
    line += ",\"title\":" + jsonText(utf8(title));
    line += ",\"origin\":[" + std::to_string(frame.left) + "," + std::to_string(frame.top) + "]";
    line += ",\"size\":" + size(frame) + ",\"client\":" + size(client);
    HWND child = GetWindow(window, GW_CHILD);
    if (child) {
        RECT childFrame{};
        GetWindowRect(child, &childFrame);
        MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT *>(&childFrame), 2);
        wchar_t childClass[64] = {};
        GetClassNameW(child, childClass, int(std::size(childClass)));
        GUITHREADINFO thread{sizeof(thread)};
        GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread);
        line += ",\"child\":{\"class\":" + jsonText(utf8(childClass));
        line += ",\"origin\":[" + std::to_string(childFrame.left) + "," + std::to_string(childFrame.top) + "]";
        line += ",\"size\":" + size(childFrame);
        line += ",\"focused\":" + std::string(thread.hwndFocus == child ? "true" : "false") + "}";
    }
    std::printf("%s}\n", line.c_str());
    std::fflush(stdout);
}

void setDword(const wchar_t *key, const wchar_t *name, DWORD value) {
    if (RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_DWORD, &value, sizeof(value)) != ERROR_SUCCESS)
        fail("cannot write the registry");
}

} // namespace

int main(int argc, char **argv) {
    // Physical pixels, like the host sees them.
    using SetAwareness = BOOL(WINAPI *)(DPI_AWARENESS_CONTEXT);
    if (auto set = reinterpret_cast<SetAwareness>(
            reinterpret_cast<void *>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetProcessDpiAwarenessContext"))))
        set(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);

    constexpr wchar_t personalize[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        const char *operand = i + 1 < argc ? argv[i + 1] : "";
        if (step == "wait-window") {
            waitFor([] { return hostWindow() != nullptr; }, "no window");
        } else if (step == "wait-visible") {
            waitFor([] { return IsWindowVisible(hostWindow()) != FALSE; }, "never visible");
        } else if (step == "state") {
            HWND window = hostWindow();
            if (!window)
                fail("no window");
            printState(window);
        } else if (step == "send") {
            DWORD_PTR result = 0;
            if (!SendMessageTimeoutW(hostWindow(), UINT(std::strtoul(operand, nullptr, 0)), 0, 0, SMTO_ABORTIFHUNG,
                                     waitLimitMs, &result))
                fail("message not answered");
            ++i;
        } else if (step == "close") {
            if (!PostMessageW(hostWindow(), WM_CLOSE, 0, 0))
                fail("cannot post WM_CLOSE");
        } else if (step == "dpi") {
            setDword(L"Control Panel\\Desktop", L"LogPixels", DWORD(std::strtoul(operand, nullptr, 10)));
            ++i;
        } else if (step == "theme") {
            if (std::string(operand) == "none") {
                const LSTATUS status = RegDeleteKeyValueW(HKEY_CURRENT_USER, personalize, L"AppsUseLightTheme");
                if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
                    fail("cannot remove the theme value");
            } else {
                setDword(personalize, L"AppsUseLightTheme", DWORD(std::strtoul(operand, nullptr, 10)));
            }
            ++i;
        } else {
            fail("unknown step");
        }
    }
    return 0;
}
