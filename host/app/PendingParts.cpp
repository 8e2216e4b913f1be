// Operations of the web view host that the window procedure, the event handlers and the
// message dispatcher already call, and whose behaviour comes with a later change. Until
// then each one does nothing, except that a resized window keeps its web view sized.

#include "app/VellumWebView.h"

#include <WebView2.h>

#include "app/Globals.h"
#include "app/VisualHostingManager.h"

// The page-host message protocol: behaviour comes later.
void VellumWebView::HandleWebMessage(const std::string&) {}
void VellumWebView::SendWrapperInitResponse() {}
void VellumWebView::PostJson(const std::string&) {}
void VellumWebView::LogToConsole(const std::string&, const std::string&) {}

// Fullscreen, window size and pointer lock: behaviour comes later.
void VellumWebView::SetFullscreen(bool) {}
void VellumWebView::SetWindowClientSize(int32_t, int32_t) {}
void VellumWebView::SetPointerLock(bool) {}
void VellumWebView::ClipAndCentreCursor() {}
void VellumWebView::SendPointerLockMovement(int32_t, int32_t) {}

// Folder tokens and directory handles: behaviour comes later.
void VellumWebView::SendDirectoryHandles() {}
void VellumWebView::AddDirectoryHandle(ICoreWebView2Environment14*, ICoreWebView2FileSystemHandle**,
                                       const std::string&, const std::string&)
{
}

// The web view's bounds follow the client area (empty while minimised). The maximise and
// minimise messages to the page come later.
void OnWindowSized(WPARAM)
{
    VellumWebView* host = g_webView;
    if (!host || !host->controller)
        return;
    RECT client = {0, 0, 0, 0};
    GetClientRect(host->hwnd, &client);
    host->controller->put_Bounds(client);
}

// Visual hosting: the device chain, input forwarding and cursor come later.
bool VisualHostingManager::Init()
{
    return false;
}

bool VisualHostingManager::CreateCompositionDevices()
{
    return false;
}

bool VisualHostingManager::OnMouseMessage(UINT, WPARAM, LPARAM)
{
    return false;
}

HRESULT VisualHostingManager::OnCursorChanged(ICoreWebView2CompositionController*, IUnknown*)
{
    return S_OK;
}

bool ForwardPointerMessage(UINT, WPARAM)
{
    return false;
}

bool FillPointerInfo(UINT32, ICoreWebView2PointerInfo*)
{
    return false;
}
