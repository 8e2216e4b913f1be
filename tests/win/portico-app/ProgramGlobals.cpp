// The two process-wide pointers that Portico's WinMain.cpp defines, for the tests that
// run the program's code without its entry point. Each test sets what it needs.
#include "app/Globals.h"

ExtensionManager* g_extensionManager = nullptr;
VellumWebView* g_webView = nullptr;
