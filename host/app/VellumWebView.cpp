// Creation, the asynchronous WebView2 set-up chain and destruction of the web view host.
//
// Set-up: Init creates the environment; OnEnvironmentCreated creates a windowed or a
// composition controller; the controller-created handlers call InitWithController, which
// applies the settings, registers the event handlers (WebViewHandlers.cpp) and navigates
// to the start page. The window stays hidden until the page's first DOMContentLoaded.
//
// A set-up step that fails (no environment, no controller, no web view, no
// ICoreWebView2_2 or no settings), or that throws (exhausted memory), leaves nothing
// that could ever show the window, so the chain stops there and the message loop is
// ended with exit code 1 rather than leaving an invisible process behind. Nothing is
// shown to the user. The handlers still answer WebView2 with S_OK.

#include "app/VellumWebView.h"

#include <WebView2.h>
#include <WebView2EnvironmentOptions.h>
#include <wrl.h>
#include <wrl/event.h>
#include <wrl/implements.h>

#include "app/ComCalls.h"
#include "app/ExtensionManager.h"
#include "app/Globals.h"
#include "app/SetUpGuard.h"
#include "app/VisualHostingManager.h"
#include "core/AppSettings.h"
#include "win/Helpers.h"

using Microsoft::WRL::Callback;
using Microsoft::WRL::ComPtr;
using Microsoft::WRL::Make;

namespace {

// Handler objects whose Invoke passes its arguments on to Method of the host. They
// capture only the host pointer, which outlives every call.

// An event handler: one that throws ends that event's handling.
template <class Handler, auto Method>
ComPtr<Handler> HostCallback(VellumWebView* host)
{
    return Callback<Handler>([host](auto... args) -> HRESULT {
        return RunEventHandler([&] { return (host->*Method)(args...); });
    });
}

// A completion handler of the set-up chain: one that throws ends the run.
template <class Handler, auto Method>
ComPtr<Handler> SetUpCallback(VellumWebView* host)
{
    return Callback<Handler>([host](auto... args) -> HRESULT {
        return RunSetUpStep([&] { return (host->*Method)(args...); }, [host] { host->AbandonSetUp(); });
    });
}

// Registers Method of the host with `add`, an add_ operation of `object`. WebView2 then
// holds the only reference to the handler object. The token is not kept: handlers are
// never removed.
template <auto Method, class Object, class Interface, class Handler>
void AddHandler(VellumWebView* host, Object* object,
                HRESULT (STDMETHODCALLTYPE Interface::*add)(Handler*, EventRegistrationToken*))
{
    EventRegistrationToken token;
    (object->*add)(HostCallback<Handler, Method>(host).Get(), &token);
}

}  // namespace

VellumWebView::VellumWebView(const AppSettings& settings, AssetBundleReader* bundle, HWND window,
                             const std::string& appFolderPath, const std::string& contentFolderName,
                             const wchar_t* browserFolder, const std::string& appDataPath)
    : appSettings(&settings),
      bundleReader(bundle),
      hwnd(window),
      appFolder(appFolderPath),
      contentSubfolder(contentFolderName),
      appDataFolder(appDataPath),
      browserExecutableFolder(browserFolder)
{
    extensionManager = g_extensionManager;
    if (extensionManager)
        extensionManager->webView = this;
    origin = settings.contentMode == ContentMode::Remote ? settings.main : std::string(kBundleOrigin);
}

VellumWebView::~VellumWebView()
{
    folderTokens.clear();
    folderPathTexts.clear();
    // ReleaseMappedFiles has already unmapped and closed every entry.
    mappedFiles.clear();
    ReleaseInterface(taskbarList);
    ReleaseInterface(coreWebView_2);
    ReleaseInterface(coreWebView);
    visualHost.reset();
    ReleaseInterface(compositionController);
    ReleaseInterface(controller);
    ReleaseInterface(environment);
}

void VellumWebView::Init()
{
    RunSetUpStep([this] { return StartEnvironment(); }, [this] { AbandonSetUp(); });
}

void VellumWebView::AbandonSetUp()
{
    if (setUpFailed)
        return;
    setUpFailed = true;
    EndRunAfterFailedSetUp(hwnd);
}

HRESULT VellumWebView::StartEnvironment()
{
    std::wstring additionalArguments = Utf8ToWide(appSettings->chromiumArgs);
    std::wstring userDataFolder = Utf8ToWide(appDataFolder);

    // The runtime reads its hosting mode from the process environment when the
    // environment is created.
    if (appSettings->hostingMode == HostingMode::WindowToVisual)
        SetEnvironmentVariableW(L"COREWEBVIEW2_FORCED_HOSTING_MODE", L"COREWEBVIEW2_HOSTING_MODE_WINDOW_TO_VISUAL");

    ComPtr<CoreWebView2EnvironmentOptions> options = Make<CoreWebView2EnvironmentOptions>();
    if (options)
        options->put_AdditionalBrowserArguments(additionalArguments.c_str());

    using Handler = ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;
    ComPtr<Handler> handler = SetUpCallback<Handler, &VellumWebView::OnEnvironmentCreated>(this);
    if (!handler) {
        AbandonSetUp();
        return S_OK;
    }
    HRESULT hr = CreateCoreWebView2EnvironmentWithOptions(browserExecutableFolder, userDataFolder.c_str(),
                                                          options.Get(), handler.Get());
    if (FAILED(hr))
        AbandonSetUp();
    return S_OK;
}

HRESULT VellumWebView::OnEnvironmentCreated(HRESULT errorCode, ICoreWebView2Environment* createdEnvironment)
{
    StoreInterface(environment, createdEnvironment);
    if (FAILED(errorCode) || !environment) {
        AbandonSetUp();
        return S_OK;
    }

    ComPtr<ICoreWebView2Environment3> environment3;
    ComPtr<ICoreWebView2Environment10> environment10;
    environment->QueryInterface(IID_PPV_ARGS(&environment3));
    environment->QueryInterface(IID_PPV_ARGS(&environment10));

    // Controller options exist only with Environment10; without ControllerOptions4 they
    // keep their defaults and are still used. Options that cannot be created are treated
    // like a runtime without Environment10.
    ComPtr<ICoreWebView2ControllerOptions> options;
    if (environment10) {
        if (FAILED(environment10->CreateCoreWebView2ControllerOptions(&options)))
            options.Reset();
        ComPtr<ICoreWebView2ControllerOptions4> options4;
        if (options && SUCCEEDED(options->QueryInterface(IID_PPV_ARGS(&options4))) && options4) {
            options4->put_AllowHostInputProcessing(appSettings->allowHostInputProcessing ? TRUE : FALSE);
            COREWEBVIEW2_COLOR background;
            background.A = 255;
            background.R = appSettings->backgroundColor.red;
            background.G = appSettings->backgroundColor.green;
            background.B = appSettings->backgroundColor.blue;
            options4->put_DefaultBackgroundColor(background);
        }
    }

    HRESULT hr = E_FAIL;
    if (appSettings->hostingMode == HostingMode::Visual && (options || environment3)) {
        using Handler = ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler;
        ComPtr<Handler> handler = SetUpCallback<Handler, &VellumWebView::OnCompositionControllerCreated>(this);
        if (handler) {
            hr = options ? environment10->CreateCoreWebView2CompositionControllerWithOptions(hwnd, options.Get(),
                                                                                           handler.Get())
                         : environment3->CreateCoreWebView2CompositionController(hwnd, handler.Get());
        }
    } else {
        using Handler = ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
        ComPtr<Handler> handler = SetUpCallback<Handler, &VellumWebView::OnControllerCreated>(this);
        if (handler) {
            hr = options ? environment10->CreateCoreWebView2ControllerWithOptions(hwnd, options.Get(), handler.Get())
                         : environment->CreateCoreWebView2Controller(hwnd, handler.Get());
        }
    }
    if (FAILED(hr))
        AbandonSetUp();
    return S_OK;
}

HRESULT VellumWebView::OnControllerCreated(HRESULT errorCode, ICoreWebView2Controller* createdController)
{
    StoreInterface(controller, createdController);
    if (FAILED(errorCode) || !controller) {
        AbandonSetUp();
        return S_OK;
    }
    return InitWithController();
}

HRESULT VellumWebView::OnCompositionControllerCreated(HRESULT errorCode, ICoreWebView2CompositionController* created)
{
    StoreInterface(compositionController, created);
    ComPtr<ICoreWebView2Controller> asController;
    if (compositionController)
        compositionController->QueryInterface(IID_PPV_ARGS(&asController));
    StoreInterface(controller, asController.Get());
    if (FAILED(errorCode) || !compositionController || !controller) {
        AbandonSetUp();
        return S_OK;
    }

    // A set-up that InitWithController abandoned gets no visual hosting.
    InitWithController();
    if (setUpFailed)
        return S_OK;

    visualHost = std::make_unique<VisualHostingManager>(this);
    // The manager reports its own failures to the page's console.
    visualHost->Init();
    return S_OK;
}

HRESULT VellumWebView::InitWithController()
{
    ICoreWebView2* webView = nullptr;
    if (FAILED(controller->get_CoreWebView2(&webView)))
        webView = nullptr;
    ReleaseInterface(coreWebView);
    coreWebView = webView;  // takes the reference get_CoreWebView2 gave
    ReleaseInterface(coreWebView_2);
    if (coreWebView)
        coreWebView->QueryInterface(IID_PPV_ARGS(&coreWebView_2));

    ComPtr<ICoreWebView2Settings> settings;
    if (coreWebView && FAILED(coreWebView->get_Settings(&settings)))
        settings.Reset();
    // DOMContentLoaded, which first shows the window, is registered through
    // ICoreWebView2_2: without it the window could never appear.
    if (!coreWebView || !coreWebView_2 || !settings) {
        AbandonSetUp();
        return S_OK;
    }

    settings->put_IsScriptEnabled(TRUE);
    settings->put_AreHostObjectsAllowed(FALSE);
    settings->put_AreDefaultScriptDialogsEnabled(TRUE);
    settings->put_IsWebMessageEnabled(TRUE);
    settings->put_IsZoomControlEnabled(FALSE);
    settings->put_AreDefaultContextMenusEnabled(TRUE);
    settings->put_AreDevToolsEnabled(appSettings->enableDevtools ? TRUE : FALSE);

    // With the browser's own accelerator keys off, F12 reaches the developer tools only
    // through OnAcceleratorKeyPressed.
    ComPtr<ICoreWebView2Settings3> settings3;
    if (SUCCEEDED(settings->QueryInterface(IID_PPV_ARGS(&settings3))) && settings3) {
        settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
        AddHandler<&VellumWebView::OnAcceleratorKeyPressed>(this, controller,
                                                            &ICoreWebView2Controller::add_AcceleratorKeyPressed);
    }

    ComPtr<ICoreWebView2Settings8> settings8;
    if (SUCCEEDED(settings->QueryInterface(IID_PPV_ARGS(&settings8))) && settings8) {
        settings8->put_IsReputationCheckingRequired(FALSE);
        settings8->put_IsPinchZoomEnabled(FALSE);
        settings8->put_IsSwipeNavigationEnabled(FALSE);
    }

    RECT bounds = {0, 0, 0, 0};
    GetClientRect(hwnd, &bounds);
    controller->put_Bounds(bounds);

    AddHandler<&VellumWebView::OnDocumentTitleChanged>(this, coreWebView, &ICoreWebView2::add_DocumentTitleChanged);

    if (appSettings->contentMode == ContentMode::Bundle) {
        // The filter is in place before WebResourceRequested is registered.
        std::wstring filter = Utf8ToWide(origin + "*");
        ComPtr<ICoreWebView2_22> webView22;
        if (SUCCEEDED(coreWebView->QueryInterface(IID_PPV_ARGS(&webView22))) && webView22) {
            webView22->AddWebResourceRequestedFilterWithRequestSourceKinds(
                filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
        } else {
            coreWebView->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        }
        AddHandler<&VellumWebView::OnWebResourceRequested>(this, coreWebView, &ICoreWebView2::add_WebResourceRequested);
        AddHandler<&VellumWebView::OnNavigationStarting>(this, coreWebView, &ICoreWebView2::add_NavigationStarting);
    }

    AddHandler<&VellumWebView::OnPermissionRequested>(this, coreWebView, &ICoreWebView2::add_PermissionRequested);
    AddHandler<&VellumWebView::OnContainsFullScreenElementChanged>(this, coreWebView,
                                                                   &ICoreWebView2::add_ContainsFullScreenElementChanged);
    AddHandler<&VellumWebView::OnWindowCloseRequested>(this, coreWebView, &ICoreWebView2::add_WindowCloseRequested);
    AddHandler<&VellumWebView::OnNewWindowRequested>(this, coreWebView, &ICoreWebView2::add_NewWindowRequested);
    AddHandler<&VellumWebView::OnWebMessageReceived>(this, coreWebView, &ICoreWebView2::add_WebMessageReceived);
    AddHandler<&VellumWebView::OnDOMContentLoaded>(this, coreWebView_2, &ICoreWebView2_2::add_DOMContentLoaded);

    std::string startUrl = appSettings->contentMode == ContentMode::Bundle ? origin + appSettings->main
                                                                            : appSettings->main;
    coreWebView->Navigate(Utf8ToWide(startUrl).c_str());
    return S_OK;
}
