// The device chain's second step, asking the Direct3D device for its DXGI device, never
// fails on a real device, so its report is checked here with that one query made to
// fail on Wine's real Direct3D 11 device. The report goes through the host's own
// console channel, held until the page's "wrapper-init".
#include "app/VisualHostingManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ExtensionManager.h"
#include "app/Globals.h"
#include "app/VellumWebView.h"
#include "AssetBundleReader.h"
#include "core/AppSettings.h"

namespace {

HRESULT NoDxgiDevice(ID3D11Device*, IDXGIDevice** dxgiDevice)
{
    *dxgiDevice = nullptr;
    return E_NOINTERFACE;
}

struct Case {
    const char* name;
    DxgiDeviceQuery query;
    bool dxgiDeviceFound;
    const char* report;
};

TEST(CompositionDevices, EachFailingStepIsReportedOnceAndEndsTheChain)
{
    const Case cases[] = {
        {"no DXGI device", NoDxgiDevice, false,
         R"json({"logType":"error","message":"Composition: failed to get DXGI device (-2147467262)","type":"log-to-console"})json"},
        // The platform's query passes on a real device; Wine's DirectComposition then
        // refuses the device.
        {"Wine's DirectComposition", QueryDxgiDevice, true,
         R"json({"logType":"error","message":"Composition: failed to get DirectComposition device (-2147467263)","type":"log-to-console"})json"},
    };
    HWND window = CreateWindowExW(0, L"Static", L"", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExtensionManager extensions("C:\\app\\", "www\\", "C:\\data", "C:\\app\\extensions\\", "{}");
        g_extensionManager = &extensions;
        AppSettings settings;
        AssetBundleReader bundle;
        {
            VellumWebView host(settings, &bundle, window, "C:\\app\\", "www\\", nullptr, "C:\\data");
            VisualHostingManager manager(&host);
            manager.hwnd = window;
            EXPECT_FALSE(manager.CreateCompositionDevices(c.query));
            // What the earlier steps made stays until the manager goes.
            EXPECT_NE(manager.d3dDevice, nullptr);
            EXPECT_EQ(manager.dcompDevice, nullptr);
            EXPECT_EQ(manager.dcompTarget, nullptr);
            EXPECT_EQ(manager.rootVisual, nullptr);
            EXPECT_EQ(extensions.pendingMessages, std::vector<std::string>{c.report});
        }
        g_extensionManager = nullptr;
    }
    DestroyWindow(window);
}

}  // namespace
