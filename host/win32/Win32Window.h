#pragma once

#include <windows.h>

#include <string>

namespace zorvi::host {

// A top-level window that owns one child window (its content) and hands its
// messages to overridable handlers. Sizes and origins are logical pixels,
// scaled by the DPI of the monitor the window opens on.
class Win32Window {
public:
    struct Point {
        unsigned x = 0;
        unsigned y = 0;
    };
    struct Size {
        unsigned width = 0;
        unsigned height = 0;
    };

    Win32Window();
    virtual ~Win32Window();
    Win32Window(const Win32Window &) = delete;
    Win32Window &operator=(const Win32Window &) = delete;

    // Creates the window, hidden, and runs the creation hook; false when
    // either fails. A window this object already had is destroyed first.
    bool create(const std::wstring &title, Point origin, Size size);
    // Shows the window in its normal state.
    bool show();
    // Runs the destruction hook and destroys the native window.
    void destroy();

    // Makes `content` the child that fills the client area and has the focus.
    void setChildContent(HWND content);
    // Whether closing the window ends the message loop.
    void setQuitOnClose(bool quitOnClose);

    HWND handle() const;
    RECT clientArea() const;

    // The name of the window class all of these windows share.
    static const wchar_t *windowClassName();

protected:
    // The message handler: the table of messages this window acts on.
    virtual LRESULT messageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    // The creation hook, run once the native window exists; its result is
    // the result of creation.
    virtual bool onCreate();
    // The destruction hook, run before the native window goes.
    virtual void onDestroy();

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    void forgetHandle();

    HWND window_ = nullptr;
    HWND child_ = nullptr;
    bool quitOnClose_ = false;
};

} // namespace zorvi::host
