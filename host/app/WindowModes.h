#pragma once

// Borderless fullscreen and pointer lock of the main window.
//
// The two changes are written once, for any host that has the fields of their state, so
// that they can be checked on a real window in a test as well as run by VellumWebView.
// They call Windows directly for everything that concerns the window, the cursor and the
// timer. The few calls whose answers depend on the machine rather than on the window (the
// monitors, the shell's taskbar list, the raw-input devices) go through WindowModeCalls:
// the host passes the system's own, and a test can answer what its one machine cannot
// (a second monitor, a shell without a taskbar list, a refused registration).
//
// A Host has: HWND hwnd; bool inFullscreen; LONG savedStyle, savedExStyle; RECT
// savedWindowRect; ITaskbarList2* taskbarList (one reference); bool pointerLockEnabled,
// skipFirstAbsolute; int32_t lastAbsX, lastAbsY; and PostJson(const std::string&).

#include <windows.h>
#include <shobjidl.h>

#include <functional>

#include "app/WndProc.h"
#include "core/HostMessages.h"

struct WindowModeCalls {
    std::function<HMONITOR(HWND, DWORD)> monitorFromWindow = MonitorFromWindow;
    std::function<BOOL(HMONITOR, LPMONITORINFO)> getMonitorInfo = GetMonitorInfoW;
    std::function<HRESULT(REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*)> coCreateInstance = CoCreateInstance;
    std::function<BOOL(PCRAWINPUTDEVICE, UINT, UINT)> registerRawInputDevices = RegisterRawInputDevices;
};

// Fullscreen takes the window's style without caption and sizing frame, and its extended
// style without the four edge bits; every other bit stays.
constexpr LONG FullscreenStyleMask = static_cast<LONG>(0xFF3BFFFF);  // ~(WS_CAPTION | WS_THICKFRAME)
constexpr LONG FullscreenExStyleCleared =
    WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE | WS_EX_STATICEDGE;  // 0x20301
static_assert(FullscreenStyleMask == ~static_cast<LONG>(WS_CAPTION | WS_THICKFRAME), "caption and sizing frame");
static_assert(FullscreenExStyleCleared == 0x20301, "the four edge bits");

// The rectangle of the whole monitor nearest to the window, the taskbar's area included.
RECT NearestMonitorRect(HWND window, const WindowModeCalls& calls);

// Marks the window as fullscreen or not on the shell's taskbar. The taskbar list is
// made and initialised on the first call that can; until then each call tries again, and
// a call that cannot leaves the window unmarked for that change.
void MarkFullscreenOnTaskbar(ITaskbarList2*& taskbarList, HWND window, bool fullscreen, const WindowModeCalls& calls);

// Clips the cursor to the window's outer rectangle and puts it at the centre.
void ClipAndCentreCursorOn(HWND window);

// Enters or leaves borderless fullscreen over the whole monitor; the page hears of every
// change and of nothing else.
template <class Host>
void ChangeFullscreen(Host& host, bool fullscreen, const WindowModeCalls& calls)
{
    if (fullscreen == host.inFullscreen)
        return;
    host.inFullscreen = fullscreen;
    RECT target;
    if (fullscreen) {
        host.savedStyle = GetWindowLongW(host.hwnd, GWL_STYLE);
        host.savedExStyle = GetWindowLongW(host.hwnd, GWL_EXSTYLE);
        GetWindowRect(host.hwnd, &host.savedWindowRect);
        SetWindowLongW(host.hwnd, GWL_STYLE, host.savedStyle & FullscreenStyleMask);
        SetWindowLongW(host.hwnd, GWL_EXSTYLE, host.savedExStyle & ~FullscreenExStyleCleared);
        target = NearestMonitorRect(host.hwnd, calls);
    } else {
        SetWindowLongW(host.hwnd, GWL_STYLE, host.savedStyle);
        SetWindowLongW(host.hwnd, GWL_EXSTYLE, host.savedExStyle);
        target = host.savedWindowRect;
    }
    // The frame change makes Windows recompute the non-client area under the new styles;
    // the window keeps its Z order and activation. WM_SIZE comes inside this call, so the
    // web view's bounds already match when the page hears of the change.
    SetWindowPos(host.hwnd, nullptr, target.left, target.top, target.right - target.left,
                 target.bottom - target.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    MarkFullscreenOnTaskbar(host.taskbarList, host.hwnd, fullscreen, calls);
    host.PostJson(FullscreenChangeMessage(host.inFullscreen));
}

// Switches pointer lock on or off. Only a request that differs from the current state is
// handled, and answered: the state reached, or the error of a refused registration, which
// changes nothing else.
template <class Host>
void ChangePointerLock(Host& host, bool enabled, const WindowModeCalls& calls)
{
    if (enabled == host.pointerLockEnabled)
        return;
    // Raw mouse input goes to the window also while another window is in the foreground.
    RAWINPUTDEVICE device = {};
    device.usUsagePage = 1;  // generic desktop controls
    device.usUsage = 2;      // mouse
    device.dwFlags = enabled ? RIDEV_INPUTSINK : RIDEV_REMOVE;
    device.hwndTarget = enabled ? host.hwnd : nullptr;
    if (enabled) {
        // The first absolute sample of the new session only records where it is.
        host.skipFirstAbsolute = true;
        host.lastAbsX = 0;
        host.lastAbsY = 0;
    }
    if (!calls.registerRawInputDevices(&device, 1, sizeof(RAWINPUTDEVICE))) {
        const DWORD error = GetLastError();
        host.PostJson(PointerLockFailedMessage(error));
        return;
    }
    host.pointerLockEnabled = enabled;
    if (enabled) {
        ClipAndCentreCursorOn(host.hwnd);
        SetTimer(host.hwnd, PointerLockTimerId, 10, nullptr);
        ShowCursor(FALSE);
    } else {
        KillTimer(host.hwnd, PointerLockTimerId);
        ClipCursor(nullptr);
        ShowCursor(TRUE);
    }
    host.PostJson(PointerLockEnabledMessage(enabled));
}
