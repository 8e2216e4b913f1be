// The web view's event handlers: they make the page behave as the app's own window. The
// window is shown once the DOM has loaded, its caption follows the document title, the
// page can close it, new windows go to the user's browser, navigation and permissions
// stay within the app origin, and F12 opens the developer tools when allowed.

#include "app/VellumWebView.h"

#include <WebView2.h>
#include <shellapi.h>

#include <string>

#include "app/ComCalls.h"
#include "core/AppSettings.h"
#include "win/Helpers.h"

namespace {

// True for an address whose scheme is http or https, in any letter case.
bool IsWebAddress(const std::wstring& uri)
{
    size_t colon = uri.find(L':');
    if (colon == std::wstring::npos)
        return false;
    std::wstring scheme = uri.substr(0, colon);
    for (wchar_t& c : scheme) {
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return scheme == L"http" || scheme == L"https";
}

}  // namespace

bool VellumWebView::BeginsWithOrigin(const std::string& uri) const
{
    if (origin.empty() || uri.size() < origin.size() || uri.compare(0, origin.size(), origin) != 0)
        return false;
    if (origin.back() == '/' || uri.size() == origin.size())
        return true;
    const char next = uri[origin.size()];
    return next == '/' || next == '?' || next == '#';
}

HRESULT VellumWebView::OnDOMContentLoaded(ICoreWebView2*, ICoreWebView2DOMContentLoadedEventArgs*)
{
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    if (controller)
        controller->put_IsVisible(TRUE);
    // A page may ask for fullscreen while it loads, before this first shows the window.
    // The style that leaving fullscreen puts back then changes as the window's does
    // here: shown (otherwise leaving would hide the window again), and without a caption
    // where the settings take it away.
    if (inFullscreen)
        savedStyle |= WS_VISIBLE;
    if (!appSettings->caption) {
        LONG style = GetWindowLongW(hwnd, GWL_STYLE);
        SetWindowLongW(hwnd, GWL_STYLE, style & ~static_cast<LONG>(WS_CAPTION));
        if (inFullscreen)
            savedStyle &= ~static_cast<LONG>(WS_CAPTION);
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED);
    }
    if (controller)
        controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
    return S_OK;
}

HRESULT VellumWebView::OnWebMessageReceived(ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args)
{
    if (!args)
        return S_OK;
    std::wstring source;
    GetText(args, &ICoreWebView2WebMessageReceivedEventArgs::get_Source, source);
    if (!BeginsWithOrigin(WideToUtf8(source)))
        return S_OK;

    // A value that is not a string is dropped.
    std::wstring message;
    if (!GetText(args, &ICoreWebView2WebMessageReceivedEventArgs::TryGetWebMessageAsString, message))
        return S_OK;
    HandleWebMessage(WideToUtf8(message));
    return S_OK;
}

HRESULT VellumWebView::OnNewWindowRequested(ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args)
{
    if (!args)
        return S_OK;
    std::wstring uri;
    GetText(args, &ICoreWebView2NewWindowRequestedEventArgs::get_Uri, uri);
    if (IsWebAddress(uri))
        ShellExecuteW(nullptr, L"open", uri.c_str(), nullptr, nullptr, SW_SHOWDEFAULT);
    // The web view opens no window of its own, whatever the address.
    args->put_Handled(TRUE);
    return S_OK;
}

HRESULT VellumWebView::OnWindowCloseRequested(ICoreWebView2*, IUnknown*)
{
    SendMessageW(hwnd, WM_CLOSE, 0, 0);
    return S_OK;
}

HRESULT VellumWebView::OnContainsFullScreenElementChanged(ICoreWebView2* sender, IUnknown*)
{
    ICoreWebView2* webView = sender ? sender : coreWebView;
    BOOL containsFullScreenElement = FALSE;
    if (webView && SUCCEEDED(webView->get_ContainsFullScreenElement(&containsFullScreenElement)))
        SetFullscreen(containsFullScreenElement != FALSE);
    return S_OK;
}

HRESULT VellumWebView::OnPermissionRequested(ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args)
{
    if (!args)
        return S_OK;
    std::wstring uri;
    GetText(args, &ICoreWebView2PermissionRequestedEventArgs::get_Uri, uri);
    // Content outside the origin keeps the web view's default handling.
    if (BeginsWithOrigin(WideToUtf8(uri)))
        args->put_State(COREWEBVIEW2_PERMISSION_STATE_ALLOW);
    return S_OK;
}

HRESULT VellumWebView::OnNavigationStarting(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args)
{
    if (!args)
        return S_OK;
    std::wstring uri;
    GetText(args, &ICoreWebView2NavigationStartingEventArgs::get_Uri, uri);
    if (!BeginsWithOrigin(WideToUtf8(uri)))
        args->put_Cancel(TRUE);
    return S_OK;
}

HRESULT VellumWebView::OnWebResourceRequested(ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args)
{
    return HandleWebResourceRequest(args);
}

HRESULT VellumWebView::OnDocumentTitleChanged(ICoreWebView2* sender, IUnknown*)
{
    ICoreWebView2* webView = sender ? sender : coreWebView;
    std::wstring title;
    if (!webView || !GetText(webView, &ICoreWebView2::get_DocumentTitle, title))
        return S_OK;
    SetWindowTextW(hwnd, title.c_str());
    return S_OK;
}

HRESULT VellumWebView::OnAcceleratorKeyPressed(ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args)
{
    UINT key = 0;
    if (!args || FAILED(args->get_VirtualKey(&key)))
        key = 0;
    if (appSettings->enableDevtools && key == VK_F12 && coreWebView)
        coreWebView->OpenDevToolsWindow();
    return S_OK;
}
