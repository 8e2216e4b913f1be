#pragma once

// DirectComposition hosting of a composition controller ("visual" hosting mode): the
// device chain and root visual the web view draws into, the main window's mouse and
// pointer input forwarded to the web view, and the web view's cursor applied to the
// window. Owned by VellumWebView::visualHost; at most one exists.

#include <windows.h>
#include <unknwn.h>

#include <cstdint>

class VellumWebView;

struct ICoreWebView2Controller;
struct ICoreWebView2CompositionController;
struct ICoreWebView2PointerInfo;
struct ID3D11Device;
struct IDCompositionDevice;
struct IDCompositionTarget;
struct IDCompositionVisual;

class VisualHostingManager {
public:
    explicit VisualHostingManager(VellumWebView* owner);
    ~VisualHostingManager();
    VisualHostingManager(const VisualHostingManager&) = delete;
    VisualHostingManager& operator=(const VisualHostingManager&) = delete;

    // Builds the device chain and hands the root visual to the web view; true when every
    // step succeeded. Failures reach the page's console.
    bool Init();
    bool CreateCompositionDevices();
    // Sends one of the window's mouse messages to the web view; true when it was sent.
    bool OnMouseMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // The composition controller's CursorChanged event.
    HRESULT OnCursorChanged(ICoreWebView2CompositionController* sender, IUnknown* args);

    VellumWebView* owner = nullptr;
    HWND hwnd = nullptr;
    ICoreWebView2Controller* controller = nullptr;
    ICoreWebView2CompositionController* compositionController = nullptr;
    ID3D11Device* d3dDevice = nullptr;
    IDCompositionDevice* dcompDevice = nullptr;
    IDCompositionTarget* dcompTarget = nullptr;
    IDCompositionVisual* rootVisual = nullptr;
    bool mouseCaptured = false;
    bool trackingMouseLeave = false;
};

// Pointer (touch and pen) messages of the main window, sent to the web view while a
// visual host exists; true when the message was sent.
bool ForwardPointerMessage(UINT message, WPARAM wParam);
bool FillPointerInfo(UINT32 pointerId, ICoreWebView2PointerInfo* info);
