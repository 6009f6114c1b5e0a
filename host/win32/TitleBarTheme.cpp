/*
 * Reads the user's light or dark app setting from the registry and passes it to the window manager
 * for one window's title bar.
 */
#include "host/win32/TitleBarTheme.h"

#include <dwmapi.h>

namespace zorvi::host {

namespace {

constexpr wchar_t personalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t lightThemeValue[] = L"AppsUseLightTheme";
// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers do not name it.
constexpr DWORD immersiveDarkModeAttribute = 20;

} // namespace

void applyTitleBarTheme(HWND window) {
    DWORD light = 0;
    DWORD size = sizeof(light);
    if (RegGetValueW(HKEY_CURRENT_USER, personalizeKey, lightThemeValue, RRF_RT_REG_DWORD, nullptr, &light, &size) !=
        ERROR_SUCCESS)
        return;
    // A stored 0 gives TRUE and 1 gives FALSE; FALSE is sent too, so a window returns to light
    // when the setting changes back.
    const BOOL dark = light == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(window, immersiveDarkModeAttribute, &dark, sizeof(dark));
}

} // namespace zorvi::host
