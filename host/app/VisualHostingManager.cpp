// Visual hosting: the DirectComposition tree that a composition controller draws into,
// the window's mouse and pointer input handed on to it, and its cursor on the window.
//
// The manager holds one reference on each object it keeps and gives them back when it
// goes, the device chain first, then the controllers. A set-up that fails part-way
// keeps what it made and the controllers, so input still reaches the web view.

#include "app/VisualHostingManager.h"

#include <WebView2.h>
#include <d3d11.h>
#include <dcomp.h>
#include <dxgi.h>
#include <wrl.h>
#include <wrl/event.h>

#include <string>

#include "app/ComCalls.h"
#include "app/Globals.h"
#include "app/SetUpGuard.h"
#include "app/VellumWebView.h"

using Microsoft::WRL::Callback;
using Microsoft::WRL::ComPtr;

namespace {

// The point of a mouse message: two signed 16-bit coordinates.
POINT MessagePoint(LPARAM lParam)
{
    return {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

bool IsWindowMouseMessage(UINT message)
{
    return (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_MOUSELEAVE ||
           message == WM_NCRBUTTONDOWN || message == WM_NCRBUTTONUP;
}

bool IsButtonDown(UINT message)
{
    return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
           message == WM_XBUTTONDOWN;
}

bool IsButtonUp(UINT message)
{
    return message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_MBUTTONUP || message == WM_XBUTTONUP;
}

// The wheel's delta widened with its sign, or the X button's number; 0 for the rest.
UINT32 MouseData(UINT message, WPARAM wParam)
{
    switch (message) {
    case WM_MOUSEWHEEL:
    case WM_MOUSEHWHEEL:
        return static_cast<UINT32>(static_cast<INT32>(static_cast<short>(HIWORD(wParam))));
    case WM_XBUTTONDOWN:
    case WM_XBUTTONUP:
    case WM_XBUTTONDBLCLK:
        return HIWORD(wParam);
    default:
        return 0;
    }
}

bool IsForwardedPointerMessage(UINT message)
{
    switch (message) {
    case WM_POINTERUPDATE:
    case WM_POINTERDOWN:
    case WM_POINTERUP:
    case WM_POINTERENTER:
    case WM_POINTERLEAVE:
    case WM_POINTERACTIVATE:
        return true;
    default:
        return false;
    }
}

template <class Function>
Function User32Function(const char* name)
{
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    return user32 ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(user32, name))) : nullptr;
}

}  // namespace

HRESULT QueryDxgiDevice(ID3D11Device* device, IDXGIDevice** dxgiDevice)
{
    return device->QueryInterface(__uuidof(IDXGIDevice), reinterpret_cast<void**>(dxgiDevice));
}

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

void VisualHostingManager::Report(const char* text, HRESULT result)
{
    owner->LogToConsole(text + std::to_string(static_cast<int32_t>(result)) + ")", "error");
}

bool VisualHostingManager::Init()
{
    hwnd = owner->hwnd;
    // Taken before the device chain, so that input reaches the web view also when the
    // chain cannot be built.
    StoreInterface(controller, owner->controller);
    StoreInterface(compositionController, owner->compositionController);

    if (!CreateCompositionDevices())
        return false;

    HRESULT result = compositionController->put_RootVisualTarget(rootVisual);
    if (FAILED(result)) {
        Report("Composition: failed to set WebView root visual target (", result);
        return false;
    }
    result = dcompDevice->Commit();
    if (FAILED(result)) {
        Report("Composition: failed to commit DirectComposition (", result);
        return false;
    }

    // Registered once and never removed: the token is not kept.
    EventRegistrationToken token;
    compositionController->add_CursorChanged(
        Callback<ICoreWebView2CursorChangedEventHandler>(
            [this](ICoreWebView2CompositionController* sender, IUnknown* args) {
                return RunEventHandler([&] { return OnCursorChanged(sender, args); });
            })
            .Get(),
        &token);
    return true;
}

bool VisualHostingManager::CreateCompositionDevices(DxgiDeviceQuery getDxgiDevice)
{
    // The hardware device with the runtime's default feature levels; BGRA support is
    // what DirectComposition needs of it.
    HRESULT result = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                                       nullptr, 0, D3D11_SDK_VERSION, &d3dDevice, nullptr, nullptr);
    if (FAILED(result)) {
        Report("Composition: failed to create D3D11 device (", result);
        return false;
    }

    ComPtr<IDXGIDevice> dxgiDevice;
    result = getDxgiDevice(d3dDevice, dxgiDevice.GetAddressOf());
    if (FAILED(result)) {
        Report("Composition: failed to get DXGI device (", result);
        return false;
    }

    result = DCompositionCreateDevice(dxgiDevice.Get(), __uuidof(IDCompositionDevice),
                                      reinterpret_cast<void**>(&dcompDevice));
    if (FAILED(result)) {
        Report("Composition: failed to get DirectComposition device (", result);
        return false;
    }

    // Topmost: the tree is composed above the window's own content.
    result = dcompDevice->CreateTargetForHwnd(hwnd, TRUE, &dcompTarget);
    if (FAILED(result)) {
        Report("Composition: failed to create DirectComposition target (", result);
        return false;
    }

    result = dcompDevice->CreateVisual(&rootVisual);
    if (FAILED(result)) {
        Report("Composition: failed to create DirectComposition visual (", result);
        return false;
    }

    result = dcompTarget->SetRoot(rootVisual);
    if (FAILED(result)) {
        Report("Composition: failed to set root (", result);
        return false;
    }
    return true;
}

bool VisualHostingManager::OnMouseMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!IsWindowMouseMessage(message))
        return false;

    RECT client = {0, 0, 0, 0};
    GetClientRect(hwnd, &client);
    POINT point = MessagePoint(lParam);
    // The wheels and the non-client buttons give screen coordinates.
    if (message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL || message == WM_NCRBUTTONDOWN ||
        message == WM_NCRBUTTONUP)
        ScreenToClient(hwnd, &point);
    const bool inside = PtInRect(&client, point) != FALSE;

    if (inside || message == WM_MOUSELEAVE || mouseCaptured) {
        const UINT32 mouseData = MouseData(message, wParam);
        if (message == WM_MOUSEMOVE && !trackingMouseLeave) {
            TRACKMOUSEEVENT track = {sizeof(track), TME_LEAVE, hwnd, 0};
            TrackMouseEvent(&track);
            trackingMouseLeave = true;
        }
        if (message == WM_MOUSELEAVE)
            trackingMouseLeave = false;
        if (IsButtonDown(message) && inside && GetCapture() != hwnd) {
            mouseCaptured = true;
            SetCapture(hwnd);
        }
        // ReleaseCapture sends WM_CAPTURECHANGED, which comes back here and is no mouse
        // message; the flag is already down by then.
        if (IsButtonUp(message) && GetCapture() == hwnd) {
            mouseCaptured = false;
            ReleaseCapture();
        }
        compositionController->SendMouseInput(static_cast<COREWEBVIEW2_MOUSE_EVENT_KIND>(message),
                                              static_cast<COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS>(LOWORD(wParam)),
                                              mouseData, point);
        return true;
    }

    if (message == WM_MOUSEMOVE && trackingMouseLeave) {
        // A move outside the web view's area that still reaches the window: the leave
        // that the system would not send is sent here, by a direct call.
        trackingMouseLeave = false;
        TRACKMOUSEEVENT cancel = {sizeof(cancel), TME_CANCEL | TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&cancel);
        return OnMouseMessage(WM_MOUSELEAVE, 0, 0);
    }
    return false;
}

HRESULT VisualHostingManager::OnCursorChanged(ICoreWebView2CompositionController*, IUnknown*)
{
    UINT32 systemCursorId = 0;
    HRESULT result = compositionController->get_SystemCursorId(&systemCursorId);
    if (FAILED(result))
        return result;

    HCURSOR cursor = nullptr;
    if (systemCursorId != 0) {
        cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(LOWORD(systemCursorId)));
    } else if (FAILED(compositionController->get_Cursor(&cursor))) {
        cursor = nullptr;
    }
    // The class cursor is what Windows shows whenever it sets the window's cursor; a
    // null cursor leaves it as it was and hides the cursor until then.
    if (cursor)
        SetClassLongPtrW(hwnd, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(cursor));
    SetCursor(cursor);
    return S_OK;
}

const PointerCalls& SystemPointerCalls()
{
    static const PointerCalls calls = {
        User32Function<decltype(PointerCalls::getPointerInfo)>("GetPointerInfo"),
        User32Function<decltype(PointerCalls::getPointerDeviceRects)>("GetPointerDeviceRects"),
        User32Function<decltype(PointerCalls::getPointerTouchInfo)>("GetPointerTouchInfo"),
        User32Function<decltype(PointerCalls::getPointerPenInfo)>("GetPointerPenInfo"),
    };
    return calls;
}

bool ForwardPointerMessage(UINT message, WPARAM wParam)
{
    VellumWebView* host = g_webView;
    if (!host || !host->visualHost || !IsForwardedPointerMessage(message))
        return false;
    ICoreWebView2CompositionController* composition = host->visualHost->compositionController;
    ComPtr<ICoreWebView2Environment3> environment3;
    if (!host->environment || !composition ||
        FAILED(host->environment->QueryInterface(IID_PPV_ARGS(&environment3))) || !environment3)
        return false;
    // A new, empty object for each message: nothing of an earlier pointer carries over.
    ComPtr<ICoreWebView2PointerInfo> info;
    if (FAILED(environment3->CreateCoreWebView2PointerInfo(&info)) || !info)
        return false;
    if (!FillPointerInfo(LOWORD(wParam), info.Get(), host->visualHost->hwnd, *host->visualHost->pointerCalls))
        return false;
    // Pointer messages get no hit test and no capture: every one goes to the web view,
    // wherever the pointer is.
    composition->SendPointerInput(static_cast<COREWEBVIEW2_POINTER_EVENT_KIND>(message), info.Get());
    return true;
}

bool FillPointerInfo(UINT32 pointerId, ICoreWebView2PointerInfo* info, HWND window, const PointerCalls& calls)
{
    POINTER_INFO pointer = {};
    if (!calls.getPointerInfo || !calls.getPointerInfo(pointerId, &pointer))
        return false;
    // Pixel locations and contact rectangles go to the web view relative to the window
    // it fills. Himetric locations and the device and display rectangles stay as the
    // system gives them.
    ScreenToClient(window, &pointer.ptPixelLocation);
    ScreenToClient(window, &pointer.ptPixelLocationRaw);
    info->put_PointerKind(pointer.pointerType);
    info->put_PointerId(pointer.pointerId);
    info->put_FrameId(pointer.frameId);
    info->put_PointerFlags(pointer.pointerFlags);
    info->put_PixelLocation(pointer.ptPixelLocation);
    info->put_HimetricLocation(pointer.ptHimetricLocation);
    info->put_PixelLocationRaw(pointer.ptPixelLocationRaw);
    info->put_HimetricLocationRaw(pointer.ptHimetricLocationRaw);
    info->put_Time(pointer.dwTime);
    info->put_HistoryCount(pointer.historyCount);
    info->put_InputData(pointer.InputData);
    info->put_KeyStates(pointer.dwKeyStates);
    info->put_PerformanceCount(pointer.PerformanceCount);
    info->put_ButtonChangeKind(pointer.ButtonChangeType);

    RECT deviceRect = {0, 0, 0, 0};
    RECT displayRect = {0, 0, 0, 0};
    if (calls.getPointerDeviceRects && calls.getPointerDeviceRects(pointer.sourceDevice, &deviceRect, &displayRect)) {
        info->put_PointerDeviceRect(deviceRect);
        info->put_DisplayRect(displayRect);
    }

    if (pointer.pointerType == PT_TOUCH) {
        POINTER_TOUCH_INFO touch = {};
        if (calls.getPointerTouchInfo && calls.getPointerTouchInfo(pointerId, &touch)) {
            MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&touch.rcContact), 2);
            MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&touch.rcContactRaw), 2);
            info->put_TouchContact(touch.rcContact);
            info->put_TouchContactRaw(touch.rcContactRaw);
            info->put_TouchFlags(touch.touchFlags);
            info->put_TouchMask(touch.touchMask);
            info->put_TouchOrientation(touch.orientation);
            info->put_TouchPressure(touch.pressure);
        }
    } else if (pointer.pointerType == PT_PEN) {
        POINTER_PEN_INFO pen = {};
        if (calls.getPointerPenInfo && calls.getPointerPenInfo(pointerId, &pen)) {
            info->put_PenFlags(pen.penFlags);
            info->put_PenMask(pen.penMask);
            info->put_PenPressure(pen.pressure);
            info->put_PenRotation(pen.rotation);
            info->put_PenTiltX(pen.tiltX);
            info->put_PenTiltY(pen.tiltY);
        }
    }
    return true;
}
