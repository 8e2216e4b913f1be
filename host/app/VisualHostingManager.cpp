// Lifetime of the visual hosting manager: it holds one reference on each object it keeps
// and gives them back when it goes, the device chain first, then the controllers.

#include "app/VisualHostingManager.h"

#include <WebView2.h>
#include <d3d11.h>
#include <dcomp.h>

#include "app/ComCalls.h"

VisualHostingManager::VisualHostingManager(VellumWebView* ownerHost) : owner(ownerHost) {}

VisualHostingManager::~VisualHostingManager()
{
    // Stop the web view drawing into the tree before the tree goes.
    if (compositionController)
        compositionController->put_RootVisualTarget(nullptr);
    ReleaseInterface(rootVisual);
    ReleaseInterface(dcompTarget);
    ReleaseInterface(dcompDevice);
    ReleaseInterface(d3dDevice);
    ReleaseInterface(compositionController);
    ReleaseInterface(controller);
}
