#pragma once

#include <windows.h>

namespace zorvi::host {

// Dark title bar when the user's apps are in dark mode; a missing or
// unreadable setting leaves the system's default look.
void applyTitleBarTheme(HWND window);

} // namespace zorvi::host
