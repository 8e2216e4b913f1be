// A page can ask for fullscreen while it is still loading, before the first
// DOMContentLoaded has shown the main window. The stand-in runtime starts its scripts
// only after that first load, so this is checked here on a hidden window of Portico's
// own style, through the web view host's real fullscreen change and load handler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AssetBundleReader.h"
#include "app/ExtensionManager.h"
#include "app/Globals.h"
#include "app/VellumWebView.h"
#include "core/AppSettings.h"

namespace {

// The web view host with its load handler within reach; no WebView2 object is made.
class LoadingHost : public VellumWebView {
public:
    using VellumWebView::VellumWebView;
    void DomContentLoaded() { OnDOMContentLoaded(nullptr, nullptr); }
};

std::vector<LONG> Corners(HWND window)
{
    RECT rect = {0, 0, 0, 0};
    GetWindowRect(window, &rect);
    return {rect.left, rect.top, rect.right, rect.bottom};
}

struct Case {
    const char* name;
    bool caption;
    DWORD style;  // as WinMain creates the window for these settings
};

TEST(EarlyFullscreen, LeavingAFullscreenEnteredWhileLoadingGivesTheShownWindowBack)
{
    const Case cases[] = {
        {"with caption", true, WS_OVERLAPPEDWINDOW},
        // Windows gives an overlapped window a caption of its own; the load handler
        // takes it away.
        {"without caption", false, WS_OVERLAPPED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND window = CreateWindowExW(0, L"Static", L"", c.style, 100, 80, 500, 300, nullptr, nullptr,
                                      GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(window, nullptr);
        ASSERT_FALSE(IsWindowVisible(window));
        const std::vector<LONG> windowed = Corners(window);
        const LONG created = GetWindowLongW(window, GWL_STYLE);
        ASSERT_EQ(created & WS_CAPTION, static_cast<LONG>(WS_CAPTION));

        ExtensionManager extensions("C:\\app\\", "www\\", "C:\\data", "C:\\app\\", "{}");
        g_extensionManager = &extensions;
        AppSettings settings;
        settings.caption = c.caption;
        AssetBundleReader bundle;
        {
            LoadingHost host(settings, &bundle, window, "C:\\app\\", "www\\", nullptr, "C:\\data");
            host.SetFullscreen(true);
            EXPECT_FALSE(IsWindowVisible(window)) << "fullscreen does not show the window";
            host.DomContentLoaded();
            EXPECT_TRUE(IsWindowVisible(window));

            // The window as the load would have left it outside fullscreen: shown, and
            // without a caption where the settings take it away.
            host.SetFullscreen(false);
            EXPECT_TRUE(IsWindowVisible(window));
            const LONG caption = c.caption ? 0 : static_cast<LONG>(WS_CAPTION);
            EXPECT_EQ(GetWindowLongW(window, GWL_STYLE), (created | static_cast<LONG>(WS_VISIBLE)) & ~caption);
            EXPECT_EQ(Corners(window), windowed);
        }
        g_extensionManager = nullptr;
        DestroyWindow(window);
    }
}

}  // namespace
