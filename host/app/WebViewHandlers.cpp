// The web view's event handlers: they make the page behave as the app's own window. The
// window is shown once the DOM has loaded, its caption follows the document title, the
// page can close it, new windows go to the user's browser, navigation and permissions
// stay within the app origin, and F12 opens the developer tools when allowed.

#include "app/VellumWebView.h"

#include <WebView2.h>
#include <shellapi.h>

#include <string>

#include "core/AppSettings.h"
#include "win/Helpers.h"

namespace {

// Takes a text that WebView2 handed out: copies it and frees it. A failed call leaves
// null, which gives the empty text.
std::wstring TakeText(LPWSTR text)
{
    if (!text)
        return std::wstring();
    std::wstring copy(text);
    CoTaskMemFree(text);
    return copy;
}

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

bool VellumWebView::BeginsWithOrigin(const wchar_t* uri) const
{
    if (!uri)
        return false;
    std::string text = WideToUtf8(uri);
    return text.size() >= origin.size() && text.compare(0, origin.size(), origin) == 0;
}

HRESULT VellumWebView::OnDOMContentLoaded(ICoreWebView2*, ICoreWebView2DOMContentLoadedEventArgs*)
{
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);
    if (controller)
        controller->put_IsVisible(TRUE);
    if (!appSettings->caption) {
        LONG style = GetWindowLongW(hwnd, GWL_STYLE);
        SetWindowLongW(hwnd, GWL_STYLE, style & ~static_cast<LONG>(WS_CAPTION));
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
    LPWSTR rawSource = nullptr;
    if (FAILED(args->get_Source(&rawSource)))
        rawSource = nullptr;
    std::wstring source = TakeText(rawSource);
    if (!BeginsWithOrigin(source.c_str()))
        return S_OK;

    // A value that is not a string is dropped.
    LPWSTR rawMessage = nullptr;
    if (FAILED(args->TryGetWebMessageAsString(&rawMessage))) {
        CoTaskMemFree(rawMessage);
        return S_OK;
    }
    if (!rawMessage)
        return S_OK;
    HandleWebMessage(WideToUtf8(TakeText(rawMessage)));
    return S_OK;
}

HRESULT VellumWebView::OnNewWindowRequested(ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args)
{
    if (!args)
        return S_OK;
    LPWSTR rawUri = nullptr;
    if (FAILED(args->get_Uri(&rawUri)))
        rawUri = nullptr;
    std::wstring uri = TakeText(rawUri);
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
    LPWSTR rawUri = nullptr;
    if (FAILED(args->get_Uri(&rawUri)))
        rawUri = nullptr;
    std::wstring uri = TakeText(rawUri);
    // Content outside the origin keeps the web view's default handling.
    if (BeginsWithOrigin(uri.c_str()))
        args->put_State(COREWEBVIEW2_PERMISSION_STATE_ALLOW);
    return S_OK;
}

HRESULT VellumWebView::OnNavigationStarting(ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args)
{
    if (!args)
        return S_OK;
    LPWSTR rawUri = nullptr;
    if (FAILED(args->get_Uri(&rawUri)))
        rawUri = nullptr;
    std::wstring uri = TakeText(rawUri);
    if (!BeginsWithOrigin(uri.c_str()))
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
    LPWSTR rawTitle = nullptr;
    if (!webView || FAILED(webView->get_DocumentTitle(&rawTitle))) {
        CoTaskMemFree(rawTitle);
        return S_OK;
    }
    std::wstring title = TakeText(rawTitle);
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
