// zorvi on Windows: opens the main window, starts the engine with the
// application library from "data" beside the program, registers the native
// plugins and runs the message loop until the window is closed.

#include "host/win32/Arguments.h"
#include "host/win32/Console.h"
#include "host/win32/HostWindow.h"
#include "runtime/zorvi_runtime.h"

#include <windows.h>

#include <objbase.h>

#include <cstdlib>
#include <string>
#include <vector>

int APIENTRY wWinMain(HINSTANCE, HINSTANCE, wchar_t *, int) {
    zorvi::host::setUpConsole(zorvi::host::systemConsole());
    // The web view and the link opener need an apartment on this thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

    ZorviRuntimeProjectRef project = ZorviRuntimeProjectCreate("data");
    const std::vector<std::string> arguments = zorvi::host::commandLineArguments(GetCommandLineW());
    std::vector<const char *> argumentPointers;
    for (const std::string &argument : arguments)
        argumentPointers.push_back(argument.c_str());
    ZorviRuntimeProjectSetArguments(project, int(argumentPointers.size()), argumentPointers.data());

    zorvi::host::HostWindow window(project);
    if (!window.create(L"zorvi", {10, 10}, {1280, 720})) {
        window.destroy();
        return EXIT_FAILURE;
    }
    window.setQuitOnClose(true);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }

    CoUninitialize();
    return EXIT_SUCCESS;
}
