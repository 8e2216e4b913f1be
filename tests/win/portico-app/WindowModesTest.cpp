// Fullscreen and pointer lock on a real window, for what Wine cannot produce: a window on
// a second monitor, a shell whose taskbar list cannot be made or initialised, and a raw
// input registration that Windows refuses. Only the call concerned answers differently;
// the window, its styles, the cursor, its clip and the timer are the system's own.
#include "app/WindowModes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// What the web view host holds of the two modes, and what it posts to the page.
struct TestHost {
    HWND hwnd = nullptr;
    bool inFullscreen = false;
    LONG savedStyle = 0;
    LONG savedExStyle = 0;
    RECT savedWindowRect = {0, 0, 0, 0};
    ITaskbarList2* taskbarList = nullptr;
    bool pointerLockEnabled = false;
    bool skipFirstAbsolute = false;
    int32_t lastAbsX = 0;
    int32_t lastAbsY = 0;
    std::vector<std::string> posted;

    void PostJson(const std::string& json) { posted.push_back(json); }
};

constexpr DWORD TestStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
// The four edge bits that fullscreen takes away, and one that it keeps.
constexpr DWORD TestExStyle =
    WS_EX_DLGMODALFRAME | WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE | WS_EX_STATICEDGE | WS_EX_ACCEPTFILES;

class Window {
public:
    Window(int x, int y, int width, int height)
    {
        static const ATOM windowClass = [] {
            WNDCLASSW description = {};
            description.lpfnWndProc = DefWindowProcW;
            description.hInstance = GetModuleHandleW(nullptr);
            description.lpszClassName = L"WindowModesTest";
            return RegisterClassW(&description);
        }();
        handle = CreateWindowExW(TestExStyle, MAKEINTATOM(windowClass), L"", TestStyle, x, y, width, height, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~Window() { DestroyWindow(handle); }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    HWND handle = nullptr;
};

RECT WindowRect(HWND window)
{
    RECT rect = {0, 0, 0, 0};
    GetWindowRect(window, &rect);
    return rect;
}

std::vector<LONG> Corners(const RECT& rect)
{
    return {rect.left, rect.top, rect.right, rect.bottom};
}

std::string FullscreenChange(bool isFullscreen)
{
    return std::string("{\"isFullscreen\":") + (isFullscreen ? "true" : "false") + ",\"type\":\"fullscreen-change\"}";
}

// Two monitors of the test display's size side by side (Windows keeps a window within
// the size of the desktop), the second one higher up, each with a taskbar along its
// bottom edge; the system's calls answer for them.
struct Monitor {
    HMONITOR handle;
    RECT whole;
    RECT work;
};
const Monitor Monitors[] = {
    {reinterpret_cast<HMONITOR>(0x1001), {0, 0, 1280, 1024}, {0, 0, 1280, 984}},
    {reinterpret_cast<HMONITOR>(0x1002), {1280, -200, 2560, 824}, {1280, -200, 2560, 784}},
};

LONG Overlap(const RECT& a, const RECT& b)
{
    RECT both;
    return IntersectRect(&both, &a, &b) ? (both.right - both.left) * (both.bottom - both.top) : 0;
}

struct MonitorCalls {
    std::vector<DWORD> flagsAsked;
    std::vector<DWORD> sizesGiven;

    WindowModeCalls Calls(HWND window)
    {
        WindowModeCalls calls;
        calls.monitorFromWindow = [this, window](HWND asked, DWORD flags) -> HMONITOR {
            flagsAsked.push_back(flags);
            if (asked != window)
                return nullptr;
            const RECT rect = WindowRect(asked);
            return Overlap(rect, Monitors[1].whole) > Overlap(rect, Monitors[0].whole) ? Monitors[1].handle
                                                                                        : Monitors[0].handle;
        };
        calls.getMonitorInfo = [this](HMONITOR monitor, LPMONITORINFO info) -> BOOL {
            sizesGiven.push_back(info->cbSize);
            for (const Monitor& known : Monitors) {
                if (known.handle == monitor && info->cbSize == sizeof(MONITORINFO)) {
                    info->rcMonitor = known.whole;
                    info->rcWork = known.work;
                    info->dwFlags = known.handle == Monitors[0].handle ? MONITORINFOF_PRIMARY : 0;
                    return TRUE;
                }
            }
            return FALSE;
        };
        // No taskbar list here: its own test has it.
        calls.coCreateInstance = [](REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID* object) -> HRESULT {
            *object = nullptr;
            return REGDB_E_CLASSNOTREG;
        };
        return calls;
    }
};

TEST(Fullscreen, ASecondMonitorIsCoveredWholeAndTheWindowComesBackAsItWas)
{
    // Mostly on the second monitor.
    Window window(1500, 100, 700, 500);
    ASSERT_NE(window.handle, nullptr);
    const RECT before = WindowRect(window.handle);
    const LONG style = GetWindowLongW(window.handle, GWL_STYLE);
    const LONG exStyle = GetWindowLongW(window.handle, GWL_EXSTYLE);
    ASSERT_EQ(style & WS_CAPTION, static_cast<LONG>(WS_CAPTION));
    ASSERT_EQ(exStyle & TestExStyle, static_cast<LONG>(TestExStyle));

    TestHost host;
    host.hwnd = window.handle;
    MonitorCalls monitors;
    const WindowModeCalls calls = monitors.Calls(window.handle);

    ChangeFullscreen(host, true, calls);
    EXPECT_EQ(Corners(WindowRect(window.handle)), Corners(Monitors[1].whole)) << "the whole second monitor";
    EXPECT_EQ(GetWindowLongW(window.handle, GWL_STYLE), style & ~static_cast<LONG>(WS_CAPTION | WS_THICKFRAME));
    EXPECT_EQ(GetWindowLongW(window.handle, GWL_EXSTYLE), static_cast<LONG>(WS_EX_ACCEPTFILES));
    EXPECT_EQ(monitors.flagsAsked, std::vector<DWORD>{MONITOR_DEFAULTTONEAREST});
    EXPECT_EQ(monitors.sizesGiven, std::vector<DWORD>{40});

    // Asked again: nothing changes, and the page hears nothing more.
    ChangeFullscreen(host, true, calls);
    EXPECT_EQ(monitors.flagsAsked.size(), 1u);

    ChangeFullscreen(host, false, calls);
    EXPECT_EQ(Corners(WindowRect(window.handle)), Corners(before));
    EXPECT_EQ(GetWindowLongW(window.handle, GWL_STYLE), style);
    EXPECT_EQ(GetWindowLongW(window.handle, GWL_EXSTYLE), exStyle);
    EXPECT_EQ(host.posted, (std::vector<std::string>{FullscreenChange(true), FullscreenChange(false)}));
}

// A taskbar list that writes each call it gets into a shared journal.
class JournalTaskbarList final : public ITaskbarList2 {
public:
    JournalTaskbarList(std::vector<std::string>& journal, HRESULT initResult) : journal_(journal), initResult_(initResult)
    {
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || iid == IID_ITaskbarList || iid == IID_ITaskbarList2) {
            *object = static_cast<ITaskbarList2*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --references_;
        if (left == 0) {
            journal_.push_back("released");
            delete this;
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE HrInit() override
    {
        journal_.push_back("HrInit");
        return initResult_;
    }
    HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND window, BOOL fullscreen) override
    {
        journal_.push_back(std::string("mark ") + (window ? "window " : "null ") + (fullscreen ? "TRUE" : "FALSE"));
        return S_OK;
    }

private:
    std::vector<std::string>& journal_;
    HRESULT initResult_;
    ULONG references_ = 1;
};

TEST(Fullscreen, ATaskbarListThatCannotBeMadeIsTriedAgainAtTheNextChange)
{
    Window window(100, 100, 400, 300);
    ASSERT_NE(window.handle, nullptr);
    TestHost host;
    host.hwnd = window.handle;

    // What the shell answers at each attempt to make the list: not registered, a list
    // whose initialisation fails, then a list that works.
    struct Attempt {
        HRESULT created;
        HRESULT initialised;
    };
    const std::vector<Attempt> attempts = {{REGDB_E_CLASSNOTREG, S_OK}, {S_OK, E_FAIL}, {S_OK, S_OK}};
    size_t attempt = 0;
    std::vector<std::string> journal;
    WindowModeCalls calls;
    calls.coCreateInstance = [&](REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* object) {
        const bool asked = clsid == CLSID_TaskbarList && !outer && context == CLSCTX_INPROC_SERVER &&
                           iid == IID_ITaskbarList2;
        journal.push_back(asked ? "create" : "create with other arguments");
        *object = nullptr;
        const Attempt answer = attempt < attempts.size() ? attempts[attempt] : Attempt{E_UNEXPECTED, S_OK};
        ++attempt;
        if (FAILED(answer.created))
            return answer.created;
        *object = static_cast<ITaskbarList2*>(new JournalTaskbarList(journal, answer.initialised));
        return S_OK;
    };

    struct Change {
        bool fullscreen;
        std::vector<std::string> calls;
    };
    const std::vector<Change> changes = {
        {true, {"create"}},                                   // no list: the window is not marked
        {false, {"create", "HrInit", "released"}},            // given back, still no list
        {false, {}},                                          // no change: nothing is tried
        {true, {"create", "HrInit", "mark window TRUE"}},     // kept from now on
        {false, {"mark window FALSE"}},
        {true, {"mark window TRUE"}},
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        SCOPED_TRACE("change " + std::to_string(i));
        journal.clear();
        ChangeFullscreen(host, changes[i].fullscreen, calls);
        EXPECT_EQ(journal, changes[i].calls);
        EXPECT_EQ(host.inFullscreen, changes[i].fullscreen);
    }
    EXPECT_EQ(host.posted.size(), 5u) << "one fullscreen-change for every change, marked or not";
    ASSERT_NE(host.taskbarList, nullptr);
    journal.clear();
    host.taskbarList->Release();
    EXPECT_EQ(journal, std::vector<std::string>{"released"}) << "the host held the one reference";
}

// The cursor's display count of this thread; ShowCursor tells it after each move.
int CursorDisplayCount()
{
    const int count = ShowCursor(TRUE);
    ShowCursor(FALSE);
    return count - 1;
}

RECT CursorClip()
{
    RECT clip = {0, 0, 0, 0};
    GetClipCursor(&clip);
    return clip;
}

// Whether the pointer-lock timer fires on the window within a few of its periods.
bool TimerFires(HWND window)
{
    const ULONGLONG end = GetTickCount64() + 500;
    MSG message;
    while (GetTickCount64() < end) {
        if (PeekMessageW(&message, window, WM_TIMER, WM_TIMER, PM_REMOVE) && message.wParam == PointerLockTimerId)
            return true;
        Sleep(5);
    }
    return false;
}

std::string LockResponse(bool isEnabled)
{
    return std::string("{\"isEnabled\":") + (isEnabled ? "true" : "false") +
           ",\"isOk\":true,\"type\":\"set-pointer-lock-enabled-response\"}";
}

std::string LockRefused(DWORD error)
{
    return "{\"error\":" + std::to_string(error) + ",\"isOk\":false,\"type\":\"set-pointer-lock-enabled-response\"}";
}

TEST(PointerLock, ARefusedRegistrationLeavesTheCursorClipAndTimerAsTheyWere)
{
    Window window(200, 150, 401, 301);
    ASSERT_NE(window.handle, nullptr);
    ShowWindow(window.handle, SW_SHOW);
    TestHost host;
    host.hwnd = window.handle;
    host.lastAbsX = 17;
    host.lastAbsY = -4;

    // Each registration is refused with the error given, or passed on to Windows (0).
    std::vector<DWORD> refusals;
    std::vector<RAWINPUTDEVICE> devices;
    WindowModeCalls calls;
    calls.registerRawInputDevices = [&](PCRAWINPUTDEVICE given, UINT count, UINT size) -> BOOL {
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(size, sizeof(RAWINPUTDEVICE));
        devices.push_back(given[0]);
        const DWORD refusal = refusals.empty() ? 0 : refusals.front();
        if (!refusals.empty())
            refusals.erase(refusals.begin());
        if (refusal) {
            SetLastError(refusal);
            return FALSE;
        }
        return RegisterRawInputDevices(given, count, size);
    };

    const int shownCount = CursorDisplayCount();
    const RECT freeClip = CursorClip();
    const RECT windowRect = WindowRect(window.handle);

    // Switching on, refused: off as before, but the absolute state was reset first.
    refusals = {ERROR_INVALID_PARAMETER};
    ChangePointerLock(host, true, calls);
    EXPECT_FALSE(host.pointerLockEnabled);
    EXPECT_TRUE(host.skipFirstAbsolute);
    EXPECT_EQ(host.lastAbsX, 0);
    EXPECT_EQ(host.lastAbsY, 0);
    EXPECT_EQ(CursorDisplayCount(), shownCount);
    EXPECT_EQ(Corners(CursorClip()), Corners(freeClip));
    EXPECT_FALSE(KillTimer(window.handle, PointerLockTimerId));

    // The same request again is handled in full, and Windows accepts it.
    ChangePointerLock(host, true, calls);
    EXPECT_TRUE(host.pointerLockEnabled);
    EXPECT_EQ(CursorDisplayCount(), shownCount - 1);
    EXPECT_EQ(Corners(CursorClip()), Corners(windowRect));
    POINT cursor = {0, 0};
    GetCursorPos(&cursor);
    EXPECT_EQ(std::vector<LONG>({cursor.x, cursor.y}), std::vector<LONG>({400, 300})) << "200 + 401 / 2, 150 + 301 / 2";

    // Switching off, refused: still on, the cursor hidden, clipped and re-centred.
    refusals = {ERROR_ACCESS_DENIED};
    ChangePointerLock(host, false, calls);
    EXPECT_TRUE(host.pointerLockEnabled);
    EXPECT_EQ(CursorDisplayCount(), shownCount - 1);
    EXPECT_EQ(Corners(CursorClip()), Corners(windowRect));
    EXPECT_TRUE(TimerFires(window.handle));

    ChangePointerLock(host, false, calls);
    EXPECT_FALSE(host.pointerLockEnabled);
    EXPECT_EQ(CursorDisplayCount(), shownCount);
    EXPECT_EQ(Corners(CursorClip()), Corners(freeClip));
    EXPECT_FALSE(KillTimer(window.handle, PointerLockTimerId));

    EXPECT_EQ(host.posted, (std::vector<std::string>{LockRefused(ERROR_INVALID_PARAMETER), LockResponse(true),
                                                     LockRefused(ERROR_ACCESS_DENIED), LockResponse(false)}));
    // On: mouse input to this window also in the background; off: removed.
    ASSERT_EQ(devices.size(), 4u);
    for (size_t i = 0; i < devices.size(); ++i) {
        SCOPED_TRACE("registration " + std::to_string(i));
        const bool on = i < 2;
        EXPECT_EQ(devices[i].usUsagePage, 1);
        EXPECT_EQ(devices[i].usUsage, 2);
        EXPECT_EQ(devices[i].dwFlags, on ? RIDEV_INPUTSINK : RIDEV_REMOVE);
        EXPECT_EQ(devices[i].hwndTarget, on ? window.handle : nullptr);
    }
}

}  // namespace
