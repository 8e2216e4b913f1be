// Declarations of the WebView2 COM interfaces, enumerations and loader functions that
// Portico uses, written for this project. Names and method signatures follow the
// published API, so host code written against them reads the same as against the
// vendor's SDK; the interface ids and the order of the methods in each table are our
// own and match only our stand-in runtime (platform/webview2-standin).
//
// Every numbered interface derives from the one before it. Numbers whose members the
// host never calls are declared as empty steps of that chain.

#ifndef PORTICO_WEBVIEW2_H
#define PORTICO_WEBVIEW2_H

#include <windows.h>
#include <objidl.h>
#include <eventtoken.h>

// Defines IID_<itf> and makes __uuidof(<itf>) (and so IID_PPV_ARGS and ComPtr::As) work.
#define PORTICO_WEBVIEW2_IID(itf, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  EXTERN_C const IID DECLSPEC_SELECTANY IID_##itf = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}; \
  __CRT_UUID_DECL(itf, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)

// ---------------------------------------------------------------------------------
// Enumerations and structures

typedef enum COREWEBVIEW2_KEY_EVENT_KIND {
  // The down kinds are even and the up kinds odd. The SYSTEM kinds stand for keys pressed with
  // Alt, as WM_SYSKEYDOWN does, so a handler looking for a shortcut such as Alt+F4 has to test for
  // 2 and will not see it as 0.
  COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN = 0,
  COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP = 1,
  COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN = 2,
  COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP = 3,
} COREWEBVIEW2_KEY_EVENT_KIND;

// Tells the page where the focus comes from. NEXT suits a Tab from the host's controls and enters
// at the first element, PREVIOUS suits Shift+Tab and enters at the last, and PROGRAMMATIC names no
// direction.
typedef enum COREWEBVIEW2_MOVE_FOCUS_REASON {
  COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC = 0,
  COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT = 1,
  COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS = 2,
} COREWEBVIEW2_MOVE_FOCUS_REASON;

typedef enum COREWEBVIEW2_PERMISSION_KIND {
  // Zero is a proper member, so a variable that was merely cleared reads as an unknown permission.
  // A switch over the kinds needs a branch for it, and for numbers that a newer runtime may add.
  COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION = 0,
  COREWEBVIEW2_PERMISSION_KIND_MICROPHONE = 1,
  COREWEBVIEW2_PERMISSION_KIND_CAMERA = 2,
  COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION = 3,
  COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS = 4,
  COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS = 5,
  COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ = 6,
  COREWEBVIEW2_PERMISSION_KIND_MULTIPLE_AUTOMATIC_DOWNLOADS = 7,
  COREWEBVIEW2_PERMISSION_KIND_FILE_READ_WRITE = 8,
  COREWEBVIEW2_PERMISSION_KIND_AUTOPLAY = 9,
  COREWEBVIEW2_PERMISSION_KIND_LOCAL_FONTS = 10,
  COREWEBVIEW2_PERMISSION_KIND_MIDI_SYSTEM_EXCLUSIVE_MESSAGES = 11,
  COREWEBVIEW2_PERMISSION_KIND_WINDOW_MANAGEMENT = 12,
} COREWEBVIEW2_PERMISSION_KIND;

typedef enum COREWEBVIEW2_PERMISSION_STATE {
  // Leaves the decision to the runtime, which may ask the user. A host that wants no prompt has to
  // choose ALLOW or DENY itself.
  COREWEBVIEW2_PERMISSION_STATE_DEFAULT = 0,
  COREWEBVIEW2_PERMISSION_STATE_ALLOW = 1,
  COREWEBVIEW2_PERMISSION_STATE_DENY = 2,
} COREWEBVIEW2_PERMISSION_STATE;

typedef enum COREWEBVIEW2_WEB_RESOURCE_CONTEXT {
  // Meant for filters, where it fits whatever context a request has. The contexts are consecutive
  // numbers and cannot be joined with |: DOCUMENT | STYLESHEET is 1 | 2 = 3, which is IMAGE. To
  // cover two contexts, add two filters.
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL = 0,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT = 1,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET = 2,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_IMAGE = 3,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MEDIA = 4,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FONT = 5,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT = 6,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_XML_HTTP_REQUEST = 7,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH = 8,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_TEXT_TRACK = 9,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_EVENT_SOURCE = 10,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_WEBSOCKET = 11,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_MANIFEST = 12,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SIGNED_EXCHANGE = 13,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_PING = 14,
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_CSP_VIOLATION_REPORT = 15,
  // The catch-all for a request that fits none of the named contexts. Unlike ALL it describes a
  // request, so a filter for OTHER does not cover images or scripts.
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER = 16,
} COREWEBVIEW2_WEB_RESOURCE_CONTEXT;

// These, unlike the contexts, are single bits and can be combined to cover several origins with
// one filter.
typedef enum COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS {
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_NONE = 0,
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT = 0x1,
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER = 0x2,
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER = 0x4,
  // Has the full 32 bits set, so it also takes in source kinds beyond the three named here.
  // Testing it against SERVICE_WORKER gives 0xFFFFFFFF & 0x4 = 0x4, a match.
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL = 0xFFFFFFFF,
} COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS;
#ifdef __cplusplus
// In C++ the | of two such values would be an integer, which does not convert back to the
// enumeration. The macro supplies operators that keep the type; C needs none, hence the guard.
DEFINE_ENUM_FLAG_OPERATORS(COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS)
#endif

typedef enum COREWEBVIEW2_FILE_SYSTEM_HANDLE_KIND {
  COREWEBVIEW2_FILE_SYSTEM_HANDLE_KIND_FILE = 0,
  COREWEBVIEW2_FILE_SYSTEM_HANDLE_KIND_DIRECTORY = 1,
} COREWEBVIEW2_FILE_SYSTEM_HANDLE_KIND;

// Read-only is the zero value, so a cleared variable asks for the lesser right.
typedef enum COREWEBVIEW2_FILE_SYSTEM_HANDLE_PERMISSION {
  COREWEBVIEW2_FILE_SYSTEM_HANDLE_PERMISSION_READ_ONLY = 0,
  COREWEBVIEW2_FILE_SYSTEM_HANDLE_PERMISSION_READ_WRITE = 1,
} COREWEBVIEW2_FILE_SYSTEM_HANDLE_PERMISSION;

// Mouse event kinds carry the window message ids, so a host forwards a message id as is.
typedef enum COREWEBVIEW2_MOUSE_EVENT_KIND {
  // Right button messages from outside the client area. A composition host needs them where the
  // page plays the part of a title bar and a right click should bring up the system menu.
  COREWEBVIEW2_MOUSE_EVENT_KIND_NON_CLIENT_RIGHT_BUTTON_DOWN = 0x00A4,
  COREWEBVIEW2_MOUSE_EVENT_KIND_NON_CLIENT_RIGHT_BUTTON_UP = 0x00A5,
  // Equal to WM_MOUSEMOVE. The client area kinds run without a gap from here to 0x020E, which
  // allows a range test, but that test leaves out the two non-client kinds and LEAVE.
  COREWEBVIEW2_MOUSE_EVENT_KIND_MOVE = 0x0200,
  COREWEBVIEW2_MOUSE_EVENT_KIND_LEFT_BUTTON_DOWN = 0x0201,
  COREWEBVIEW2_MOUSE_EVENT_KIND_LEFT_BUTTON_UP = 0x0202,
  COREWEBVIEW2_MOUSE_EVENT_KIND_LEFT_BUTTON_DOUBLE_CLICK = 0x0203,
  COREWEBVIEW2_MOUSE_EVENT_KIND_RIGHT_BUTTON_DOWN = 0x0204,
  COREWEBVIEW2_MOUSE_EVENT_KIND_RIGHT_BUTTON_UP = 0x0205,
  COREWEBVIEW2_MOUSE_EVENT_KIND_RIGHT_BUTTON_DOUBLE_CLICK = 0x0206,
  COREWEBVIEW2_MOUSE_EVENT_KIND_MIDDLE_BUTTON_DOWN = 0x0207,
  COREWEBVIEW2_MOUSE_EVENT_KIND_MIDDLE_BUTTON_UP = 0x0208,
  COREWEBVIEW2_MOUSE_EVENT_KIND_MIDDLE_BUTTON_DOUBLE_CLICK = 0x0209,
  // For the two wheel kinds the mouseData argument of SendMouseInput carries the distance turned.
  COREWEBVIEW2_MOUSE_EVENT_KIND_WHEEL = 0x020A,
  // One message serves both extra buttons, so mouseData has to say which of them it was. The same
  // holds for the release and the double click.
  COREWEBVIEW2_MOUSE_EVENT_KIND_X_BUTTON_DOWN = 0x020B,
  COREWEBVIEW2_MOUSE_EVENT_KIND_X_BUTTON_UP = 0x020C,
  COREWEBVIEW2_MOUSE_EVENT_KIND_X_BUTTON_DOUBLE_CLICK = 0x020D,
  COREWEBVIEW2_MOUSE_EVENT_KIND_HORIZONTAL_WHEEL = 0x020E,
  // Equal to WM_MOUSELEAVE, far from the other ids. Windows sends it just once per TrackMouseEvent
  // request, so a host that forwards it has to ask again after the mouse returns.
  COREWEBVIEW2_MOUSE_EVENT_KIND_LEAVE = 0x02A3,
} COREWEBVIEW2_MOUSE_EVENT_KIND;

// The MK_* bits of a mouse message's wParam.
typedef enum COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS {
  // Bits that are added up: Shift held with the left button down is 0x4 | 0x1 = 0x5. A window
  // procedure has to mask out the low word of wParam first, as the high word of wheel and X button
  // messages holds other data.
  COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_NONE = 0x0,
  COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_LEFT_BUTTON = 0x1,
  COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_RIGHT_BUTTON = 0x2,
  COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_SHIFT = 0x4,
  COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_CONTROL = 0x8,
  COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_MIDDLE_BUTTON = 0x10,
  COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_X_BUTTON1 = 0x20,
  COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_X_BUTTON2 = 0x40,
} COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS;
#ifdef __cplusplus
// Gives the key bits the same typed operators as the request source kinds, so a host can build the
// argument with | and without a cast.
DEFINE_ENUM_FLAG_OPERATORS(COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS)
#endif

// Pointer event kinds carry the WM_POINTER* message ids.
typedef enum COREWEBVIEW2_POINTER_EVENT_KIND {
  // The ids are not consecutive: 0x0248 is absent between UP and ENTER. A range test from UPDATE
  // to ACTIVATE would let that number through, so compare the kinds one by one.
  COREWEBVIEW2_POINTER_EVENT_KIND_UPDATE = 0x0245,
  COREWEBVIEW2_POINTER_EVENT_KIND_DOWN = 0x0246,
  COREWEBVIEW2_POINTER_EVENT_KIND_UP = 0x0247,
  COREWEBVIEW2_POINTER_EVENT_KIND_ENTER = 0x0249,
  COREWEBVIEW2_POINTER_EVENT_KIND_LEAVE = 0x024A,
  COREWEBVIEW2_POINTER_EVENT_KIND_ACTIVATE = 0x024B,
} COREWEBVIEW2_POINTER_EVENT_KIND;

// Alpha comes first, so {255, 0, 0, 0} is opaque black and {0, 255, 255, 255} is fully transparent
// white. A COLORREF keeps its bytes in another order and has no alpha, so convert by component and
// do not copy the memory.
typedef struct COREWEBVIEW2_COLOR {
  BYTE A;
  BYTE R;
  BYTE G;
  BYTE B;
} COREWEBVIEW2_COLOR;

// ---------------------------------------------------------------------------------
// Forward declarations

struct ICoreWebView2;
// The one numbered interface declared ahead; the others are not named before their own definition.
// These declarations suffice because the handlers and arguments that follow use pointers alone.
struct ICoreWebView2_2;
struct ICoreWebView2Controller;
struct ICoreWebView2CompositionController;
struct ICoreWebView2ControllerOptions;
struct ICoreWebView2Environment;
struct ICoreWebView2EnvironmentOptions;
struct ICoreWebView2Settings;
struct ICoreWebView2PointerInfo;
struct ICoreWebView2FileSystemHandle;
struct ICoreWebView2ObjectCollection;
struct ICoreWebView2ObjectCollectionView;
struct ICoreWebView2WebResourceRequest;
struct ICoreWebView2WebResourceResponse;
struct ICoreWebView2HttpRequestHeaders;
struct ICoreWebView2AcceleratorKeyPressedEventArgs;
struct ICoreWebView2DOMContentLoadedEventArgs;
struct ICoreWebView2NavigationStartingEventArgs;
struct ICoreWebView2NewWindowRequestedEventArgs;
struct ICoreWebView2PermissionRequestedEventArgs;
struct ICoreWebView2WebMessageReceivedEventArgs;
struct ICoreWebView2WebResourceRequestedEventArgs;
struct ICoreWebView2AcceleratorKeyPressedEventHandler;
struct ICoreWebView2ContainsFullScreenElementChangedEventHandler;
struct ICoreWebView2CursorChangedEventHandler;
struct ICoreWebView2DOMContentLoadedEventHandler;
struct ICoreWebView2DocumentTitleChangedEventHandler;
struct ICoreWebView2NavigationStartingEventHandler;
struct ICoreWebView2NewWindowRequestedEventHandler;
struct ICoreWebView2PermissionRequestedEventHandler;
struct ICoreWebView2WebMessageReceivedEventHandler;
struct ICoreWebView2WebResourceRequestedEventHandler;
struct ICoreWebView2WindowCloseRequestedEventHandler;
struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler;
struct ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler;
struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;

// ---------------------------------------------------------------------------------
// Completion handlers of the asynchronous set-up

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler : public IUnknown {
  // Look at errorCode first: on failure there is no environment. The pointer is lent for the
  // length of the call, so a host that keeps it must add a reference, which assigning it to a
  // ComPtr does.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Environment* createdEnvironment) = 0;
};
// The id must differ from the others in this header. If two interfaces shared one, QueryInterface
// could return a pointer with the wrong method table, and calls through it would land in unrelated
// methods. DECLSPEC_SELECTANY lets several source files include the definition, of which the
// linker keeps one.
PORTICO_WEBVIEW2_IID(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, 0x28daaf4b, 0x7841, 0x4987, 0xb1, 0x9f, 0x34, 0x61, 0xd1, 0xc1, 0xd8, 0x08)

struct ICoreWebView2CreateCoreWebView2ControllerCompletedHandler : public IUnknown {
  // The set-up continues from here: a host stores the controller, takes the view from it, and adds
  // its handlers and filters before the first Navigate, so that it misses none of the early
  // events.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2Controller* createdController) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, 0x55b5f03c, 0x7749, 0x4892, 0xa1, 0x2b, 0x04, 0xf2, 0xd9, 0x1c, 0xf0, 0xdd)

struct ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler : public IUnknown {
  // Despite its name, webView is the composition controller. To reach the view, query it for
  // ICoreWebView2Controller and call get_CoreWebView2 on that.
  virtual HRESULT STDMETHODCALLTYPE Invoke(HRESULT errorCode, ICoreWebView2CompositionController* webView) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler, 0xf1e5470f, 0x7ee4, 0x4fe5, 0xad, 0x60, 0x3e, 0xca, 0x77, 0xca, 0x7c, 0xdd)

// ---------------------------------------------------------------------------------
// Event handlers. Events without arguments of their own pass an IUnknown that carries
// nothing.

struct ICoreWebView2AcceleratorKeyPressedEventHandler : public IUnknown {
  // The sender is the controller and not the view, because keys reach the control as a whole. The
  // answer goes back through put_Handled on args, which has to be set before returning.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2Controller* sender, ICoreWebView2AcceleratorKeyPressedEventArgs* args) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2AcceleratorKeyPressedEventHandler, 0x75013d93, 0xda8b, 0x48d6, 0xaf, 0x7e, 0xa8, 0xd8, 0x99, 0x62, 0xc2, 0x48)

struct ICoreWebView2ContainsFullScreenElementChangedEventHandler : public IUnknown {
  // args says nothing about the new state, so the handler asks the sender with
  // get_ContainsFullScreenElement and sizes its window to suit.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, IUnknown* args) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2ContainsFullScreenElementChangedEventHandler, 0x89ac052d, 0x840f, 0x4236, 0xb8, 0x82, 0x85, 0x41, 0xc4, 0x34, 0xd7, 0x49)

struct ICoreWebView2CursorChangedEventHandler : public IUnknown {
  // The cursor itself is not in args. A handler calls get_Cursor on the sender and applies the
  // result, since in composition hosting the window belongs to the host and the runtime cannot set
  // its cursor.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2CompositionController* sender, IUnknown* args) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2CursorChangedEventHandler, 0x326f2cd1, 0x6896, 0x40a2, 0xbb, 0xd9, 0xc9, 0x75, 0x7b, 0x97, 0x49, 0x88)

struct ICoreWebView2DOMContentLoadedEventHandler : public IUnknown {
  // Raised when the document has been parsed, which may be before images and style sheets are in.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2DOMContentLoadedEventArgs* args) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2DOMContentLoadedEventHandler, 0x61769770, 0x8fd4, 0x46bd, 0x88, 0xcd, 0x04, 0x9b, 0x3d, 0x45, 0x28, 0x8f)

struct ICoreWebView2DocumentTitleChangedEventHandler : public IUnknown {
  // Tells that the title changed but not to what; read it with get_DocumentTitle on the sender.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, IUnknown* args) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2DocumentTitleChangedEventHandler, 0x3af45259, 0x7c13, 0x495d, 0xa9, 0x09, 0x45, 0x98, 0x30, 0x2a, 0xe2, 0x1b)

struct ICoreWebView2NavigationStartingEventHandler : public IUnknown {
  // Raised before the load goes on, which makes it the place to refuse an address with put_Cancel.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2NavigationStartingEventHandler, 0x24741a1d, 0xee3a, 0x451c, 0x8a, 0xc6, 0x6c, 0x50, 0x9a, 0x2f, 0xe6, 0x2e)

struct ICoreWebView2NewWindowRequestedEventHandler : public IUnknown {
  // Lets the host decide what becomes of a window the page wants to open, such as passing the
  // address to the system browser and marking the event as handled.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2NewWindowRequestedEventArgs* args) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2NewWindowRequestedEventHandler, 0x897ac138, 0x664d, 0x4a6f, 0x91, 0xcf, 0x21, 0x06, 0x19, 0x67, 0x0f, 0xdb)

struct ICoreWebView2PermissionRequestedEventHandler : public IUnknown {
  // The verdict is what put_State has left in args when the handlers are done. A handler that does
  // nothing leaves DEFAULT.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2PermissionRequestedEventArgs* args) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2PermissionRequestedEventHandler, 0x4be9ccf7, 0xe0b8, 0x42cb, 0xbf, 0xe2, 0x46, 0x5b, 0x51, 0x15, 0x1e, 0x64)

struct ICoreWebView2WebMessageReceivedEventHandler : public IUnknown {
  // Brings messages from the page to the host, the opposite direction to PostWebMessageAsJson.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2WebMessageReceivedEventHandler, 0x9968883d, 0x2b6f, 0x4f69, 0xab, 0x11, 0x41, 0x5f, 0x92, 0x8a, 0x7c, 0xae)

struct ICoreWebView2WebResourceRequestedEventHandler : public IUnknown {
  // A handler is not enough to get this event: a filter has to cover the request as well. The
  // arguments offer no deferral here, so a response has to be put in before Invoke returns.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, ICoreWebView2WebResourceRequestedEventArgs* args) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2WebResourceRequestedEventHandler, 0x834b1bc5, 0x14ff, 0x47dc, 0xa8, 0x4d, 0x4f, 0xdc, 0xff, 0x3b, 0x00, 0x2a)

struct ICoreWebView2WindowCloseRequestedEventHandler : public IUnknown {
  // The page has called window.close(). The runtime leaves the host's window alone, so closing it
  // is up to the handler.
  virtual HRESULT STDMETHODCALLTYPE Invoke(ICoreWebView2* sender, IUnknown* args) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2WindowCloseRequestedEventHandler, 0xb36117ba, 0x25db, 0x4ef5, 0xb3, 0x9b, 0xee, 0xc7, 0x5e, 0xfa, 0xa3, 0x43)

// ---------------------------------------------------------------------------------
// Event arguments

struct ICoreWebView2AcceleratorKeyPressedEventArgs : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* keyEventKind) = 0;
  // The virtual key code (VK_*) and not a character. It does not include Shift, Ctrl or Alt, whose
  // state a handler asks for with GetKeyState.
  virtual HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* virtualKey) = 0;
  // Packed as the lParam of WM_KEYDOWN. For 0x001E0001 the low word gives a repeat count of 1, and
  // (0x001E0001 >> 16) & 0xFF gives the scan code 0x1E. Bit 30 is set when the key was down
  // before, which shows an auto-repeat.
  virtual HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* lParam) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;
  // TRUE keeps the key from the browser and the page. Set it for the keys the host has acted on
  // and no others, or typing and page shortcuts stop working.
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2AcceleratorKeyPressedEventArgs, 0xfe13afeb, 0x81df, 0x451f, 0x80, 0x95, 0x98, 0x7b, 0x59, 0x3b, 0x82, 0x38)

struct ICoreWebView2DOMContentLoadedEventArgs : public IUnknown {
  // Equal to the id in the NavigationStarting arguments of the same load. Comparing the two lets a
  // host ignore a late event from a page it has since left.
  virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* navigationId) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2DOMContentLoadedEventArgs, 0xec588322, 0xbb83, 0x4a70, 0xb4, 0x0f, 0x76, 0xb9, 0x55, 0x12, 0x2b, 0xea)

struct ICoreWebView2NavigationStartingEventArgs : public IUnknown {
  // The text is allocated for the caller, who frees it with CoTaskMemFree. That is the convention
  // for the LPWSTR* results throughout this API.
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* isUserInitiated) = 0;
  // TRUE when a server redirect caused the event. The address then differs from the one asked for
  // while the navigation id stays the same, so a check made on the first address has to be
  // repeated.
  virtual HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* isRedirected) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) = 0;
  // Handlers of one event share the arguments, so a later one can reverse what an earlier one set.
  // get_Cancel shows the decision so far.
  virtual HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* navigationId) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2NavigationStartingEventArgs, 0xf14dfaac, 0x19a2, 0x41f3, 0xae, 0x11, 0x36, 0x2b, 0x1d, 0xfd, 0xce, 0xd5)

struct ICoreWebView2NewWindowRequestedEventArgs : public IUnknown {
  // The address the new window would show. It comes from the page, so check its scheme before
  // giving it to the system to open.
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* isUserInitiated) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) = 0;
  // Left FALSE, the runtime opens a window of its own, outside the host's control. Set it to TRUE
  // also when the request is simply to be dropped.
  virtual HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2NewWindowRequestedEventArgs, 0xc7370e42, 0x5682, 0x4932, 0xab, 0x45, 0xeb, 0xf5, 0x46, 0x6a, 0x18, 0xca)

struct ICoreWebView2PermissionRequestedEventArgs : public IUnknown {
  // The address that asks, which a host compares with its own before granting. It need not be the
  // view's source, since a frame can ask as well.
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* permissionKind) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* isUserInitiated) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_State(COREWEBVIEW2_PERMISSION_STATE* state) = 0;
  // Has to be called inside the handler. With no deferral among these members, a question put to
  // the user must be answered before returning.
  virtual HRESULT STDMETHODCALLTYPE put_State(COREWEBVIEW2_PERMISSION_STATE state) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2PermissionRequestedEventArgs, 0xc29d6ed9, 0xaca7, 0x4373, 0x94, 0x14, 0x3f, 0xb3, 0xc2, 0x16, 0x81, 0x84)

struct ICoreWebView2WebMessageReceivedEventArgs : public IUnknown {
  // The address of the document that posted the message. Compare it before acting on the content,
  // because a navigation can put a different page behind the same handler.
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) = 0;
  // Gives JSON text for whatever was posted. If the page posts the string go, this returns four
  // characters, the quotes included, while TryGetWebMessageAsString returns the two letters.
  virtual HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* webMessageAsJson) = 0;
  // Fails (E_INVALIDARG) when the page posted a value that is not a string.
  virtual HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* webMessageAsString) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2WebMessageReceivedEventArgs, 0xdf3fd2dd, 0xc14a, 0x4656, 0x82, 0xc9, 0xec, 0x93, 0x7d, 0x28, 0x92, 0x13)

struct ICoreWebView2WebResourceRequestedEventArgs : public IUnknown {
  // The reference returned is the caller's to release, as is the one from get_Response.
  virtual HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) = 0;
  // Null as long as no response has been put in, so a handler can tell whether an earlier one has
  // already answered.
  virtual HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) = 0;
  // Takes a response made by the environment's CreateWebResourceResponse. With it the host's bytes
  // are used in place of a fetch; with none set, the request takes its normal course.
  virtual HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2WebResourceRequestedEventArgs, 0xf5a37bac, 0x1567, 0x4db9, 0x8f, 0xe2, 0x97, 0x25, 0x31, 0x96, 0x24, 0x14)

// ---------------------------------------------------------------------------------
// Web resource requests and responses

struct ICoreWebView2HttpRequestHeaders : public IUnknown {
  // HTTP header names do not depend on case. An absent header is a failure here and not an empty
  // text, so check the result before using value or ask Contains first.
  virtual HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) = 0;
  // Replaces the value of a header that is there and adds one that is not, so calling it twice
  // with the same name leaves a single entry.
  virtual HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2HttpRequestHeaders, 0x8f5d5495, 0x5df9, 0x45c3, 0xa5, 0x95, 0x79, 0x09, 0xf5, 0x51, 0x80, 0x37)

struct ICoreWebView2WebResourceRequest : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) = 0;
  // Null for a request without a body, as is usual with GET, so test the pointer before reading.
  virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;
  // The object belongs to the request: changes made through SetHeader and RemoveHeader apply to it
  // and are not made on a detached list.
  virtual HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2WebResourceRequest, 0x4e965d90, 0xd636, 0x465a, 0x96, 0xfb, 0xf1, 0x63, 0xf0, 0x3e, 0xbf, 0x46)

struct ICoreWebView2WebResourceResponse : public IUnknown {
  // A stream has one position, shared by those who hold it, so a read here moves it for the next
  // reader. Seek back to the start before reading it again.
  virtual HRESULT STDMETHODCALLTYPE get_Content(IStream** content) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Content(IStream* content) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_StatusCode(int* statusCode) = 0;
  // The status is set apart from the reason phrase. Changing 200 to 404 leaves the old phrase in
  // place until put_ReasonPhrase is called too.
  virtual HRESULT STDMETHODCALLTYPE put_StatusCode(int statusCode) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reasonPhrase) = 0;
  // This interface gives no access to the headers. They are fixed by the text passed to
  // CreateWebResourceResponse, so a content type has to be decided there.
  virtual HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reasonPhrase) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2WebResourceResponse, 0x04ff46ce, 0x0685, 0x48bd, 0x85, 0x79, 0xa1, 0x92, 0x41, 0x14, 0x3e, 0x71)

// ---------------------------------------------------------------------------------
// Objects handed to the page with a message, and file system handles

struct ICoreWebView2ObjectCollectionView : public IUnknown {
  // Valid indexes run from 0 to the count less one: a count of 3 allows 0, 1 and 2, and a count of
  // 0 allows none. As the value is unsigned, a loop bound of count - 1 wraps round to a huge
  // number for an empty collection.
  virtual HRESULT STDMETHODCALLTYPE get_Count(UINT32* value) = 0;
  // Success does not promise an object, since a collection may hold null items. A non-null result
  // carries a reference for the caller to release.
  virtual HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, IUnknown** value) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2ObjectCollectionView, 0xf5c5d583, 0x70ed, 0x4d16, 0x84, 0x4e, 0x73, 0xff, 0x00, 0x2d, 0x7f, 0xd6)

struct ICoreWebView2ObjectCollection : public ICoreWebView2ObjectCollectionView {
  // Later items move down by one. Taking index 1 out of a, b, c puts c at index 1, so a loop that
  // removes several should run from the end.
  virtual HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) = 0;
  // The changing methods sit on this derived interface, while posting a message asks for the view
  // alone. A collection can thus be passed straight to PostWebMessageAsJsonWithAdditionalObjects
  // without a query.
  virtual HRESULT STDMETHODCALLTYPE InsertValueAtIndex(UINT32 index, IUnknown* value) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2ObjectCollection, 0x3c08df0a, 0x76bc, 0x4b88, 0x84, 0x5d, 0x74, 0x96, 0x0e, 0xbc, 0x04, 0x41)

struct ICoreWebView2FileSystemHandle : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_FILE_SYSTEM_HANDLE_KIND* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Path(LPWSTR* value) = 0;
  // The right fixed when the handle was made. There is no setter, so a page that needs to write
  // must be given another handle.
  virtual HRESULT STDMETHODCALLTYPE get_Permission(COREWEBVIEW2_FILE_SYSTEM_HANDLE_PERMISSION* value) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2FileSystemHandle, 0x9c301762, 0x4da8, 0x498d, 0xaf, 0x13, 0xff, 0x4b, 0x37, 0x28, 0x51, 0x9c)

// ---------------------------------------------------------------------------------
// Pointer (touch and pen) input for a composition controller: the fields of the
// system's POINTER_INFO, POINTER_TOUCH_INFO and POINTER_PEN_INFO.

struct ICoreWebView2PointerInfo : public IUnknown {
  // Decides which of the later groups count: the pen fields for PT_PEN, the touch fields for
  // PT_TOUCH. Fill it first when copying from the system's structures.
  virtual HRESULT STDMETHODCALLTYPE get_PointerKind(DWORD* pointerKind) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_PointerKind(DWORD pointerKind) = 0;
  // Stays the same from the moment a finger or pen is detected until it leaves, and tells several
  // fingers apart. Forward it unchanged, or the page cannot join the moves to their down event.
  virtual HRESULT STDMETHODCALLTYPE get_PointerId(UINT32* pointerId) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_PointerId(UINT32 pointerId) = 0;
  // Pointers reported together by the device share a frame id, which is how the fingers of one
  // gesture are recognised as simultaneous.
  virtual HRESULT STDMETHODCALLTYPE get_FrameId(UINT32* frameId) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_FrameId(UINT32 frameId) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PointerFlags(UINT32* pointerFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_PointerFlags(UINT32 pointerFlags) = 0;
  // The device's own range in HIMETRIC units. Together with the display rectangle it gives the
  // scale from device positions to pixels, so the two have to be set as a pair from
  // GetPointerDeviceRects.
  virtual HRESULT STDMETHODCALLTYPE get_PointerDeviceRect(RECT* pointerDeviceRect) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_PointerDeviceRect(RECT pointerDeviceRect) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DisplayRect(RECT* displayRect) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DisplayRect(RECT displayRect) = 0;
  // The system reports this in screen coordinates. A host whose view does not start at the
  // screen's origin has to shift the point before passing it on.
  virtual HRESULT STDMETHODCALLTYPE get_PixelLocation(POINT* pixelLocation) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_PixelLocation(POINT pixelLocation) = 0;
  // In HIMETRIC units, hundredths of a millimetre: 2540 make one inch, so at 96 dots per inch 2540
  // units match 96 pixels.
  virtual HRESULT STDMETHODCALLTYPE get_HimetricLocation(POINT* himetricLocation) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_HimetricLocation(POINT himetricLocation) = 0;
  // The raw variants hold the position before the system's prediction is applied, so they can
  // differ slightly from the plain ones. A shift applied to one has to be applied to the other.
  virtual HRESULT STDMETHODCALLTYPE get_PixelLocationRaw(POINT* pixelLocationRaw) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_PixelLocationRaw(POINT pixelLocationRaw) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_HimetricLocationRaw(POINT* himetricLocationRaw) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_HimetricLocationRaw(POINT himetricLocationRaw) = 0;
  // Milliseconds in 32 bits, which wrap round after about 49.7 days. Subtract two times as
  // unsigned values and do not compare them directly.
  virtual HRESULT STDMETHODCALLTYPE get_Time(DWORD* time) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_Time(DWORD time) = 0;
  // How many inputs were merged into this message. With no merging it is 1, not 0.
  virtual HRESULT STDMETHODCALLTYPE get_HistoryCount(UINT32* historyCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_HistoryCount(UINT32 historyCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_InputData(INT32* inputData) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_InputData(INT32 inputData) = 0;
  // Modifier keys as POINTER_MOD_* bits: Shift is 0x4 and Ctrl is 0x8, so both together give 0xC.
  virtual HRESULT STDMETHODCALLTYPE get_KeyStates(DWORD* keyStates) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_KeyStates(DWORD keyStates) = 0;
  // Ticks of the high-resolution counter, to be divided by QueryPerformanceFrequency for seconds.
  // It is finer than get_Time but has a different starting point, so the two cannot be mixed.
  virtual HRESULT STDMETHODCALLTYPE get_PerformanceCount(UINT64* performanceCount) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_PerformanceCount(UINT64 performanceCount) = 0;
  // A signed integer in place of the system's POINTER_BUTTON_CHANGE_TYPE enumeration, so the host
  // casts when copying it.
  virtual HRESULT STDMETHODCALLTYPE get_ButtonChangeKind(INT32* buttonChangeKind) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_ButtonChangeKind(INT32 buttonChangeKind) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PenFlags(UINT32* penFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_PenFlags(UINT32 penFlags) = 0;
  // Says which of the optional pen fields hold data. PEN_MASK_PRESSURE | PEN_MASK_TILT_X is 0x1 |
  // 0x4 = 0x5, which leaves rotation and the other tilt without meaning even if they are not zero.
  virtual HRESULT STDMETHODCALLTYPE get_PenMask(UINT32* penMask) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_PenMask(UINT32 penMask) = 0;
  // Runs from 0 to 1024, so 512 is half pressure. A page sees it as a fraction from 0 to 1.
  virtual HRESULT STDMETHODCALLTYPE get_PenPressure(UINT32* penPressure) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_PenPressure(UINT32 penPressure) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PenRotation(UINT32* penRotation) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_PenRotation(UINT32 penRotation) = 0;
  // Signed, unlike rotation: the tilt runs from -90 to 90 degrees with 0 for an upright pen, and
  // the sign gives the side to which it leans.
  virtual HRESULT STDMETHODCALLTYPE get_PenTiltX(INT32* penTiltX) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_PenTiltX(INT32 penTiltX) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PenTiltY(INT32* penTiltY) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_PenTiltY(INT32 penTiltY) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TouchFlags(UINT32* touchFlags) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TouchFlags(UINT32 touchFlags) = 0;
  // The counterpart of the pen mask for contact area, orientation and pressure. A device that
  // cannot measure the area leaves its bit clear, and the contact rectangle should then not be
  // relied on.
  virtual HRESULT STDMETHODCALLTYPE get_TouchMask(UINT32* touchMask) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TouchMask(UINT32 touchMask) = 0;
  // The area under the finger, in the same coordinates as the pixel location. If the location is
  // shifted into the view, this rectangle has to move by the same amount.
  virtual HRESULT STDMETHODCALLTYPE get_TouchContact(RECT* touchContact) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TouchContact(RECT touchContact) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TouchContactRaw(RECT* touchContactRaw) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TouchContactRaw(RECT touchContactRaw) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TouchOrientation(UINT32* touchOrientation) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TouchOrientation(UINT32 touchOrientation) = 0;
  // Uses the same range of 0 to 1024 as the pen pressure, but it is validated by the touch mask.
  virtual HRESULT STDMETHODCALLTYPE get_TouchPressure(UINT32* touchPressure) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TouchPressure(UINT32 touchPressure) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2PointerInfo, 0x7724ea87, 0xbc75, 0x49c4, 0x97, 0x86, 0xa0, 0x91, 0xe6, 0xbd, 0xe4, 0xf1)

// ---------------------------------------------------------------------------------
// Settings

struct ICoreWebView2Settings : public IUnknown {
  // Like most settings here, a change takes effect with the next navigation and not for the
  // document already loaded, so a host sets its switches before the first Navigate.
  virtual HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL* isScriptEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL isScriptEnabled) = 0;
  // Governs messages in both directions. A host that relies on WebMessageReceived or
  // PostWebMessageAsJson has to leave it on.
  virtual HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL* isWebMessageEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL isWebMessageEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL* areDefaultScriptDialogsEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL areDefaultScriptDialogsEnabled) = 0;
  // Concerns the ways by which a user opens the developer tools, the shortcut and the menu entry.
  virtual HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL* areDevToolsEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL areDevToolsEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL enabled) = 0;
  // Controls whether page scripts can reach objects that the host has shared. A host that talks to
  // its page by messages alone can turn it off.
  virtual HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL* allowed) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL allowed) = 0;
  // Covers zooming by Ctrl with the wheel or the plus and minus keys. Pinching has its own switch
  // on number 5, so a fixed scale needs both turned off.
  virtual HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL enabled) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2Settings, 0x21d61027, 0x02fd, 0x4764, 0x97, 0x3c, 0x95, 0x56, 0xfe, 0xa1, 0x32, 0xd7)

struct ICoreWebView2Settings2 : public ICoreWebView2Settings {};
// The struct adds no methods and so has the same table as ICoreWebView2Settings, but it has its
// own id. The class that implements the chain must still answer a query for it.
PORTICO_WEBVIEW2_IID(ICoreWebView2Settings2, 0x85357bab, 0xbdcc, 0x433b, 0xbe, 0x98, 0xae, 0x44, 0x79, 0xb6, 0xa4, 0x40)

struct ICoreWebView2Settings3 : public ICoreWebView2Settings2 {
  // When off, browser shortcuts such as find, print and reload are no longer acted on.
  // AcceleratorKeyPressed is still raised, so the host can give those keys a meaning of its own.
  virtual HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL* areBrowserAcceleratorKeysEnabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL areBrowserAcceleratorKeysEnabled) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2Settings3, 0x434aee4d, 0x0eec, 0x474e, 0xb8, 0x24, 0x06, 0xa7, 0x1d, 0x3d, 0x4a, 0x8d)

struct ICoreWebView2Settings4 : public ICoreWebView2Settings3 {};
PORTICO_WEBVIEW2_IID(ICoreWebView2Settings4, 0x8b6d283f, 0x77c0, 0x4a67, 0x91, 0x00, 0x66, 0x5a, 0x65, 0x65, 0xea, 0x06)

struct ICoreWebView2Settings5 : public ICoreWebView2Settings4 {
  // First offered at number 5, so a host queries for that interface and must cope with a refusal
  // from a runtime that stops at a lower number.
  virtual HRESULT STDMETHODCALLTYPE get_IsPinchZoomEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsPinchZoomEnabled(BOOL enabled) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2Settings5, 0xe62648b9, 0xee88, 0x4a21, 0xb1, 0x1c, 0x6b, 0xe0, 0xa9, 0xcc, 0xef, 0xf4)

struct ICoreWebView2Settings6 : public ICoreWebView2Settings5 {
  // Swiping sideways on a touch device goes back or forward in the history, which can take the
  // user away from an application's page unnoticed.
  virtual HRESULT STDMETHODCALLTYPE get_IsSwipeNavigationEnabled(BOOL* enabled) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsSwipeNavigationEnabled(BOOL enabled) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2Settings6, 0x3a0c161c, 0x0bc2, 0x42f6, 0x94, 0xe0, 0xc2, 0x2c, 0x63, 0xb8, 0x49, 0x74)

struct ICoreWebView2Settings7 : public ICoreWebView2Settings6 {};
PORTICO_WEBVIEW2_IID(ICoreWebView2Settings7, 0xb7e45f3e, 0xac73, 0x481b, 0x8b, 0x9a, 0x8e, 0x40, 0xa7, 0xed, 0xfa, 0x0b)

struct ICoreWebView2Settings8 : public ICoreWebView2Settings7 {
  // The last pair of the settings chain. A class that derives from this number has the complete
  // table, and the lower numbers are its leading parts.
  virtual HRESULT STDMETHODCALLTYPE get_IsReputationCheckingRequired(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_IsReputationCheckingRequired(BOOL value) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2Settings8, 0x3b10fe7a, 0x8784, 0x4bdf, 0x87, 0x05, 0x92, 0x7d, 0xbf, 0xab, 0x01, 0xdb)

// ---------------------------------------------------------------------------------
// The web view

struct ICoreWebView2 : public IUnknown {
  // Repeated calls concern the same settings of this view, so a change made through one pointer is
  // seen through another.
  virtual HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) = 0;
  // Returns before the page is loaded, so success means merely that the address was accepted. What
  // follows is reported by events, and a NavigationStarting handler may still cancel it. The
  // address needs its scheme; a bare host name is refused.
  virtual HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) = 0;
  // The runtime holds a reference to the handler until it is removed. A handler that itself owns
  // the view forms a cycle, which has to be broken by removing it or closing the controller.
  virtual HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) = 0;
  // Refuses (E_INVALIDARG) a text that is not JSON.
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR webMessageAsJson) = 0;
  // Add this before the first Navigate, because a page may post a message as soon as its scripts
  // run.
  virtual HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) = 0;
  // Opens a separate top-level window, which has no place in the host's layout and outlasts
  // neither the view nor its controller.
  virtual HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() = 0;
  virtual HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(ICoreWebView2ContainsFullScreenElementChangedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken token) = 0;
  // Asks for the state of the page and not of the window: TRUE means an element wants the full
  // view, and making the window cover the screen is the host's task.
  virtual HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* containsFullScreenElement) = 0;
  // Pairs with a filter: without one the handler is not called. The order of the two calls is
  // free, as long as both come before the navigation whose requests matter.
  virtual HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  // Leaves the filters in place, so another handler of the event goes on receiving the covered
  // requests.
  virtual HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) = 0;
  // A filter added this way matches requests made by documents only.
  virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) = 0;
  // Has to be given the same pattern and context as the add call. A pattern that covers the same
  // addresses but is written differently names another filter.
  virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken token) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2, 0xf204a117, 0x0e7c, 0x46d3, 0x8b, 0x45, 0x47, 0x02, 0x9a, 0xd5, 0x70, 0xb8)

struct ICoreWebView2_2 : public ICoreWebView2 {
  // First offered at number 2, so a host holding the base pointer has to query for ICoreWebView2_2
  // before it can register.
  virtual HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(ICoreWebView2DOMContentLoadedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventRegistrationToken token) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2_2, 0xb4139244, 0xd42f, 0x4fff, 0x95, 0x05, 0xd1, 0x93, 0xc0, 0x01, 0x19, 0x37)

struct ICoreWebView2_3 : public ICoreWebView2_2 {};
PORTICO_WEBVIEW2_IID(ICoreWebView2_3, 0x20d6f172, 0x102c, 0x486e, 0xa6, 0x57, 0x2b, 0xbc, 0xf3, 0xd5, 0xc5, 0xab)
struct ICoreWebView2_4 : public ICoreWebView2_3 {};
PORTICO_WEBVIEW2_IID(ICoreWebView2_4, 0xfa402b15, 0xd611, 0x455f, 0x98, 0x1d, 0x6d, 0x53, 0xf9, 0x36, 0x5f, 0xb9)
struct ICoreWebView2_5 : public ICoreWebView2_4 {};
PORTICO_WEBVIEW2_IID(ICoreWebView2_5, 0x74c4955e, 0xc69e, 0x4680, 0xa6, 0x1d, 0xe7, 0x9f, 0x5f, 0x55, 0xa7, 0x48)
struct ICoreWebView2_6 : public ICoreWebView2_5 {};
PORTICO_WEBVIEW2_IID(ICoreWebView2_6, 0x7ca06822, 0x839f, 0x4346, 0x84, 0x28, 0x13, 0xad, 0xde, 0x4a, 0x89, 0x34)
struct ICoreWebView2_7 : public ICoreWebView2_6 {};
PORTICO_WEBVIEW2_IID(ICoreWebView2_7, 0x93ada1a7, 0xb989, 0x4599, 0xb3, 0x6a, 0x59, 0xd1, 0x76, 0x7c, 0x0e, 0x8b)
struct ICoreWebView2_8 : public ICoreWebView2_7 {};
PORTICO_WEBVIEW2_IID(ICoreWebView2_8, 0xc1fd40ad, 0x3bf7, 0x47d4, 0x8a, 0xd6, 0x0d, 0x2a, 0xd5, 0x62, 0xe8, 0x80)
struct ICoreWebView2_9 : public ICoreWebView2_8 {};
PORTICO_WEBVIEW2_IID(ICoreWebView2_9, 0xd4a46105, 0x13e8, 0x42a1, 0x94, 0xf1, 0x14, 0x72, 0x0a, 0x25, 0xd8, 0x79)
struct ICoreWebView2_10 : public ICoreWebView2_9 {};
PORTICO_WEBVIEW2_IID(ICoreWebView2_10, 0x152e3cc0, 0x0670, 0x4090, 0xb6, 0x60, 0xb9, 0x7a, 0x73, 0x2d, 0x28, 0x84)
struct ICoreWebView2_11 : public ICoreWebView2_10 {};
PORTICO_WEBVIEW2_IID(ICoreWebView2_11, 0xde517a3a, 0xc56d, 0x4a6c, 0xa0, 0x19, 0x68, 0xa8, 0x2b, 0xc1, 0x50, 0x88)
struct ICoreWebView2_12 : public ICoreWebView2_11 {};
PORTICO_WEBVIEW2_IID(ICoreWebView2_12, 0xc6346e48, 0xd846, 0x4f57, 0x94, 0x84, 0x01, 0x4c, 0x8d, 0xe4, 0xf0, 0x85)
struct ICoreWebView2_13 : public ICoreWebView2_12 {};
PORTICO_WEBVIEW2_IID(ICoreWebView2_13, 0x1f28ad0f, 0xc5b5, 0x4fb4, 0x96, 0x8a, 0xc8, 0xae, 0x48, 0xcb, 0xeb, 0x44)
struct ICoreWebView2_14 : public ICoreWebView2_13 {};
PORTICO_WEBVIEW2_IID(ICoreWebView2_14, 0xa91c6cfe, 0xc391, 0x4644, 0x8c, 0xfa, 0xb4, 0x66, 0xa1, 0x5b, 0x8a, 0x29)
struct ICoreWebView2_15 : public ICoreWebView2_14 {};
PORTICO_WEBVIEW2_IID(ICoreWebView2_15, 0x57111aab, 0x04a1, 0x4a95, 0xb2, 0x90, 0x44, 0x2d, 0xf4, 0x4f, 0x64, 0xc9)
struct ICoreWebView2_16 : public ICoreWebView2_15 {};
PORTICO_WEBVIEW2_IID(ICoreWebView2_16, 0x76fd27a4, 0x290f, 0x4a73, 0x80, 0x41, 0xf7, 0xad, 0x7d, 0x33, 0xac, 0x4c)
struct ICoreWebView2_17 : public ICoreWebView2_16 {};
PORTICO_WEBVIEW2_IID(ICoreWebView2_17, 0xa45bc363, 0x174f, 0x4e8f, 0xa5, 0x8c, 0x6c, 0x99, 0x05, 0x20, 0x8f, 0xf6)
struct ICoreWebView2_18 : public ICoreWebView2_17 {};
PORTICO_WEBVIEW2_IID(ICoreWebView2_18, 0x2c5d7237, 0x2567, 0x4b84, 0x97, 0x22, 0xfb, 0xe8, 0xc0, 0x83, 0xe7, 0x45)
struct ICoreWebView2_19 : public ICoreWebView2_18 {};
PORTICO_WEBVIEW2_IID(ICoreWebView2_19, 0xa50a0463, 0x759c, 0x4eed, 0x96, 0x09, 0xb9, 0xf3, 0x76, 0x0e, 0xa6, 0x59)
struct ICoreWebView2_20 : public ICoreWebView2_19 {};
PORTICO_WEBVIEW2_IID(ICoreWebView2_20, 0xb0522043, 0xf0bb, 0x452f, 0xb4, 0x88, 0x8a, 0x28, 0xfb, 0xb5, 0x22, 0x1f)
struct ICoreWebView2_21 : public ICoreWebView2_20 {};
PORTICO_WEBVIEW2_IID(ICoreWebView2_21, 0xeb7b05ed, 0x8845, 0x4c0f, 0xa6, 0x9a, 0xd4, 0xf2, 0xfe, 0x0e, 0x04, 0xe3)

struct ICoreWebView2_22 : public ICoreWebView2_21 {
  // Extends filtering to requests made by workers. DOCUMENT | SERVICE_WORKER, 0x1 | 0x4 = 0x5,
  // covers both origins with one filter, whereas NONE has no bit in common with any kind.
  virtual HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS requestSourceKinds) = 0;
  // The source kinds are part of what names the filter, so pass the same combination as when
  // adding. Giving DOCUMENT alone does not take one bit out of a filter added with 0x5.
  virtual HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilterWithRequestSourceKinds(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT resourceContext, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS requestSourceKinds) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2_22, 0xe2922f15, 0x1489, 0x4bb9, 0x91, 0x0f, 0x35, 0x79, 0x36, 0x12, 0xde, 0xa4)

struct ICoreWebView2_23 : public ICoreWebView2_22 {
  // Sends objects that JSON cannot express, such as a file system handle, beside the text. The
  // page receives them as a list in the same order, so the text can refer to them by index. The
  // handle must stay valid until the call returns.
  virtual HRESULT STDMETHODCALLTYPE PostWebMessageAsJsonWithAdditionalObjects(LPCWSTR webMessageAsJson, ICoreWebView2ObjectCollectionView* additionalObjects) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2_23, 0x2adecc44, 0xef93, 0x4da2, 0xbe, 0xc9, 0x90, 0x93, 0xb7, 0x27, 0x17, 0x87)

// ---------------------------------------------------------------------------------
// Controllers

struct ICoreWebView2Controller : public IUnknown {
  virtual HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* isVisible) = 0;
  // Changes the visibility of the view alone. It does not follow the host window, so a host that
  // is minimised passes the change on here to let the page pause its drawing.
  virtual HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL isVisible) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) = 0;
  // The rectangle is in client coordinates of the parent, by edges and not by size: a view 800
  // wide starting at 100 has left 100 and right 900. The runtime does not follow the parent's
  // size, so the host sets this again on WM_SIZE.
  virtual HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) = 0;
  // Moves the keyboard focus into the page. Giving focus to the parent window alone does not do
  // so, which is why hosts call this from WM_SETFOCUS.
  virtual HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parentWindow) = 0;
  // Lets a view move to another window without reloading its page. The bounds are relative to the
  // parent, so they usually have to be set again.
  virtual HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parentWindow) = 0;
  // Menus and other pop-ups of the page are placed on the screen, and the runtime cannot see the
  // host move. Call this on WM_MOVE and WM_MOVING so that they do not stay behind.
  virtual HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() = 0;
  // Ends the view at once, whatever references are still held. Those must still be released, but
  // calls on the closed objects are expected to fail.
  virtual HRESULT STDMETHODCALLTYPE Close() = 0;
  // Gives the base interface with a reference for the caller; numbered features need a query from
  // there.
  virtual HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** coreWebView2) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2Controller, 0x020e16f2, 0xb91f, 0x4254, 0x93, 0x47, 0xfe, 0xd2, 0x19, 0xfc, 0xd6, 0xee)

struct ICoreWebView2CompositionController : public IUnknown {
  // This interface starts afresh from IUnknown and does not derive from the controller. Bounds,
  // visibility and closing are reached by querying the same object for ICoreWebView2Controller.
  virtual HRESULT STDMETHODCALLTYPE get_RootVisualTarget(IUnknown** target) = 0;
  // The visual in the host's tree under which the page is drawn. Nothing shows until it is set,
  // and a DirectComposition host still has to commit its device afterwards.
  virtual HRESULT STDMETHODCALLTYPE put_RootVisualTarget(IUnknown* target) = 0;
  // The point is relative to the view, while wheel messages carry screen coordinates that have to
  // be converted first. mouseData is unsigned but a wheel turn has a sign: one notch back, -120,
  // is passed as 0xFFFFFF88. For kinds without extra data it is 0.
  virtual HRESULT STDMETHODCALLTYPE SendMouseInput(COREWEBVIEW2_MOUSE_EVENT_KIND eventKind, COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS virtualKeys, UINT32 mouseData, POINT point) = 0;
  // Takes touch and pen input, for which the host fills an object from
  // CreateCoreWebView2PointerInfo. Mouse messages go through SendMouseInput.
  virtual HRESULT STDMETHODCALLTYPE SendPointerInput(COREWEBVIEW2_POINTER_EVENT_KIND eventKind, ICoreWebView2PointerInfo* pointerInfo) = 0;
  // The handle stays the property of the runtime, so the host may pass it to SetCursor but must
  // not destroy it.
  virtual HRESULT STDMETHODCALLTYPE get_Cursor(HCURSOR* cursor) = 0;
  // An alternative to the handle for hosts that load system cursors themselves. It has no useful
  // answer when the page uses a custom picture, where get_Cursor is the way.
  virtual HRESULT STDMETHODCALLTYPE get_SystemCursorId(UINT32* systemCursorId) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_CursorChanged(ICoreWebView2CursorChangedEventHandler* eventHandler, EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_CursorChanged(EventRegistrationToken token) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2CompositionController, 0xda2a9107, 0x923b, 0x4e42, 0xb3, 0x60, 0x63, 0x5d, 0x0d, 0x21, 0x37, 0x80)

struct ICoreWebView2ControllerOptions : public IUnknown {};
// The base carries no members in this header, yet it is the type that the creating calls accept.
// Hosts query it for number 3 or 4 to set something and then pass the base pointer on.
PORTICO_WEBVIEW2_IID(ICoreWebView2ControllerOptions, 0x0b9af6ce, 0xe915, 0x44cd, 0xb1, 0x5f, 0x67, 0x5a, 0xf3, 0xcb, 0xdf, 0x08)

struct ICoreWebView2ControllerOptions2 : public ICoreWebView2ControllerOptions {};
PORTICO_WEBVIEW2_IID(ICoreWebView2ControllerOptions2, 0x0263360c, 0x77c1, 0x4b59, 0xa0, 0x9a, 0xa9, 0x12, 0x67, 0x2e, 0x0f, 0xe6)

struct ICoreWebView2ControllerOptions3 : public ICoreWebView2ControllerOptions2 {
  // The colour seen before the page has drawn and wherever it leaves its background open. Giving
  // it with the options avoids a white flash, as it applies from the very start.
  virtual HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR value) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2ControllerOptions3, 0xa069d807, 0x8e98, 0x4ce0, 0x86, 0xb1, 0x69, 0xe6, 0x44, 0x1e, 0x27, 0xfd)

struct ICoreWebView2ControllerOptions4 : public ICoreWebView2ControllerOptions3 {
  // Lets input for a windowed view pass through the host's message loop before the browser gets
  // it. It must be set on the options beforehand, because the controller interface has no such
  // member.
  virtual HRESULT STDMETHODCALLTYPE get_AllowHostInputProcessing(BOOL* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_AllowHostInputProcessing(BOOL value) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2ControllerOptions4, 0x409d9d30, 0x9f1a, 0x48a1, 0x8b, 0x86, 0xbb, 0x04, 0x51, 0xdc, 0x73, 0x25)

// ---------------------------------------------------------------------------------
// The environment

struct ICoreWebView2Environment : public IUnknown {
  // The call returns at once and the controller comes to the handler later, so the thread has to
  // go on running its message loop. The parent window must still exist at that time; a user may
  // have closed it in between.
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
  // The headers are one text with a line break between entries, in the form of Name: value.
  // content may be null for an answer without a body, and the response keeps reading from the
  // stream after this call, so its data has to stay unchanged.
  virtual HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase, LPCWSTR headers, ICoreWebView2WebResourceResponse** response) = 0;
  // The version of the runtime that this environment uses, which can differ from what the loader
  // reports later if the runtime is updated while the program runs.
  virtual HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* versionInfo) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2Environment, 0xbd469253, 0xaf40, 0x4596, 0xbe, 0x86, 0xa3, 0xe6, 0x2c, 0x09, 0x23, 0x2b)

struct ICoreWebView2Environment2 : public ICoreWebView2Environment {};
PORTICO_WEBVIEW2_IID(ICoreWebView2Environment2, 0x69b5e873, 0x60ce, 0x41dc, 0xba, 0xcd, 0x19, 0xa6, 0x6b, 0xf4, 0x9d, 0x1a)

struct ICoreWebView2Environment3 : public ICoreWebView2Environment2 {
  // For hosts that draw through a visual tree. The parent window is still needed although no child
  // window appears in it, because focus and pop-ups are tied to it.
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionController(HWND parentWindow, ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler* handler) = 0;
  // The new object describes no input yet. Set its fields, pass it to SendPointerInput, and set
  // them anew for the next event, since a field left alone keeps its former value.
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2PointerInfo(ICoreWebView2PointerInfo** pointerInfo) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2Environment3, 0xbd80f9cb, 0x33a3, 0x4c28, 0xa3, 0x3d, 0x58, 0xc0, 0xcb, 0x46, 0xd4, 0x4e)

struct ICoreWebView2Environment4 : public ICoreWebView2Environment3 {};
// Six numbers, 4 to 9, add no methods. They keep their ids so that a host may query for one of
// them as a test of how recent the runtime is.
PORTICO_WEBVIEW2_IID(ICoreWebView2Environment4, 0x8da02416, 0xcf74, 0x4eb6, 0xa0, 0x49, 0xe4, 0xfa, 0x71, 0x76, 0x37, 0xe8)
struct ICoreWebView2Environment5 : public ICoreWebView2Environment4 {};
PORTICO_WEBVIEW2_IID(ICoreWebView2Environment5, 0x55560ccc, 0x7517, 0x4ab8, 0x8e, 0x19, 0x9e, 0xe0, 0x17, 0x91, 0xcf, 0xdd)
struct ICoreWebView2Environment6 : public ICoreWebView2Environment5 {};
PORTICO_WEBVIEW2_IID(ICoreWebView2Environment6, 0x0df4c974, 0x9be8, 0x4c16, 0x9b, 0x1b, 0x04, 0x58, 0xac, 0xce, 0x95, 0x04)
struct ICoreWebView2Environment7 : public ICoreWebView2Environment6 {};
PORTICO_WEBVIEW2_IID(ICoreWebView2Environment7, 0x9453b54c, 0x5dfa, 0x45b2, 0x9b, 0x10, 0x9a, 0x04, 0x5a, 0x7b, 0xd1, 0x49)
struct ICoreWebView2Environment8 : public ICoreWebView2Environment7 {};
PORTICO_WEBVIEW2_IID(ICoreWebView2Environment8, 0xa7a8723d, 0x9fb7, 0x4b2e, 0x94, 0x78, 0x6d, 0x7e, 0x3d, 0xf8, 0x4b, 0x11)
struct ICoreWebView2Environment9 : public ICoreWebView2Environment8 {};
PORTICO_WEBVIEW2_IID(ICoreWebView2Environment9, 0x68abb321, 0xd4bd, 0x4104, 0xa1, 0xd4, 0x29, 0x1f, 0xef, 0xb3, 0xe9, 0x2b)

struct ICoreWebView2Environment10 : public ICoreWebView2Environment9 {
  // Gives options holding their defaults. Make them, set them, then pass them to one of the two
  // calls below; a change made after the controller exists no longer reaches it.
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerOptions(ICoreWebView2ControllerOptions** options) = 0;
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerWithOptions(HWND parentWindow, ICoreWebView2ControllerOptions* options, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) = 0;
  // Differs from the call above in the handler type alone. The two handlers receive different
  // interfaces, so a windowed handler cannot be passed here by mistake.
  virtual HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionControllerWithOptions(HWND parentWindow, ICoreWebView2ControllerOptions* options, ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler* handler) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2Environment10, 0x9e51b876, 0xd119, 0x4eac, 0xb1, 0xdd, 0xb9, 0x42, 0x89, 0xa6, 0x56, 0x78)

struct ICoreWebView2Environment11 : public ICoreWebView2Environment10 {};
PORTICO_WEBVIEW2_IID(ICoreWebView2Environment11, 0x7c4b2465, 0xb044, 0x49ae, 0xb2, 0xca, 0x71, 0x1e, 0x92, 0x32, 0xc1, 0x65)
struct ICoreWebView2Environment12 : public ICoreWebView2Environment11 {};
PORTICO_WEBVIEW2_IID(ICoreWebView2Environment12, 0xa1ef34e7, 0x7e57, 0x4cdb, 0x81, 0xeb, 0xba, 0xbc, 0xdc, 0xbf, 0x82, 0x68)
struct ICoreWebView2Environment13 : public ICoreWebView2Environment12 {};
PORTICO_WEBVIEW2_IID(ICoreWebView2Environment13, 0x5547518e, 0x9578, 0x4df7, 0x98, 0x4d, 0x9d, 0x4d, 0x1a, 0xe5, 0x4b, 0x2c)

struct ICoreWebView2Environment14 : public ICoreWebView2Environment13 {
  // Names a folder that the page may use through the web's file system interfaces. The permission
  // is settled here by the host, and the result reaches the page as an item of an object
  // collection.
  virtual HRESULT STDMETHODCALLTYPE CreateWebFileSystemDirectoryHandle(LPCWSTR path, COREWEBVIEW2_FILE_SYSTEM_HANDLE_PERMISSION permission, ICoreWebView2FileSystemHandle** value) = 0;
  // Null items are allowed and keep their position.
  virtual HRESULT STDMETHODCALLTYPE CreateObjectCollection(UINT32 length, IUnknown** items, ICoreWebView2ObjectCollection** objectCollection) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2Environment14, 0x00e4ada2, 0x3915, 0x46bf, 0xa5, 0x37, 0x15, 0xcc, 0x93, 0x95, 0x73, 0x28)

// Options for CreateCoreWebView2EnvironmentWithOptions; the host normally uses the
// CoreWebView2EnvironmentOptions class of WebView2EnvironmentOptions.h.
struct ICoreWebView2EnvironmentOptions : public IUnknown {
  // The host supplies this object and the runtime calls it, so the usual roles are reversed: the
  // implementation allocates the text with CoTaskMemAlloc and the runtime frees it. Returning a
  // literal or a member's buffer would corrupt the heap.
  virtual HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) = 0;
  // The text is borrowed for the call, so an implementation has to copy it to keep it. It must be
  // set before the environment is created, when the browser process gets its arguments.
  virtual HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) = 0;
  // Tells the runtime which version the host was written for. An installed runtime older than that
  // is turned down when the environment is created, before any missing interface can surprise the
  // host.
  virtual HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) = 0;
};
PORTICO_WEBVIEW2_IID(ICoreWebView2EnvironmentOptions, 0xb963f3fa, 0x31fb, 0x471b, 0xad, 0xd8, 0x93, 0x81, 0xad, 0xb2, 0x5f, 0x96)

// ---------------------------------------------------------------------------------
// Loader functions (WebView2Loader.dll)

// Creates the environment asynchronously: the handler runs later, on the calling
// thread, from its message loop. browserExecutableFolder null means the installed
// (evergreen) runtime; a relative folder is resolved against the executable's folder.
STDAPI CreateCoreWebView2EnvironmentWithOptions(PCWSTR browserExecutableFolder, PCWSTR userDataFolder,
                                                ICoreWebView2EnvironmentOptions* environmentOptions,
                                                ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler);

// Sets *versionInfo to the runtime's version (free it with CoTaskMemFree), or to null
// when no usable runtime exists.
STDAPI GetAvailableCoreWebView2BrowserVersionString(PCWSTR browserExecutableFolder, LPWSTR* versionInfo);

#endif  // PORTICO_WEBVIEW2_H
