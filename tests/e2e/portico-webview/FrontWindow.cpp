// front_window: another application's window in front of Portico's. Waits (up to 30 s)
// until Portico's main window (class "WindowsPortico") is visible, then shows a window of
// its own and brings it to the foreground, and keeps it there until Portico's window is
// gone (or 60 s have passed). Exit code 0 once it was in front, 1 when Portico's window
// never showed or the window could not be brought to the front.

#include <windows.h>

namespace {

HWND VisiblePorticoWindow()
{
    HWND window = FindWindowW(L"WindowsPortico", nullptr);
    return window && IsWindowVisible(window) ? window : nullptr;
}

// Handles what is queued for the window for up to `ms` milliseconds.
void Pump(DWORD ms)
{
    const ULONGLONG end = GetTickCount64() + ms;
    MSG message;
    while (GetTickCount64() < end) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    HWND portico = nullptr;
    for (int waited = 0; waited < 30000 && !(portico = VisiblePorticoWindow()); waited += 10)
        Sleep(10);
    if (!portico)
        return 1;

    WNDCLASSW description = {};
    description.lpfnWndProc = DefWindowProcW;
    description.hInstance = instance;
    description.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    description.lpszClassName = L"FrontWindow";
    RegisterClassW(&description);
    HWND window = CreateWindowExW(0, L"FrontWindow", L"In front", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 200,
                                  nullptr, nullptr, instance, nullptr);
    if (!window)
        return 1;
    SetForegroundWindow(window);
    Pump(50);
    const bool inFront = GetForegroundWindow() == window;
    for (int waited = 0; waited < 60000 && IsWindow(portico); waited += 50)
        Pump(50);
    DestroyWindow(window);
    return inFront ? 0 : 1;
}
