// The page-host message protocol: the dispatcher of the page's messages with the five
// window commands it carries out itself, the "wrapper-init" handshake that answers the
// page and lets the held messages go, and the two ways of posting to the page.
//
// The page's messages are read in host/core (PageMessage.h) and the host's own are built
// there (HostMessages.h); what is left here are the calls into Windows and WebView2.

#include "app/VellumWebView.h"

#include <WebView2.h>

#include <vector>

#include "app/ExtensionManager.h"
#include "core/HostMessages.h"
#include "core/PageMessage.h"
#include "win/Helpers.h"

void VellumWebView::HandleWebMessage(const std::string& message)
{
    // A bad message, or an action that fails on the way (exhausted memory, a text that
    // cannot be serialised), ends here: nothing is answered or logged, and what the
    // action had already done stays done.
    try {
        const PageMessage page = ReadPageMessage(message);
        switch (page.type) {
        case PageMessageType::WrapperInit:
            SendWrapperInitResponse();
            break;
        case PageMessageType::SetFullscreen:
            SetFullscreen(page.fullscreen);
            break;
        case PageMessageType::SetWindowSize:
            SetWindowClientSize(page.windowWidth, page.windowHeight);
            break;
        case PageMessageType::SetWindowPosition:
            // The outer window's top-left corner, in screen pixels; not limited to a
            // monitor. A fullscreen window stays where it is.
            if (!inFullscreen)
                SetWindowPos(hwnd, nullptr, ScaleForDpi(page.windowX), ScaleForDpi(page.windowY), 0, 0,
                             SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            break;
        // ShowWindow sends WM_SIZE at once, so "window-maximized" and "window-minimized"
        // are posted before the next page message is handled.
        case PageMessageType::MaximizeWindow:
            ShowWindow(hwnd, SW_MAXIMIZE);
            break;
        case PageMessageType::MinimizeWindow:
            ShowWindow(hwnd, SW_MINIMIZE);
            break;
        case PageMessageType::RestoreWindow:
            ShowWindow(hwnd, SW_RESTORE);
            break;
        case PageMessageType::FocusWindow:
            SetForegroundWindow(hwnd);
            if (controller)
                controller->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
            break;
        case PageMessageType::SetPointerLockEnabled:
            SetPointerLock(page.isEnabled);
            break;
        case PageMessageType::ExtensionMessage:
            // The whole text, exactly as the page sent it.
            if (extensionManager && extensionManager->onExtensionMessage)
                extensionManager->onExtensionMessage(message.c_str());
            break;
        case PageMessageType::Unknown:
            break;
        }
    } catch (...) {
    }
}

void VellumWebView::SendWrapperInitResponse()
{
    SendDirectoryHandles();
    static const std::vector<std::string> noComponents;
    // A component id that is not UTF-8 throws here: the held messages stay held and the
    // page stays not ready, while "directory-handles" has gone out.
    PostJson(WrapperInitResponseMessage(extensionManager ? extensionManager->componentIds : noComponents));
    if (!extensionManager)
        return;
    // By index: nothing can post through the manager meanwhile, but if anything did, it
    // would go out in its turn instead of being left behind.
    std::vector<std::string>& held = extensionManager->pendingMessages;
    for (size_t i = 0; i < held.size(); ++i)
        PostJson(held[i]);
    extensionManager->pageReady = true;
    held.clear();
}

void VellumWebView::PostJson(const std::string& json)
{
    // Before the web view exists there is no page to post to. There is no ready test:
    // the text reaches whatever document is loaded. The runtime refuses text that is not
    // JSON, which is then lost without a report.
    if (!coreWebView)
        return;
    std::wstring text = Utf8ToWide(json);
    coreWebView->PostWebMessageAsJson(text.c_str());
}

void VellumWebView::LogToConsole(const std::string& message, const std::string& logType)
{
    // Through the held channel: before the page is ready the line waits with the extension
    // library's messages, in arrival order.
    if (extensionManager)
        extensionManager->PostMessageToPage(LogToConsoleMessage(message, logType).c_str());
}
