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
struct IDXGIDevice;
struct IDCompositionDevice;
struct IDCompositionTarget;
struct IDCompositionVisual;

// The step of the device chain that asks the Direct3D device for its DXGI device. A real
// device always answers it, so a test hands in another to reach the failure.
using DxgiDeviceQuery = HRESULT (*)(ID3D11Device* device, IDXGIDevice** dxgiDevice);
HRESULT QueryDxgiDevice(ID3D11Device* device, IDXGIDevice** dxgiDevice);

// The system calls that read a pointer's state. Windows 7 has none of them and Wine
// lacks some, so they are looked up in user32 when first needed; one that is missing
// is null and counts as a call that fails.
struct PointerCalls {
    BOOL(WINAPI* getPointerInfo)(UINT32 pointerId, POINTER_INFO* info);
    BOOL(WINAPI* getPointerDeviceRects)(HANDLE device, RECT* pointerDeviceRect, RECT* displayRect);
    BOOL(WINAPI* getPointerTouchInfo)(UINT32 pointerId, POINTER_TOUCH_INFO* info);
    BOOL(WINAPI* getPointerPenInfo)(UINT32 pointerId, POINTER_PEN_INFO* info);
};
const PointerCalls& SystemPointerCalls();

class VisualHostingManager {
public:
    explicit VisualHostingManager(VellumWebView* owner);
    ~VisualHostingManager();
    VisualHostingManager(const VisualHostingManager&) = delete;
    VisualHostingManager& operator=(const VisualHostingManager&) = delete;

    // Builds the device chain and hands the root visual to the web view; true when every
    // step succeeded. Each failure reaches the page's console as one error line; what
    // was made before it stays, and nothing is tried again.
    bool Init();
    bool CreateCompositionDevices(DxgiDeviceQuery getDxgiDevice = QueryDxgiDevice);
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
    // What reads the pointers of the pointer messages handed on: the system's, or a
    // test's, since Wine knows no pointer.
    const PointerCalls* pointerCalls = &SystemPointerCalls();

private:
    // One "log-to-console" error line: the step's text, the HRESULT in signed decimal, ")".
    void Report(const char* text, HRESULT result);
};

// Pointer (touch and pen) messages of the main window, sent to the web view while a
// visual host exists; true when the message was sent.
bool ForwardPointerMessage(UINT message, WPARAM wParam);
// Copies what the system knows of a pointer into a pointer-info object; false when the
// pointer's information cannot be read. The web view fills `window`'s client area and
// reads pixel locations and contact areas relative to it, as it reads mouse input: the
// system's screen coordinates are converted to that window's client coordinates.
bool FillPointerInfo(UINT32 pointerId, ICoreWebView2PointerInfo* info, HWND window, const PointerCalls& calls);
