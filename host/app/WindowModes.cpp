// The parts of fullscreen and pointer lock that do not depend on the host.

#include "app/WindowModes.h"

RECT NearestMonitorRect(HWND window, const WindowModeCalls& calls)
{
    MONITORINFO info = {};
    info.cbSize = sizeof(MONITORINFO);
    calls.getMonitorInfo(calls.monitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    // The whole monitor, not its work area: a fullscreen window covers the taskbar too.
    return info.rcMonitor;
}

void MarkFullscreenOnTaskbar(ITaskbarList2*& taskbarList, HWND window, bool fullscreen, const WindowModeCalls& calls)
{
    if (!taskbarList) {
        ITaskbarList2* created = nullptr;
        if (SUCCEEDED(calls.coCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_ITaskbarList2,
                                             reinterpret_cast<void**>(&created))) &&
            created) {
            if (SUCCEEDED(created->HrInit()))
                taskbarList = created;
            else
                created->Release();
        }
    }
    if (taskbarList)
        taskbarList->MarkFullscreenWindow(window, fullscreen ? TRUE : FALSE);
}

void ClipAndCentreCursorOn(HWND window)
{
    // The outer rectangle, frame and caption included, as it is now (after a move, a
    // resize or a fullscreen change).
    RECT rect = {0, 0, 0, 0};
    GetWindowRect(window, &rect);
    ClipCursor(&rect);
    SetCursorPos(rect.left + (rect.right - rect.left) / 2, rect.top + (rect.bottom - rect.top) / 2);
}
