// A stand-in for the desktop window manager's library: placed beside the
// program and loaded instead of Wine's own (WINEDLLOVERRIDES=dwmapi=n,b), it
// logs the window attributes the program sets.
#include "tests/host/win32/support/LogLine.h"

#include <windows.h>

extern "C" __declspec(dllexport) HRESULT WINAPI DwmSetWindowAttribute(HWND, DWORD attribute, LPCVOID value,
                                                                      DWORD size) {
    zorvi::test::LogLine line("DwmSetWindowAttribute");
    line.number("attribute", attribute).number("size", size);
    if (value && size == sizeof(BOOL))
        line.number("value", *static_cast<const BOOL *>(value));
    return S_OK;
}
