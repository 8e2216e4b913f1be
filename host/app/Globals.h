#pragma once

// The two process-wide pointers of Portico. Both are read and written only on the UI
// thread, so they are plain pointers without any locking.

class ExtensionManager;
class VellumWebView;

// The single extension manager. Set by WinMain as soon as the manager has been created,
// cleared after it has been destroyed at shutdown. The web view host reads it when it is
// created.
extern ExtensionManager* g_extensionManager;

// WinMain's web view host. Set just before VellumWebView::Init, cleared right after the
// mapped-file cache has been released at shutdown. The window procedure reads it on every
// message; while it is null nothing is forwarded to the web view.
extern VellumWebView* g_webView;
