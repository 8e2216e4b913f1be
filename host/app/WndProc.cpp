#include "app/WndProc.h"

#include <WebView2.h>

#include "app/Globals.h"
#include "app/RawMouse.h"
#include "app/VellumWebView.h"
#include "app/VisualHostingManager.h"

RAWINPUT g_rawInput;

namespace {

// The size Windows is told the buffer has, and the size of the header it must match.
constexpr UINT RawInputBufferSize = sizeof(RAWINPUT);
constexpr UINT RawInputHeaderSize = sizeof(RAWINPUTHEADER);
static_assert(RawInputBufferSize == 48 && RawInputHeaderSize == 24,
              "one mouse record and its header, as 64-bit Windows lays them out");

void HandleRawInput(LPARAM lParam)
{
    UINT size = RawInputBufferSize;
    if (GetRawInputData(reinterpret_cast<HRAWINPUT>(lParam), RID_INPUT, &g_rawInput, &size, RawInputHeaderSize) ==
        UINT(-1))
        return;
    if (g_rawInput.header.dwType != RIM_TYPEMOUSE || !g_webView)
        return;
    const RAWMOUSE& mouse = g_rawInput.data.mouse;
    RawMouseScreenArea area;
    if (mouse.usFlags & MOUSE_MOVE_ABSOLUTE)
        area = AbsoluteMouseScreenArea(mouse.usFlags);
    int32_t movementX = 0;
    int32_t movementY = 0;
    if (RawMouseMovement(mouse, area, g_webView->skipFirstAbsolute, g_webView->lastAbsX, g_webView->lastAbsY,
                         movementX, movementY))
        g_webView->SendPointerLockMovement(movementX, movementY);
}

}  // namespace

LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    bool pointerForwarded = false;
    if (g_webView) {
        // Both pick out the messages they want; the message is handled below in any case.
        if (g_webView->visualHost)
            g_webView->visualHost->OnMouseMessage(message, wParam, lParam);
        pointerForwarded = ForwardPointerMessage(message, wParam);
    }

    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_MOVE:
    case WM_MOVING:
        if (g_webView && g_webView->controller)
            g_webView->controller->NotifyParentWindowPositionChanged();
        return 0;
    case WM_SIZE:
        if (g_webView)
            OnWindowSized(wParam);
        return 0;
    case WM_SETFOCUS:
        if (g_webView && g_webView->controller)
            g_webView->controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_INPUT:
        // The system cleans up after the input only in default processing.
        HandleRawInput(lParam);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_POINTERUPDATE:
    case WM_POINTERDOWN:
    case WM_POINTERUP:
    case WM_POINTERENTER:
    case WM_POINTERLEAVE:
        // Default processing turns a touch or pen contact into mouse messages, which
        // would reach the web view a second time. One that was not handed on keeps it,
        // so that its mouse messages still carry it. WM_POINTERACTIVATE keeps default
        // processing in any case: its answer decides whether the window is activated.
        if (pointerForwarded)
            return 0;
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_SYSCOMMAND:
        // SC_KEYMENU with a character code (or 0 for Alt alone) would open the window
        // menu; the app keeps the Alt key. wParam is compared whole, not masked.
        if (wParam == SC_KEYMENU && static_cast<LONG_PTR>(lParam) < 0x10000)
            return 0;
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_TIMER:
        if (wParam == PointerLockTimerId && g_webView)
            g_webView->ClipAndCentreCursor();
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}
