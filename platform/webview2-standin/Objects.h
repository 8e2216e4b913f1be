#pragma once

// The small COM objects of the stand-in: event arguments, requests and responses,
// controller options, file system handles, object collections and pointer info.
// Each answers QueryInterface for its interfaces unless the session withholds them.

#include <string>
#include <utility>
#include <vector>

#include "Standin.h"

namespace standin {

// The QueryInterface of an object that offers one interface besides IUnknown.
#define STANDIN_ANSWERS(Interface)                                                             \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {                \
    return AnswerQuery(session_.get(), riid, out, this, this, {STANDIN_OFFER(Interface)});     \
  }

// A getter and a setter over one plain field.
#define STANDIN_PROPERTY(Type, Name)                                                           \
  HRESULT STDMETHODCALLTYPE get_##Name(Type* value) override { return GiveOut(value, Name); } \
  HRESULT STDMETHODCALLTYPE put_##Name(Type value) override {                                  \
    Name = value;                                                                              \
    return S_OK;                                                                               \
  }

// Arguments of the events that carry none.
class EmptyArgs final : public Object<IUnknown> {
 public:
  explicit EmptyArgs(SessionPtr session) : Object(std::move(session)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    // The list of offers is empty because the object has nothing beyond IUnknown. The cast names
    // that base explicitly, as there is no richer interface to pass.
    return AnswerQuery(session_.get(), riid, out, static_cast<IUnknown*>(this), this, {});
  }
};

// Describes one key event. The kind, key and lParam are fixed at construction, and Handled is the
// one value that the host can change.
class AcceleratorKeyArgs final : public Object<ICoreWebView2AcceleratorKeyPressedEventArgs> {
 public:
  AcceleratorKeyArgs(SessionPtr session, COREWEBVIEW2_KEY_EVENT_KIND kind, UINT virtualKey, INT lParam)
      : Object(std::move(session)), kind_(kind), virtualKey_(virtualKey), lParam_(lParam) {}
  STANDIN_ANSWERS(ICoreWebView2AcceleratorKeyPressedEventArgs)
  HRESULT STDMETHODCALLTYPE get_KeyEventKind(COREWEBVIEW2_KEY_EVENT_KIND* kind) override {
    return GiveOut(kind, kind_);
  }
  HRESULT STDMETHODCALLTYPE get_VirtualKey(UINT* virtualKey) override { return GiveOut(virtualKey, virtualKey_); }
  HRESULT STDMETHODCALLTYPE get_KeyEventLParam(INT* lParam) override { return GiveOut(lParam, lParam_); }
  // Expands to get_Handled and put_Handled over the public field below. The field may be declared
  // later, since member function bodies are compiled with the whole class in view.
  STANDIN_PROPERTY(BOOL, Handled)

  BOOL Handled = FALSE;

 private:
  COREWEBVIEW2_KEY_EVENT_KIND kind_;
  UINT virtualKey_;
  INT lParam_;
};

// Carries nothing but the navigation id, by which a host matches this event to the
// NavigationStarting event of the same navigation. Both ids must therefore come from the same
// source.
class DomContentLoadedArgs final : public Object<ICoreWebView2DOMContentLoadedEventArgs> {
 public:
  DomContentLoadedArgs(SessionPtr session, UINT64 navigationId)
      : Object(std::move(session)), navigationId_(navigationId) {}
  STANDIN_ANSWERS(ICoreWebView2DOMContentLoadedEventArgs)
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* navigationId) override {
    return GiveOut(navigationId, navigationId_);
  }

 private:
  UINT64 navigationId_;
};

// Announces a navigation that the host may still refuse. The URI and id are fixed at construction,
// and the refusal comes back through Cancel.
class NavigationStartingArgs final : public Object<ICoreWebView2NavigationStartingEventArgs> {
 public:
  NavigationStartingArgs(SessionPtr session, std::wstring uri, BOOL userInitiated, UINT64 navigationId)
      : Object(std::move(session)), uri_(std::move(uri)), userInitiated_(userInitiated), navigationId_(navigationId) {}
  STANDIN_ANSWERS(ICoreWebView2NavigationStartingEventArgs)
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return CopyOut(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return GiveOut(value, userInitiated_); }
  // A constant: navigations are reported as not redirected, whatever the script contains.
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override { return GiveOut(value, FALSE); }
  STANDIN_PROPERTY(BOOL, Cancel)
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* navigationId) override {
    return GiveOut(navigationId, navigationId_);
  }

  // Stays FALSE unless a handler sets it, so a host that ignores the event has not cancelled. With
  // several handlers on the same object, the last one to set it decides.
  BOOL Cancel = FALSE;

 private:
  std::wstring uri_;
  BOOL userInitiated_;
  UINT64 navigationId_;
};

// Tells the host that the page wants to open a URI in a new window. Handled starts as FALSE and
// turns TRUE when the host says that it has dealt with the request itself.
class NewWindowArgs final : public Object<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  NewWindowArgs(SessionPtr session, std::wstring uri) : Object(std::move(session)), uri_(std::move(uri)) {}
  STANDIN_ANSWERS(ICoreWebView2NewWindowRequestedEventArgs)
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return CopyOut(uri_, uri); }
  // A constant, so a host that blocks windows opened without a user gesture will not take that
  // path here.
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return GiveOut(value, TRUE); }
  STANDIN_PROPERTY(BOOL, Handled)

  BOOL Handled = FALSE;

 private:
  std::wstring uri_;
};

// Asks the host to decide on one permission for one URI. State begins as DEFAULT, which means that
// the host has made no decision, and is thus distinct from both allow and deny.
class PermissionArgs final : public Object<ICoreWebView2PermissionRequestedEventArgs> {
 public:
  PermissionArgs(SessionPtr session, std::wstring uri, COREWEBVIEW2_PERMISSION_KIND kind)
      : Object(std::move(session)), uri_(std::move(uri)), kind_(kind) {}
  STANDIN_ANSWERS(ICoreWebView2PermissionRequestedEventArgs)
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return CopyOut(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_PermissionKind(COREWEBVIEW2_PERMISSION_KIND* kind) override {
    return GiveOut(kind, kind_);
  }
  // A constant, like the one for new windows: requests are presented as coming from a user
  // gesture.
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return GiveOut(value, TRUE); }
  STANDIN_PROPERTY(COREWEBVIEW2_PERMISSION_STATE, State)

  COREWEBVIEW2_PERMISSION_STATE State = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;

 private:
  std::wstring uri_;
  COREWEBVIEW2_PERMISSION_KIND kind_;
};

// Delivers a message posted by the page in two forms. For the string hi, the JSON form is "hi"
// with its quotes and the text form is hi without them. For an object such as {"a":1} there is
// just the JSON form, and asking for the text fails.
class WebMessageArgs final : public Object<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  // json: the message as JSON text; when the page posted a string, text is that string.
  WebMessageArgs(SessionPtr session, std::wstring source, std::wstring json, bool isString, std::wstring text)
      : Object(std::move(session)),
        source_(std::move(source)),
        json_(std::move(json)),
        isString_(isString),
        text_(std::move(text)) {}
  STANDIN_ANSWERS(ICoreWebView2WebMessageReceivedEventArgs)
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override { return CopyOut(source_, source); }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override { return CopyOut(json_, json); }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
    // Needed here because the branch below writes through the pointer itself, before CopyOut comes
    // into play.
    if (text == nullptr) return E_POINTER;
    if (!isString_) {
      *text = nullptr;
      // Hosts use this result to tell a non-string message from a string, so it must stay a
      // failure even though the message itself is valid.
      return E_INVALIDARG;
    }
    return CopyOut(text_, text);
  }

 private:
  std::wstring source_;
  std::wstring json_;
  // Kept apart from the text because a page may post an empty string. An empty text_ alone could
  // not tell that from a message that is no string.
  bool isString_;
  std::wstring text_;
};

// Request headers, looked up by name without regard to letter case, as HTTP does.
class RequestHeaders final : public Object<ICoreWebView2HttpRequestHeaders> {
 public:
  using List = std::vector<std::pair<std::wstring, std::wstring>>;
  // Takes a share in a list that already exists and does not copy it, so edits made through this
  // object reach the request that it came from.
  RequestHeaders(SessionPtr session, std::shared_ptr<List> list) : Object(std::move(session)), list_(std::move(list)) {}
  STANDIN_ANSWERS(ICoreWebView2HttpRequestHeaders)
  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* contains) override;
  HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) override;

 private:
  // Gives the end of the list when there is no match. Erasing or adding an entry invalidates the
  // result, so look the name up again after a change.
  List::iterator Find(LPCWSTR name);

  // Shared with the Request, and with its other header objects. The list therefore outlives the
  // request if the host still holds a header object. It must not be null, because the methods use
  // it unchecked.
  std::shared_ptr<List> list_;
};

// The request as the host sees it in a WebResourceRequested event. The host can change the URI,
// method, body and headers, and later reads of the same object return the changed values.
class Request final : public Object<ICoreWebView2WebResourceRequest> {
 public:
  // Moves the headers into a list on the heap, so that the header objects handed out later can
  // share it. The body starts as null, since there is no parameter for it.
  Request(SessionPtr session, std::wstring uri, std::wstring method, RequestHeaders::List headers)
      : Object(std::move(session)),
        uri_(std::move(uri)),
        method_(std::move(method)),
        headers_(std::make_shared<RequestHeaders::List>(std::move(headers))) {}
  STANDIN_ANSWERS(ICoreWebView2WebResourceRequest)
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return CopyOut(uri_, uri); }
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) override {
    // A null URI is stored as empty text, because assigning a null pointer to a wstring is
    // undefined. put_Method does the same.
    uri_ = uri ? uri : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override { return CopyOut(method_, method); }
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) override {
    method_ = method ? method : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override { return GiveInterface(content, content_.Get()); }
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override {
    // The smart pointer takes a reference on the new stream and drops the one on the old. Passing
    // null removes the body.
    content_ = content;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
    if (headers == nullptr) return E_POINTER;
    *headers = Make<RequestHeaders>(session_, headers_).Detach();
    // The pointer is null when no object could be made, and that is reported as lack of memory.
    return *headers ? S_OK : E_OUTOFMEMORY;
  }

 private:
  std::wstring uri_;
  std::wstring method_;
  std::shared_ptr<RequestHeaders::List> headers_;
  ComPtr<IStream> content_;
};

// A response made by CreateWebResourceResponse: status, reason, the header text as
// given, and the body stream.
class Response final : public Object<ICoreWebView2WebResourceResponse> {
 public:
  // The stream arrives as a plain pointer and is held with a reference from here on, so the caller
  // keeps and releases its own. It may be null, which Describe reports as a response without a
  // body.
  Response(SessionPtr session, IStream* content, int status, std::wstring reason, std::wstring headers)
      : Object(std::move(session)), content_(content), status_(status), reason_(std::move(reason)), headers_(std::move(headers)) {}
  STANDIN_ANSWERS(ICoreWebView2WebResourceResponse)
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override { return GiveInterface(content, content_.Get()); }
  // Replaces the body, or removes it when given null. The stream is not read here. Describe reads
  // it later, so what the trace shows is its content at that time.
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override {
    content_ = content;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override { return GiveOut(status, status_); }
  HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override {
    status_ = status;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override { return CopyOut(reason_, reason); }
  // Null becomes empty text, as in the request's setters.
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override {
    reason_ = reason ? reason : L"";
    return S_OK;
  }

  // The trace fields of this response, its body read the way the runtime reads it:
  // rewound and read to the end.
  void Describe(Event& event) const;

 private:
  ComPtr<IStream> content_;
  int status_;
  std::wstring reason_;
  // One block of text, as it was passed in. It is not split into names and values, and Describe
  // writes it to the trace in that form.
  std::wstring headers_;
};

// Joins a request to the answer that the host may give. The host reads the request, makes a
// response and hands it over with put_Response. The code that raised the event then fetches it
// with ResponseSet.
class WebResourceRequestedArgs final : public Object<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  WebResourceRequestedArgs(SessionPtr session, ComPtr<Request> request, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context)
      : Object(std::move(session)), request_(std::move(request)), context_(context) {}
  STANDIN_ANSWERS(ICoreWebView2WebResourceRequestedEventArgs)
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    return GiveInterface(request, request_.Get());
  }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override {
    // Gives a null response until the host has set one.
    return GiveInterface(response, response_.Get());
  }
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    // Holds a reference, so the host may release its response right after the call. A second call
    // replaces the first response, and null withdraws it.
    response_ = response;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override {
    return GiveOut(context, context_);
  }

  // Borrowed, with no added reference: it is valid while these arguments live and no other
  // response is set. Null means that the host gave no answer.
  ICoreWebView2WebResourceResponse* ResponseSet() const { return response_.Get(); }

 private:
  ComPtr<Request> request_;
  ComPtr<ICoreWebView2WebResourceResponse> response_;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
};

// Derives from the newest options interface, which inherits from the older ones, so a single
// object and vtable serve all four versions.
class ControllerOptions final : public Object<ICoreWebView2ControllerOptions4> {
 public:
  explicit ControllerOptions(SessionPtr session) : Object(std::move(session)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    // Each version has its own IID and is matched on its own, so the older ones must be listed
    // even though the class inherits them. A host that asks for an unlisted one would be refused.
    return AnswerQuery(session_.get(), riid, out, this, this,
                       {STANDIN_OFFER(ICoreWebView2ControllerOptions),
                        STANDIN_OFFER(ICoreWebView2ControllerOptions2),
                        STANDIN_OFFER(ICoreWebView2ControllerOptions3),
                        STANDIN_OFFER(ICoreWebView2ControllerOptions4)});
  }
  // A structure passed by value. Its first member is alpha, followed by red, green and blue.
  STANDIN_PROPERTY(COREWEBVIEW2_COLOR, DefaultBackgroundColor)
  STANDIN_PROPERTY(BOOL, AllowHostInputProcessing)

  // The runtime's defaults: an opaque white background, host input processing off.
  COREWEBVIEW2_COLOR DefaultBackgroundColor = {255, 255, 255, 255};
  BOOL AllowHostInputProcessing = FALSE;
};

// A path with a permission, wrapped so that the host can pass it to the page. It has no setters,
// so both stay as constructed, and the path is not checked against the disk here.
class FileSystemHandle final : public Object<ICoreWebView2FileSystemHandle> {
 public:
  FileSystemHandle(SessionPtr session, std::wstring path, COREWEBVIEW2_FILE_SYSTEM_HANDLE_PERMISSION permission)
      : Object(std::move(session)), path_(std::move(path)), permission_(permission) {}
  STANDIN_ANSWERS(ICoreWebView2FileSystemHandle)
  HRESULT STDMETHODCALLTYPE get_Kind(COREWEBVIEW2_FILE_SYSTEM_HANDLE_KIND* kind) override {
    // A constant: the handle calls itself a directory, whatever the path names.
    return GiveOut(kind, COREWEBVIEW2_FILE_SYSTEM_HANDLE_KIND_DIRECTORY);
  }
  HRESULT STDMETHODCALLTYPE get_Path(LPWSTR* path) override { return CopyOut(path_, path); }
  HRESULT STDMETHODCALLTYPE get_Permission(COREWEBVIEW2_FILE_SYSTEM_HANDLE_PERMISSION* permission) override {
    return GiveOut(permission, permission_);
  }

 private:
  std::wstring path_;
  COREWEBVIEW2_FILE_SYSTEM_HANDLE_PERMISSION permission_;
};

// An ordered list of objects, null entries included.
class ObjectCollection final : public Object<ICoreWebView2ObjectCollection> {
 public:
  // Takes over the vector, and with it the references that its pointers hold. These are released
  // when an entry is removed or the collection is destroyed.
  ObjectCollection(SessionPtr session, std::vector<ComPtr<IUnknown>> items)
      : Object(std::move(session)), items_(std::move(items)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    // The collection interface extends the read-only view, so the same object answers for both.
    return AnswerQuery(session_.get(), riid, out, this, this,
                       {STANDIN_OFFER(ICoreWebView2ObjectCollectionView),
                        STANDIN_OFFER(ICoreWebView2ObjectCollection)});
  }
  HRESULT STDMETHODCALLTYPE get_Count(UINT32* count) override {
    return GiveOut(count, static_cast<UINT32>(items_.size()));
  }
  HRESULT STDMETHODCALLTYPE GetValueAtIndex(UINT32 index, IUnknown** value) override {
    if (value == nullptr) return E_POINTER;
    if (index >= items_.size()) return E_INVALIDARG;
    *value = items_[index].Get();
    // The caller receives a reference of its own and must release it. A null entry is a valid
    // result: the caller gets S_OK with a null pointer, so it must test the pointer as well as the
    // HRESULT.
    if (*value) (*value)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveValueAtIndex(UINT32 index) override {
    if (index >= items_.size()) return E_INVALIDARG;
    // Later entries move down by one: after removing index 0 from a, b, c, index 0 holds b. To
    // empty a collection in a loop, go from the last index down or keep removing index 0.
    items_.erase(items_.begin() + index);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE InsertValueAtIndex(UINT32 index, IUnknown* value) override {
    // The limit is one higher than for reading or removing, since an index equal to the count
    // appends. With two entries, 0, 1 and 2 are accepted and 3 is refused.
    if (index > items_.size()) return E_INVALIDARG;
    // The temporary pointer takes a reference for the collection, so the caller keeps its own. A
    // null value is stored as a null entry and counts towards get_Count.
    items_.insert(items_.begin() + index, ComPtr<IUnknown>(value));
    return S_OK;
  }

 private:
  std::vector<ComPtr<IUnknown>> items_;
};

// A plain store for pointer input: the host fills it in one property at a time, and Describe turns
// the whole into JSON. The setters check nothing, so neither ranges nor agreement between fields
// can be relied on.
class PointerInfo final : public Object<ICoreWebView2PointerInfo> {
 public:
  explicit PointerInfo(SessionPtr session) : Object(std::move(session)) {}
  STANDIN_ANSWERS(ICoreWebView2PointerInfo)
  STANDIN_PROPERTY(DWORD, PointerKind)
  STANDIN_PROPERTY(UINT32, PointerId)
  STANDIN_PROPERTY(UINT32, FrameId)
  STANDIN_PROPERTY(UINT32, PointerFlags)
  STANDIN_PROPERTY(RECT, PointerDeviceRect)
  STANDIN_PROPERTY(RECT, DisplayRect)
  STANDIN_PROPERTY(POINT, PixelLocation)
  STANDIN_PROPERTY(POINT, HimetricLocation)
  STANDIN_PROPERTY(POINT, PixelLocationRaw)
  STANDIN_PROPERTY(POINT, HimetricLocationRaw)
  STANDIN_PROPERTY(DWORD, Time)
  STANDIN_PROPERTY(UINT32, HistoryCount)
  STANDIN_PROPERTY(INT32, InputData)
  STANDIN_PROPERTY(DWORD, KeyStates)
  STANDIN_PROPERTY(UINT64, PerformanceCount)
  STANDIN_PROPERTY(INT32, ButtonChangeKind)
  STANDIN_PROPERTY(UINT32, PenFlags)
  STANDIN_PROPERTY(UINT32, PenMask)
  STANDIN_PROPERTY(UINT32, PenPressure)
  STANDIN_PROPERTY(UINT32, PenRotation)
  STANDIN_PROPERTY(INT32, PenTiltX)
  STANDIN_PROPERTY(INT32, PenTiltY)
  STANDIN_PROPERTY(UINT32, TouchFlags)
  STANDIN_PROPERTY(UINT32, TouchMask)
  STANDIN_PROPERTY(RECT, TouchContact)
  STANDIN_PROPERTY(RECT, TouchContactRaw)
  STANDIN_PROPERTY(UINT32, TouchOrientation)
  STANDIN_PROPERTY(UINT32, TouchPressure)

  // Every property, for the trace.
  Json Describe() const;

  // The macros paste these names into get_ and put_ methods marked override. Renaming a field or
  // changing its type thus breaks the match with the interface and stops the build. The initial
  // zeros matter as well, because a property that the host does not set is still traced, as 0.
  DWORD PointerKind = 0;
  UINT32 PointerId = 0;
  UINT32 FrameId = 0;
  UINT32 PointerFlags = 0;
  // The empty braces zero all four edges, so an unset rectangle is traced as [0, 0, 0, 0]. Without
  // them the members would hold indeterminate values.
  RECT PointerDeviceRect = {};
  RECT DisplayRect = {};
  POINT PixelLocation = {};
  POINT HimetricLocation = {};
  POINT PixelLocationRaw = {};
  POINT HimetricLocationRaw = {};
  DWORD Time = 0;
  UINT32 HistoryCount = 0;
  INT32 InputData = 0;
  DWORD KeyStates = 0;
  UINT64 PerformanceCount = 0;
  INT32 ButtonChangeKind = 0;
  UINT32 PenFlags = 0;
  UINT32 PenMask = 0;
  UINT32 PenPressure = 0;
  UINT32 PenRotation = 0;
  INT32 PenTiltX = 0;
  INT32 PenTiltY = 0;
  UINT32 TouchFlags = 0;
  UINT32 TouchMask = 0;
  RECT TouchContact = {};
  RECT TouchContactRaw = {};
  UINT32 TouchOrientation = 0;
  UINT32 TouchPressure = 0;
};

// Declared for the whole namespace, so that rectangles and points outside PointerInfo can be
// traced in the same array form.
Json RectJson(const RECT& rect);
Json PointJson(const POINT& point);

}  // namespace standin
