// Fullscreen, window size and pointer lock of the main window, as the page asks for them
// through its messages and the web content through its fullscreen element.

#include "app/VellumWebView.h"
#include "app/WindowModes.h"
#include "win/Helpers.h"

namespace {

// The system's own answers, for the one web view host.
const WindowModeCalls SystemCalls;

}  // namespace

void VellumWebView::SetFullscreen(bool fullscreen)
{
    ChangeFullscreen(*this, fullscreen, SystemCalls);
}

void VellumWebView::SetWindowClientSize(int32_t width, int32_t height)
{
    if (inFullscreen || width <= 0 || height <= 0)
        return;
    // The current styles: a window whose caption was taken away is sized without one.
    const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE));
    int32_t outerWidth = 0;
    int32_t outerHeight = 0;
    ClientToWindowSize(ScaleForDpi(width), ScaleForDpi(height), style, exStyle, outerWidth, outerHeight);
    // The top-left corner stays; the web view follows through WM_SIZE.
    SetWindowPos(hwnd, nullptr, 0, 0, outerWidth, outerHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void VellumWebView::SetPointerLock(bool enabled)
{
    ChangePointerLock(*this, enabled, SystemCalls);
}

void VellumWebView::ClipAndCentreCursor()
{
    ClipAndCentreCursorOn(hwnd);
}

void VellumWebView::SendPointerLockMovement(int32_t movementX, int32_t movementY)
{
    // Raw mouse input, and with it this call, arrives only while pointer lock holds the
    // registration, so no state is tested here.
    PostJson(PointerLockMovementMessage(movementX, movementY));
}
