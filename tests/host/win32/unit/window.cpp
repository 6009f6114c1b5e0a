// The window classes on real Win32 windows (under Wine here), in this
// process, with the test runtime as the engine. Messages that Wine never
// sends by itself (a DPI change) are sent as the system would.
#include "host/win32/HostWindow.h"
#include "host/win32/Win32Window.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using zorvi::host::HostWindow;
using zorvi::host::Win32Window;

namespace {

// Runs the window classes in the test process and checks how long the window class stays
// registered, how messages are handled and when the engine is released. Plain covers the base
// class without an engine. The HostWindow tests read what the runtime wrote to the file that
// RuntimeLog names in an environment variable, so the log is created before the window and
// outlives it. The class registration is shared by the whole process, so each test has to leave it
// removed for the next.
bool classRegistered() {
    WNDCLASSEXW info{sizeof(info)};
    return GetClassInfoExW(GetModuleHandleW(nullptr), Win32Window::windowClassName(), &info) != FALSE;
}

RECT windowRect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

// The calls the test runtime logged, in order, for this test only.
class RuntimeLog {
public:
    // GetTempFileNameW with 0 picks a unique name and creates the empty file, so lines() can read
    // it before anything is logged.
    RuntimeLog() {
        wchar_t folder[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        wchar_t file[MAX_PATH];
        GetTempFileNameW(folder, L"zrv", 0, file);
        path_ = file;
        SetEnvironmentVariableW(L"ZORVI_TEST_WIN32_LOG", file);
    }
    // The variable is cleared so that later tests do not log to a file that is gone.
    ~RuntimeLog() {
        SetEnvironmentVariableW(L"ZORVI_TEST_WIN32_LOG", nullptr);
        DeleteFileW(path_.c_str());
    }
    // Reads the file anew each time, so calls logged since the last look are included.
    std::vector<std::string> lines() const {
        std::ifstream in{std::filesystem::path(path_)};
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
    // Position of the first line after `from` that logs `call` with
    // `detail` in it, or -1.
    int find(const std::string &call, int from = -1, const std::string &detail = {}) const {
        // The call must open the line, closing quote included, so a longer name with the same
        // beginning does not match. An empty `detail` matches any line.
        const std::vector<std::string> all = lines();
        for (int i = from + 1; i < int(all.size()); ++i)
            if (all[i].find("{\"call\":\"" + call + "\"") == 0 && all[i].find(detail) != std::string::npos)
                return i;
        return -1;
    }
    // An index of -1 becomes a huge size_t and at() throws, so check the result of find() first.
    std::string line(int i) const { return lines().at(std::size_t(i)); }

private:
    std::wstring path_;
};

class Plain : public Win32Window {};

} // namespace

TEST(Win32Window, registersItsClassOnceAndUnregistersItWithTheLastWindow) {
    ASSERT_FALSE(classRegistered());
    {
        // The inner block makes both destructors run before the last check.
        Plain first, second;
        ASSERT_TRUE(first.create(L"first", {10, 10}, {320, 200}));
        ASSERT_TRUE(second.create(L"second", {40, 40}, {320, 200}));
        EXPECT_TRUE(classRegistered());
        first.destroy();
        EXPECT_EQ(first.handle(), nullptr);
        EXPECT_TRUE(classRegistered()) << "one window is left";
        // Closed from outside: the class cannot go while its window is
        // still being destroyed, so it goes with the object.
        DestroyWindow(second.handle());
        EXPECT_EQ(second.handle(), nullptr);
    }
    EXPECT_FALSE(classRegistered());
}

TEST(Win32Window, followsTheSuggestedRectangleAndKeepsTheChildOnTheClientArea) {
    Plain window;
    ASSERT_TRUE(window.create(L"window", {10, 10}, {320, 200}));
    HWND child = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, window.handle(), nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
    window.setChildContent(child);
    // Client rectangles start at 0,0, so right and bottom are the width and height.
    const auto expectChildFillsClient = [&](const char *when) {
        const RECT client = window.clientArea();
        RECT childRect{};
        GetClientRect(child, &childRect);
        EXPECT_EQ(childRect.right, client.right) << when;
        EXPECT_EQ(childRect.bottom, client.bottom) << when;
    };
    expectChildFillsClient("after it became the content");

    RECT suggested{100, 120, 100 + 640, 120 + 400};
    // SendMessageW returns only after the window has handled the message, so the new rectangle can
    // be read at once.
    SendMessageW(window.handle(), WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&suggested));
    const RECT now = windowRect(window.handle());
    EXPECT_EQ(now.left, 100);
    EXPECT_EQ(now.top, 120);
    EXPECT_EQ(now.right - now.left, 640);
    EXPECT_EQ(now.bottom - now.top, 400);
    expectChildFillsClient("after the DPI change");

    SetWindowPos(window.handle(), nullptr, 0, 0, 500, 300, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    expectChildFillsClient("after a resize");
}

TEST(HostWindow, offersMessagesToTheEngineFirstAndPassesFontChangesOn) {
    RuntimeLog log;
    HostWindow window(ZorviRuntimeProjectCreate("data"));
    ASSERT_TRUE(window.create(L"zorvi", {10, 10}, {320, 200}));
    SendMessageW(window.handle(), WM_FONTCHANGE, 0, 0);
    // 29 is WM_FONTCHANGE; the closing brace keeps a longer number such as 290 from matching.
    const int offered = log.find("HandleTopLevelWindowProc", -1, "\"message\":29}");
    ASSERT_GE(offered, 0);
    // Searching from `offered` proves the order: an earlier reload would not count.
    EXPECT_GE(log.find("EngineReloadSystemFonts", offered), 0);
}

TEST(HostWindow, releasesTheEngineBeforeItsWindowAndTheClassWithTheWindow) {
    RuntimeLog log;
    {
        HostWindow window(ZorviRuntimeProjectCreate("data"));
        ASSERT_TRUE(window.create(L"zorvi", {10, 10}, {320, 200}));
        EXPECT_TRUE(classRegistered());
    }
    const int released = log.find("ViewControllerDestroy");
    ASSERT_GE(released, 0);
    EXPECT_NE(log.line(released).find("\"hostWindowAlive\":true"), std::string::npos) << log.line(released);
    // Starts after the first release, so it would find a second one.
    EXPECT_EQ(log.find("ViewControllerDestroy", released), -1) << "released once";
    EXPECT_FALSE(classRegistered());
}

TEST(HostWindow, failsWithoutAViewAndLeavesNoEngineBehind) {
    RuntimeLog log;
    // Set before the window is made and cleared below. The checks between are non-fatal, so a
    // failed one does not skip the clearing.
    SetEnvironmentVariableW(L"ZORVI_TEST_WIN32_FAIL", L"view");
    {
        HostWindow window(ZorviRuntimeProjectCreate("data"));
        EXPECT_FALSE(window.create(L"zorvi", {10, 10}, {320, 200}));
        EXPECT_EQ(log.find("EngineGetPluginRegistrar"), -1);
        window.destroy();
        // Checked while `window` still exists, so its destructor cannot be what released the
        // controller.
        EXPECT_GE(log.find("ViewControllerDestroy"), 0);
    }
    SetEnvironmentVariableW(L"ZORVI_TEST_WIN32_FAIL", nullptr);
    EXPECT_FALSE(classRegistered());
}
