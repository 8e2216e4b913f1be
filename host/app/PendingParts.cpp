// Operations of the web view host that the window procedure, the event handlers and the
// message dispatcher already call, and whose behaviour comes with a later change. Until
// then each one does nothing.

#include "app/VellumWebView.h"

#include <WebView2.h>

#include "app/VisualHostingManager.h"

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
