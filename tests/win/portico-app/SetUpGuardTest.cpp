// A web view set-up step that throws (exhausted memory, say) cannot be caused through the
// stand-in runtime, so the guard around every step is checked here on a real window: the
// run ends as after a step that failed, and WebView2 is still answered S_OK.
#include "app/SetUpGuard.h"

#include <gtest/gtest.h>

#include <new>

namespace {

// A hidden window whose destruction ends the loop with 0, as Portico's main window does.
LRESULT CALLBACK QuitOnDestroy(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND MakeWindow()
{
    static const ATOM windowClass = [] {
        WNDCLASSW description = {};
        description.lpfnWndProc = QuitOnDestroy;
        description.hInstance = GetModuleHandleW(nullptr);
        description.lpszClassName = L"SetUpGuardTest";
        return RegisterClassW(&description);
    }();
    return CreateWindowExW(0, MAKEINTATOM(windowClass), L"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                           GetModuleHandleW(nullptr), nullptr);
}

// The code of the quit message now waiting, or -1 when there is none.
int QuitCode()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT)
            return static_cast<int>(message.wParam);
    }
    return -1;
}

TEST(SetUpGuard, AStepThatThrowsEndsTheRunWithExitCode1)
{
    HWND window = MakeWindow();
    ASSERT_NE(window, nullptr);
    int abandoned = 0;
    HRESULT result = RunSetUpStep([]() -> HRESULT { throw std::bad_alloc(); },
                                  [&] {
                                      ++abandoned;
                                      EndRunAfterFailedSetUp(window);
                                  });
    EXPECT_EQ(result, S_OK);
    EXPECT_EQ(abandoned, 1);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(QuitCode(), 1);
}

TEST(SetUpGuard, AStepThatReturnsKeepsTheRunAndItsResult)
{
    HWND window = MakeWindow();
    ASSERT_NE(window, nullptr);
    HRESULT result = RunSetUpStep([] { return S_FALSE; }, [&] { EndRunAfterFailedSetUp(window); });
    EXPECT_EQ(result, S_FALSE);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(QuitCode(), -1);
    DestroyWindow(window);
    EXPECT_EQ(QuitCode(), 0);
}

TEST(SetUpGuard, AnEventHandlerThatThrowsAnswersSOk)
{
    EXPECT_EQ(RunEventHandler([]() -> HRESULT { throw std::bad_alloc(); }), S_OK);
    EXPECT_EQ(RunEventHandler([] { return E_INVALIDARG; }), E_INVALIDARG);
}

}  // namespace
