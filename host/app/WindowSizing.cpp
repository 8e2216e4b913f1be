// The host's answer to every size change of the main window: the web view's bounds
// follow the client area, and the page hears when the window is maximised or minimised.

#include "app/VellumWebView.h"

#include <WebView2.h>

#include "app/Globals.h"
#include "core/HostMessages.h"

void OnWindowSized(WPARAM sizeType)
{
    VellumWebView* host = g_webView;
    if (!host || !host->controller)
        return;
    // A minimised window's client area is empty, and so are the web view's bounds until
    // the window is restored.
    RECT client = {0, 0, 0, 0};
    GetClientRect(host->hwnd, &client);
    host->controller->put_Bounds(client);
    // Every WM_SIZE of these kinds is told, also one for a window that already was
    // maximised; a return to the normal size has no message of its own.
    if (sizeType == SIZE_MAXIMIZED)
        host->PostJson(WindowMaximizedMessage());
    else if (sizeType == SIZE_MINIMIZED)
        host->PostJson(WindowMinimizedMessage());
}
