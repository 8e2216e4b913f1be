// The stand-in's environment, settings, web view and controllers.

#include "WebView.h"

#include <shlobj.h>

namespace standin {

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace {

const char* const kContextNames[] = {
    "all",    "document",  "stylesheet", "image",     "media",          "font",          "script",
    "xmlHttpRequest", "fetch", "textTrack", "eventSource", "websocket", "manifest", "signedExchange",
    "ping",   "cspViolationReport", "other",
};

const char* ContextName(COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  const size_t index = static_cast<size_t>(context);
  return index < std::size(kContextNames) ? kContextNames[index] : "unknown";
}

const char* const kPermissionKindNames[] = {
    "unknown",       "microphone",    "camera",    "geolocation", "notifications",
    "otherSensors",  "clipboardRead", "multipleAutomaticDownloads", "fileReadWrite", "autoplay",
    "localFonts",    "midiSystemExclusiveMessages", "windowManagement",
};

const char* PermissionStateName(COREWEBVIEW2_PERMISSION_STATE state) {
  switch (state) {
    case COREWEBVIEW2_PERMISSION_STATE_DEFAULT: return "default";
    case COREWEBVIEW2_PERMISSION_STATE_ALLOW: return "allow";
    case COREWEBVIEW2_PERMISSION_STATE_DENY: return "deny";
  }
  return "unknown";
}

const char* KeyKindName(COREWEBVIEW2_KEY_EVENT_KIND kind) {
  switch (kind) {
    case COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN: return "keyDown";
    case COREWEBVIEW2_KEY_EVENT_KIND_KEY_UP: return "keyUp";
    case COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN: return "systemKeyDown";
    case COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_UP: return "systemKeyUp";
  }
  return "unknown";
}

const char* FocusReasonName(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
  switch (reason) {
    case COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC: return "programmatic";
    case COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT: return "next";
    case COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS: return "previous";
  }
  return "unknown";
}

// Whole-text match of a filter pattern in which '*' stands for any run of characters.
bool WildcardMatch(const std::wstring& pattern, const std::wstring& text) {
  size_t p = 0, t = 0, star = std::wstring::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::wstring::npos) {
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == L'*') {
    ++p;
  }
  return p == pattern.size();
}

bool IsJsonText(const wchar_t* text) { return text != nullptr && Json::accept(ToUtf8(text)); }

}  // namespace

const char* PermissionKindName(COREWEBVIEW2_PERMISSION_KIND kind) {
  const size_t index = static_cast<size_t>(kind);
  return index < std::size(kPermissionKindNames) ? kPermissionKindNames[index] : "unknown";
}

bool PermissionKindFromName(const std::string& name, COREWEBVIEW2_PERMISSION_KIND* kind) {
  for (size_t i = 0; i < std::size(kPermissionKindNames); ++i) {
    if (name == kPermissionKindNames[i]) {
      *kind = static_cast<COREWEBVIEW2_PERMISSION_KIND>(i);
      return true;
    }
  }
  return false;
}

bool ContextFromName(const std::string& name, COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) {
  for (size_t i = 0; i < std::size(kContextNames); ++i) {
    if (name == kContextNames[i]) {
      *context = static_cast<COREWEBVIEW2_WEB_RESOURCE_CONTEXT>(i);
      return true;
    }
  }
  return false;
}

bool KeyKindFromName(const std::string& name, COREWEBVIEW2_KEY_EVENT_KIND* kind) {
  for (int i = 0; i < 4; ++i) {
    if (name == KeyKindName(static_cast<COREWEBVIEW2_KEY_EVENT_KIND>(i))) {
      *kind = static_cast<COREWEBVIEW2_KEY_EVENT_KIND>(i);
      return true;
    }
  }
  return false;
}

// =================================================================================
// Environment

HRESULT STDMETHODCALLTYPE Environment::QueryInterface(REFIID riid, void** out) {
  return AnswerQuery(session_.get(), riid, out, this, this,
                     {{&IID_ICoreWebView2Environment, "ICoreWebView2Environment"},
                      {&IID_ICoreWebView2Environment2, "ICoreWebView2Environment2"},
                      {&IID_ICoreWebView2Environment3, "ICoreWebView2Environment3"},
                      {&IID_ICoreWebView2Environment4, "ICoreWebView2Environment4"},
                      {&IID_ICoreWebView2Environment5, "ICoreWebView2Environment5"},
                      {&IID_ICoreWebView2Environment6, "ICoreWebView2Environment6"},
                      {&IID_ICoreWebView2Environment7, "ICoreWebView2Environment7"},
                      {&IID_ICoreWebView2Environment8, "ICoreWebView2Environment8"},
                      {&IID_ICoreWebView2Environment9, "ICoreWebView2Environment9"},
                      {&IID_ICoreWebView2Environment10, "ICoreWebView2Environment10"},
                      {&IID_ICoreWebView2Environment11, "ICoreWebView2Environment11"},
                      {&IID_ICoreWebView2Environment12, "ICoreWebView2Environment12"},
                      {&IID_ICoreWebView2Environment13, "ICoreWebView2Environment13"},
                      {&IID_ICoreWebView2Environment14, "ICoreWebView2Environment14"}});
}

HRESULT Environment::CreateController(bool composition, HWND parentWindow, bool withOptions,
                                      ICoreWebView2ControllerOptions* options,
                                      ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* windowedHandler,
                                      ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler* compositionHandler) {
  if (windowedHandler == nullptr && compositionHandler == nullptr) {
    return E_INVALIDARG;
  }
  COREWEBVIEW2_COLOR background = {255, 255, 255, 255};
  BOOL allowHostInput = FALSE;
  if (ControllerOptions* given = StandinObject<ControllerOptions>(options)) {
    background = given->DefaultBackgroundColor;
    allowHostInput = given->AllowHostInputProcessing;
  }
  session_->Trace({{"event", "controller"},
                   {"kind", composition ? "composition" : "windowed"},
                   {"withOptions", withOptions && options != nullptr},
                   {"allowHostInputProcessing", allowHostInput != FALSE},
                   {"defaultBackgroundColor", Json::array({background.A, background.R, background.G, background.B})}});

  ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> windowed(windowedHandler);
  ComPtr<ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler> compositionDone(compositionHandler);
  SessionPtr session = session_;
  Dispatcher::Get().Post([=] {
    RunGuarded("controller", [&] {
      if (!IsWindow(parentWindow)) {
        const HRESULT failure = HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE);
        if (compositionDone) compositionDone->Invoke(failure, nullptr);
        if (windowed) windowed->Invoke(failure, nullptr);
        return;
      }
      ComPtr<Controller> controller = Make<Controller>(session, parentWindow, composition, background);
      session->AttachController(controller.Get());
      if (compositionDone) {
        compositionDone->Invoke(S_OK, controller->AsComposition());
      } else {
        windowed->Invoke(S_OK, controller.Get());
      }
    });
  });
  return S_OK;
}

HRESULT STDMETHODCALLTYPE Environment::CreateCoreWebView2Controller(
    HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  if (handler == nullptr) return E_INVALIDARG;
  return CreateController(false, parentWindow, false, nullptr, handler, nullptr);
}

HRESULT STDMETHODCALLTYPE Environment::CreateCoreWebView2CompositionController(
    HWND parentWindow, ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler* handler) {
  if (handler == nullptr) return E_INVALIDARG;
  return CreateController(true, parentWindow, false, nullptr, nullptr, handler);
}

HRESULT STDMETHODCALLTYPE Environment::CreateCoreWebView2ControllerWithOptions(
    HWND parentWindow, ICoreWebView2ControllerOptions* options,
    ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  if (handler == nullptr) return E_INVALIDARG;
  return CreateController(false, parentWindow, true, options, handler, nullptr);
}

HRESULT STDMETHODCALLTYPE Environment::CreateCoreWebView2CompositionControllerWithOptions(
    HWND parentWindow, ICoreWebView2ControllerOptions* options,
    ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler* handler) {
  if (handler == nullptr) return E_INVALIDARG;
  return CreateController(true, parentWindow, true, options, nullptr, handler);
}

HRESULT STDMETHODCALLTYPE Environment::CreateWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase,
                                                                 LPCWSTR headers,
                                                                 ICoreWebView2WebResourceResponse** response) {
  if (response == nullptr) return E_POINTER;
  *response = Make<Response>(session_, content, statusCode, reasonPhrase ? reasonPhrase : L"", headers ? headers : L"")
                  .Detach();
  return *response ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE Environment::get_BrowserVersionString(LPWSTR* versionInfo) {
  return CopyOut(kBrowserVersion, versionInfo);
}

HRESULT STDMETHODCALLTYPE Environment::CreateCoreWebView2PointerInfo(ICoreWebView2PointerInfo** pointerInfo) {
  if (pointerInfo == nullptr) return E_POINTER;
  *pointerInfo = Make<PointerInfo>(session_).Detach();
  return *pointerInfo ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE Environment::CreateCoreWebView2ControllerOptions(ICoreWebView2ControllerOptions** options) {
  if (options == nullptr) return E_POINTER;
  *options = Make<ControllerOptions>(session_).Detach();
  return *options ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE Environment::CreateWebFileSystemDirectoryHandle(
    LPCWSTR path, COREWEBVIEW2_FILE_SYSTEM_HANDLE_PERMISSION permission, ICoreWebView2FileSystemHandle** value) {
  if (value == nullptr) return E_POINTER;
  *value = nullptr;
  session_->Trace({{"event", "directoryHandle"},
                   {"path", TextOrNull(path)},
                   {"permission", permission == COREWEBVIEW2_FILE_SYSTEM_HANDLE_PERMISSION_READ_WRITE ? "readWrite"
                                  : permission == COREWEBVIEW2_FILE_SYSTEM_HANDLE_PERMISSION_READ_ONLY ? "readOnly"
                                                                                                      : "unknown"}});
  if (path == nullptr) return E_INVALIDARG;
  *value = Make<FileSystemHandle>(session_, path, permission).Detach();
  return *value ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE Environment::CreateObjectCollection(UINT32 length, IUnknown** items,
                                                              ICoreWebView2ObjectCollection** objectCollection) {
  if (objectCollection == nullptr) return E_POINTER;
  *objectCollection = nullptr;
  if (length > 0 && items == nullptr) return E_INVALIDARG;
  std::vector<ComPtr<IUnknown>> list;
  for (UINT32 i = 0; i < length; ++i) {
    list.emplace_back(items[i]);
  }
  *objectCollection = Make<ObjectCollection>(session_, std::move(list)).Detach();
  return *objectCollection ? S_OK : E_OUTOFMEMORY;
}

// =================================================================================
// Settings

Settings::Settings(SessionPtr session) : session_(std::move(session)) {
  // The runtime's defaults: everything on.
  for (const char* name : {"IsScriptEnabled", "IsWebMessageEnabled", "AreDefaultScriptDialogsEnabled",
                           "AreDevToolsEnabled", "AreDefaultContextMenusEnabled", "AreHostObjectsAllowed",
                           "IsZoomControlEnabled", "AreBrowserAcceleratorKeysEnabled", "IsPinchZoomEnabled",
                           "IsSwipeNavigationEnabled", "IsReputationCheckingRequired"}) {
    values_[name] = true;
  }
}

HRESULT STDMETHODCALLTYPE Settings::QueryInterface(REFIID riid, void** out) {
  return AnswerQuery(session_.get(), riid, out, this, this,
                     {{&IID_ICoreWebView2Settings, "ICoreWebView2Settings"},
                      {&IID_ICoreWebView2Settings2, "ICoreWebView2Settings2"},
                      {&IID_ICoreWebView2Settings3, "ICoreWebView2Settings3"},
                      {&IID_ICoreWebView2Settings4, "ICoreWebView2Settings4"},
                      {&IID_ICoreWebView2Settings5, "ICoreWebView2Settings5"},
                      {&IID_ICoreWebView2Settings6, "ICoreWebView2Settings6"},
                      {&IID_ICoreWebView2Settings7, "ICoreWebView2Settings7"},
                      {&IID_ICoreWebView2Settings8, "ICoreWebView2Settings8"}});
}

bool Settings::Value(const std::string& name) const {
  auto found = values_.find(name);
  return found != values_.end() && found->second;
}

HRESULT Settings::Get(const char* name, BOOL* value) const {
  if (value == nullptr) return E_POINTER;
  *value = Value(name) ? TRUE : FALSE;
  return S_OK;
}

HRESULT Settings::Put(const char* name, BOOL value) {
  values_[name] = value != FALSE;
  session_->Trace({{"event", "setting"}, {"name", name}, {"value", value != FALSE}});
  return S_OK;
}

// =================================================================================
// Web view

WebView::WebView(SessionPtr session, Controller* controller)
    : session_(std::move(session)),
      controller_(controller),
      settings_(Make<Settings>(session_)),
      navigationStarting_(session_.get(), "NavigationStarting"),
      permissionRequested_(session_.get(), "PermissionRequested"),
      webMessageReceived_(session_.get(), "WebMessageReceived"),
      newWindowRequested_(session_.get(), "NewWindowRequested"),
      documentTitleChanged_(session_.get(), "DocumentTitleChanged"),
      fullScreenElementChanged_(session_.get(), "ContainsFullScreenElementChanged"),
      webResourceRequested_(session_.get(), "WebResourceRequested"),
      windowCloseRequested_(session_.get(), "WindowCloseRequested"),
      domContentLoaded_(session_.get(), "DOMContentLoaded") {}

HRESULT STDMETHODCALLTYPE WebView::QueryInterface(REFIID riid, void** out) {
  return AnswerQuery(session_.get(), riid, out, this, this,
                     {{&IID_ICoreWebView2, "ICoreWebView2"},       {&IID_ICoreWebView2_2, "ICoreWebView2_2"},
                      {&IID_ICoreWebView2_3, "ICoreWebView2_3"},   {&IID_ICoreWebView2_4, "ICoreWebView2_4"},
                      {&IID_ICoreWebView2_5, "ICoreWebView2_5"},   {&IID_ICoreWebView2_6, "ICoreWebView2_6"},
                      {&IID_ICoreWebView2_7, "ICoreWebView2_7"},   {&IID_ICoreWebView2_8, "ICoreWebView2_8"},
                      {&IID_ICoreWebView2_9, "ICoreWebView2_9"},   {&IID_ICoreWebView2_10, "ICoreWebView2_10"},
                      {&IID_ICoreWebView2_11, "ICoreWebView2_11"}, {&IID_ICoreWebView2_12, "ICoreWebView2_12"},
                      {&IID_ICoreWebView2_13, "ICoreWebView2_13"}, {&IID_ICoreWebView2_14, "ICoreWebView2_14"},
                      {&IID_ICoreWebView2_15, "ICoreWebView2_15"}, {&IID_ICoreWebView2_16, "ICoreWebView2_16"},
                      {&IID_ICoreWebView2_17, "ICoreWebView2_17"}, {&IID_ICoreWebView2_18, "ICoreWebView2_18"},
                      {&IID_ICoreWebView2_19, "ICoreWebView2_19"}, {&IID_ICoreWebView2_20, "ICoreWebView2_20"},
                      {&IID_ICoreWebView2_21, "ICoreWebView2_21"}, {&IID_ICoreWebView2_22, "ICoreWebView2_22"},
                      {&IID_ICoreWebView2_23, "ICoreWebView2_23"}});
}

HRESULT STDMETHODCALLTYPE WebView::get_Settings(ICoreWebView2Settings** settings) {
  if (settings == nullptr) return E_POINTER;
  *settings = settings_.Get();
  settings_->AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE WebView::get_Source(LPWSTR* uri) { return CopyOut(source_, uri); }

HRESULT STDMETHODCALLTYPE WebView::Navigate(LPCWSTR uri) {
  if (uri == nullptr) return E_INVALIDARG;
  session_->Trace({{"event", "navigate"}, {"uri", ToUtf8(uri)}, {"source", "host"}});
  SessionPtr session = session_;
  StartNavigation(uri, false, [session] { session->OnHostNavigationDone(); });
  return S_OK;
}

#define STANDIN_EVENT(Name, Handler, member)                                                          \
  HRESULT STDMETHODCALLTYPE WebView::add_##Name(Handler* handler, EventRegistrationToken* token) {   \
    return member.Add(handler, token);                                                               \
  }                                                                                                  \
  HRESULT STDMETHODCALLTYPE WebView::remove_##Name(EventRegistrationToken token) { return member.Remove(token); }

STANDIN_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler, navigationStarting_)
STANDIN_EVENT(PermissionRequested, ICoreWebView2PermissionRequestedEventHandler, permissionRequested_)
STANDIN_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, webMessageReceived_)
STANDIN_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler, newWindowRequested_)
STANDIN_EVENT(DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler, documentTitleChanged_)
STANDIN_EVENT(ContainsFullScreenElementChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler,
              fullScreenElementChanged_)
STANDIN_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler, webResourceRequested_)
STANDIN_EVENT(WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler, windowCloseRequested_)
STANDIN_EVENT(DOMContentLoaded, ICoreWebView2DOMContentLoadedEventHandler, domContentLoaded_)
#undef STANDIN_EVENT

HRESULT STDMETHODCALLTYPE WebView::PostWebMessageAsJson(LPCWSTR webMessageAsJson) {
  Event event{{"event", "postJson"}, {"json", TextOrNull(webMessageAsJson)}};
  if (!IsJsonText(webMessageAsJson)) {
    // The runtime refuses a text that is not JSON.
    event["rejected"] = true;
    session_->Trace(event);
    return E_INVALIDARG;
  }
  session_->Trace(event);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE WebView::PostWebMessageAsJsonWithAdditionalObjects(
    LPCWSTR webMessageAsJson, ICoreWebView2ObjectCollectionView* additionalObjects) {
  Json objects = Json::array();
  if (additionalObjects != nullptr) {
    UINT32 count = 0;
    additionalObjects->get_Count(&count);
    for (UINT32 i = 0; i < count; ++i) {
      ComPtr<IUnknown> item;
      additionalObjects->GetValueAtIndex(i, item.GetAddressOf());
      ComPtr<ICoreWebView2FileSystemHandle> handle;
      LPWSTR path = nullptr;
      if (item && SUCCEEDED(item.As(&handle)) && SUCCEEDED(handle->get_Path(&path)) && path != nullptr) {
        objects.push_back(ToUtf8(path));
        CoTaskMemFree(path);
      } else {
        objects.push_back(nullptr);
      }
    }
  }
  Event event{{"event", "postJsonWithObjects"}, {"json", TextOrNull(webMessageAsJson)}, {"objects", objects}};
  if (!IsJsonText(webMessageAsJson)) {
    event["rejected"] = true;
    session_->Trace(event);
    return E_INVALIDARG;
  }
  session_->Trace(event);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE WebView::get_DocumentTitle(LPWSTR* title) { return CopyOut(title_, title); }

HRESULT STDMETHODCALLTYPE WebView::OpenDevToolsWindow() {
  session_->Trace({{"event", "devtools"}, {"source", "host"}, {"opened", settings_->Value("AreDevToolsEnabled")}});
  return S_OK;
}

HRESULT STDMETHODCALLTYPE WebView::get_ContainsFullScreenElement(BOOL* value) {
  if (value == nullptr) return E_POINTER;
  *value = fullScreenElement_ ? TRUE : FALSE;
  return S_OK;
}

HRESULT WebView::AddFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                           COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS sourceKinds, bool withKinds) {
  Event event{{"event", "filter"}, {"uri", TextOrNull(uri)}, {"context", ContextName(context)}};
  if (withKinds) {
    event["sourceKinds"] = static_cast<uint32_t>(sourceKinds);
  }
  session_->Trace(event);
  if (uri == nullptr) return E_INVALIDARG;
  filters_.push_back({uri, context, sourceKinds});
  return S_OK;
}

HRESULT WebView::RemoveFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                              COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS sourceKinds) {
  if (uri == nullptr) return E_INVALIDARG;
  for (auto it = filters_.begin(); it != filters_.end(); ++it) {
    if (it->uri == uri && it->context == context && it->sourceKinds == sourceKinds) {
      filters_.erase(it);
      session_->Trace({{"event", "filterRemoved"}, {"uri", ToUtf8(uri)}, {"context", ContextName(context)}});
      return S_OK;
    }
  }
  return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
}

// The filter without source kinds covers requests of documents only; workers' requests
// reach the host only through a filter that names their kinds.
HRESULT STDMETHODCALLTYPE WebView::AddWebResourceRequestedFilter(LPCWSTR uri,
                                                                 COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  return AddFilter(uri, context, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT, false);
}

HRESULT STDMETHODCALLTYPE WebView::RemoveWebResourceRequestedFilter(LPCWSTR uri,
                                                                    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  return RemoveFilter(uri, context, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT);
}

HRESULT STDMETHODCALLTYPE WebView::AddWebResourceRequestedFilterWithRequestSourceKinds(
    LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS sourceKinds) {
  return AddFilter(uri, context, sourceKinds, true);
}

HRESULT STDMETHODCALLTYPE WebView::RemoveWebResourceRequestedFilterWithRequestSourceKinds(
    LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS sourceKinds) {
  return RemoveFilter(uri, context, sourceKinds);
}

bool WebView::Covered(const PageRequest& request) const {
  for (const Filter& filter : filters_) {
    const bool context = filter.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || filter.context == request.context;
    const bool kind = (static_cast<uint32_t>(filter.sourceKinds) & static_cast<uint32_t>(request.sourceKind)) != 0;
    if (context && kind && WildcardMatch(filter.uri, request.uri)) {
      return true;
    }
  }
  return false;
}

void WebView::DocumentChanged() {
  if (controller_ != nullptr) {
    controller_->Repaint();
  }
}

void WebView::StartNavigation(const std::wstring& uri, bool byPage, std::function<void()> done) {
  const UINT64 navigationId = ++lastNavigationId_;
  ComPtr<WebView> self(this);
  // Each stage runs on its own turn of the message loop, as the browser's would.
  Dispatcher::Get().Post([self, uri, byPage, navigationId, done] {
    bool cancelled = false;
    RunGuarded("navigationStarting", [&] {
      Event event{{"event", "navigation"}, {"uri", ToUtf8(uri.c_str())}};
      if (self->navigationStarting_.Empty()) {
        event["noHandler"] = true;
      } else {
        ComPtr<NavigationStartingArgs> args =
            Make<NavigationStartingArgs>(self->session_, uri, byPage ? TRUE : FALSE, navigationId);
        self->navigationStarting_.Raise(self.Get(), args.Get());
        cancelled = args->Cancel != FALSE;
      }
      event["cancelled"] = cancelled;
      self->session_->Trace(event);
    });
    if (cancelled) {
      done();
      return;
    }
    Dispatcher::Get().Post([self, uri, navigationId, done] {
      RunGuarded("documentRequest", [&] {
        PageRequest request;
        request.uri = uri;
        request.context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
        if (self->Covered(request)) {
          self->PlayRequest(request, Event{{"event", "response"}});
        }
        self->source_ = uri;
        self->DocumentChanged();
      });
      Dispatcher::Get().Post([self, uri, navigationId, done] {
        RunGuarded("domContentLoaded", [&] {
          Event event{{"event", "domContentLoaded"}, {"uri", ToUtf8(uri.c_str())}, {"navigationId", navigationId}};
          if (self->domContentLoaded_.Empty()) {
            event["noHandler"] = true;
          } else {
            ComPtr<DomContentLoadedArgs> args = Make<DomContentLoadedArgs>(self->session_, navigationId);
            self->domContentLoaded_.Raise(self.Get(), args.Get());
          }
          self->session_->Trace(event);
        });
        done();
      });
    });
  });
}

void WebView::PlayRequest(const PageRequest& request, Event event) {
  event["uri"] = ToUtf8(request.uri.c_str());
  event["method"] = ToUtf8(request.method.c_str());
  if (!Covered(request)) {
    event["unfiltered"] = true;
  } else if (webResourceRequested_.Empty()) {
    event["noHandler"] = true;
    event["noResponse"] = true;
  } else {
    ComPtr<Request> page = Make<Request>(session_, request.uri, request.method, request.headers);
    ComPtr<WebResourceRequestedArgs> args = Make<WebResourceRequestedArgs>(session_, page, request.context);
    webResourceRequested_.Raise(this, args.Get());
    if (Response* response = StandinObject<Response>(args->ResponseSet())) {
      response->Describe(event);
    } else {
      event["noResponse"] = true;
    }
  }
  session_->Trace(event);
}

void WebView::PlayMessage(const std::wstring& source, const Json& value, Event event) {
  event["source"] = ToUtf8(source.c_str());
  const bool isString = value.is_string();
  event[isString ? "message" : "json"] = value;
  if (webMessageReceived_.Empty()) {
    event["noHandler"] = true;
  } else {
    const std::wstring text = isString ? ToWide(value.get<std::string>()) : std::wstring();
    ComPtr<WebMessageArgs> args = Make<WebMessageArgs>(session_, source, ToWide(value.dump()), isString, text);
    webMessageReceived_.Raise(this, args.Get());
  }
  session_->Trace(event);
}

void WebView::PlayTitle(const std::wstring& title, Event event) {
  title_ = title;
  DocumentChanged();
  event["title"] = ToUtf8(title.c_str());
  if (documentTitleChanged_.Empty()) {
    event["noHandler"] = true;
  } else {
    documentTitleChanged_.Raise(this, Make<EmptyArgs>(session_).Get());
  }
  session_->Trace(event);
}

void WebView::PlayFullScreenElement(bool value, Event event) {
  fullScreenElement_ = value;
  event["value"] = value;
  if (fullScreenElementChanged_.Empty()) {
    event["noHandler"] = true;
  } else {
    fullScreenElementChanged_.Raise(this, Make<EmptyArgs>(session_).Get());
  }
  session_->Trace(event);
}

void WebView::PlayCloseRequest(Event event) {
  if (windowCloseRequested_.Empty()) {
    event["noHandler"] = true;
  } else {
    windowCloseRequested_.Raise(this, Make<EmptyArgs>(session_).Get());
  }
  session_->Trace(event);
}

void WebView::PlayNewWindow(const std::wstring& uri, Event event) {
  event["uri"] = ToUtf8(uri.c_str());
  bool handled = false;
  if (newWindowRequested_.Empty()) {
    event["noHandler"] = true;
  } else {
    ComPtr<NewWindowArgs> args = Make<NewWindowArgs>(session_, uri);
    newWindowRequested_.Raise(this, args.Get());
    handled = args->Handled != FALSE;
  }
  event["handled"] = handled;
  session_->Trace(event);
}

void WebView::PlayPermission(const std::wstring& uri, COREWEBVIEW2_PERMISSION_KIND kind, Event event) {
  event["uri"] = ToUtf8(uri.c_str());
  event["kind"] = PermissionKindName(kind);
  COREWEBVIEW2_PERMISSION_STATE state = COREWEBVIEW2_PERMISSION_STATE_DEFAULT;
  if (permissionRequested_.Empty()) {
    event["noHandler"] = true;
  } else {
    ComPtr<PermissionArgs> args = Make<PermissionArgs>(session_, uri, kind);
    permissionRequested_.Raise(this, args.Get());
    state = args->State;
  }
  event["state"] = PermissionStateName(state);
  session_->Trace(event);
}

// =================================================================================
// Controller

namespace {

const wchar_t kViewClass[] = L"StandinWebView2View";

}  // namespace

Controller::Controller(SessionPtr session, HWND parent, bool composition, COREWEBVIEW2_COLOR background)
    : session_(std::move(session)),
      parent_(parent),
      composition_(composition),
      background_(background),
      acceleratorKeyPressed_(session_.get(), "AcceleratorKeyPressed"),
      cursorChanged_(session_.get(), "CursorChanged") {
  webView_ = Make<WebView>(session_, this);
  if (!composition_) {
    CreateChild();
  }
}

Controller::~Controller() {
  if (webView_) {
    webView_->ClearController();
  }
  if (child_ != nullptr && IsWindow(child_)) {
    DestroyWindow(child_);
  }
}

HRESULT STDMETHODCALLTYPE Controller::QueryInterface(REFIID riid, void** out) {
  if (composition_ && IsEqualIID(riid, IID_ICoreWebView2CompositionController)) {
    return AnswerQuery(session_.get(), riid, out, static_cast<ICoreWebView2CompositionController*>(this), this,
                       {{&IID_ICoreWebView2CompositionController, "ICoreWebView2CompositionController"}});
  }
  return AnswerQuery(session_.get(), riid, out, static_cast<ICoreWebView2Controller*>(this), this,
                     {{&IID_ICoreWebView2Controller, "ICoreWebView2Controller"}});
}

HRESULT STDMETHODCALLTYPE Controller::get_IsVisible(BOOL* isVisible) {
  if (isVisible == nullptr) return E_POINTER;
  *isVisible = visible_ ? TRUE : FALSE;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE Controller::put_IsVisible(BOOL isVisible) {
  visible_ = isVisible != FALSE;
  session_->Trace({{"event", "visible"}, {"value", visible_}});
  UpdateChild();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE Controller::get_Bounds(RECT* bounds) {
  if (bounds == nullptr) return E_POINTER;
  *bounds = bounds_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE Controller::put_Bounds(RECT bounds) {
  bounds_ = bounds;
  session_->Trace({{"event", "bounds"}, {"rect", RectJson(bounds)}});
  UpdateChild();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
  session_->Trace({{"event", "moveFocus"}, {"reason", FocusReasonName(reason)}});
  return S_OK;
}

HRESULT STDMETHODCALLTYPE Controller::add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                                                EventRegistrationToken* token) {
  return acceleratorKeyPressed_.Add(handler, token);
}

HRESULT STDMETHODCALLTYPE Controller::remove_AcceleratorKeyPressed(EventRegistrationToken token) {
  return acceleratorKeyPressed_.Remove(token);
}

HRESULT STDMETHODCALLTYPE Controller::get_ParentWindow(HWND* parentWindow) {
  if (parentWindow == nullptr) return E_POINTER;
  *parentWindow = parent_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE Controller::put_ParentWindow(HWND parentWindow) {
  parent_ = parentWindow;
  session_->Trace({{"event", "parentWindow"}});
  if (child_ != nullptr && IsWindow(child_)) {
    SetParent(child_, parentWindow);
  }
  return S_OK;
}

HRESULT STDMETHODCALLTYPE Controller::NotifyParentWindowPositionChanged() {
  session_->Trace({{"event", "parentMoved"}});
  return S_OK;
}

HRESULT STDMETHODCALLTYPE Controller::Close() {
  session_->Trace({{"event", "close"}});
  closed_ = true;
  if (child_ != nullptr && IsWindow(child_)) {
    DestroyWindow(child_);
  }
  child_ = nullptr;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE Controller::get_CoreWebView2(ICoreWebView2** coreWebView2) {
  if (coreWebView2 == nullptr) return E_POINTER;
  *coreWebView2 = webView_.Get();
  webView_->AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE Controller::get_RootVisualTarget(IUnknown** target) {
  if (target == nullptr) return E_POINTER;
  *target = rootVisualTarget_.Get();
  if (*target) (*target)->AddRef();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE Controller::put_RootVisualTarget(IUnknown* target) {
  rootVisualTarget_ = target;
  session_->Trace({{"event", "rootVisualTarget"}, {"set", target != nullptr}});
  return S_OK;
}

HRESULT STDMETHODCALLTYPE Controller::SendMouseInput(COREWEBVIEW2_MOUSE_EVENT_KIND eventKind,
                                                     COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS virtualKeys, UINT32 mouseData,
                                                     POINT point) {
  session_->Trace({{"event", "mouseInput"},
                   {"kind", static_cast<uint32_t>(eventKind)},
                   {"virtualKeys", static_cast<uint32_t>(virtualKeys)},
                   {"mouseData", mouseData},
                   {"point", PointJson(point)}});
  return S_OK;
}

HRESULT STDMETHODCALLTYPE Controller::SendPointerInput(COREWEBVIEW2_POINTER_EVENT_KIND eventKind,
                                                       ICoreWebView2PointerInfo* pointerInfo) {
  PointerInfo* info = StandinObject<PointerInfo>(pointerInfo);
  session_->Trace({{"event", "pointerInput"},
                   {"kind", static_cast<uint32_t>(eventKind)},
                   {"info", info ? info->Describe() : Json(nullptr)}});
  return pointerInfo ? S_OK : E_INVALIDARG;
}

HCURSOR Controller::CustomCursor() {
  static HCURSOR cursor = [] {
    // A hollow square: plainly not one of the system's cursors.
    BYTE andMask[32 * 4];
    BYTE xorMask[32 * 4];
    for (int row = 0; row < 32; ++row) {
      const bool edge = row == 0 || row == 31;
      for (int column = 0; column < 4; ++column) {
        andMask[row * 4 + column] = 0xFF;
        xorMask[row * 4 + column] = edge ? 0xFF : (column == 0 ? 0x80 : column == 3 ? 0x01 : 0x00);
      }
    }
    return CreateCursor(reinterpret_cast<HINSTANCE>(&__ImageBase), 16, 16, 32, 32, andMask, xorMask);
  }();
  return cursor;
}

HRESULT STDMETHODCALLTYPE Controller::get_Cursor(HCURSOR* cursor) {
  if (cursor == nullptr) return E_POINTER;
  const bool custom = systemCursorId_ == 0;
  session_->Trace({{"event", "cursor"}, {"call", "get_Cursor"}, {"custom", custom}});
  *cursor = custom ? CustomCursor() : LoadCursorW(nullptr, MAKEINTRESOURCEW(systemCursorId_));
  return S_OK;
}

HRESULT STDMETHODCALLTYPE Controller::get_SystemCursorId(UINT32* systemCursorId) {
  if (systemCursorId == nullptr) return E_POINTER;
  session_->Trace({{"event", "cursor"}, {"call", "get_SystemCursorId"}, {"value", systemCursorId_}});
  *systemCursorId = systemCursorId_;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE Controller::add_CursorChanged(ICoreWebView2CursorChangedEventHandler* handler,
                                                        EventRegistrationToken* token) {
  return cursorChanged_.Add(handler, token);
}

HRESULT STDMETHODCALLTYPE Controller::remove_CursorChanged(EventRegistrationToken token) {
  return cursorChanged_.Remove(token);
}

void Controller::PlayKey(UINT virtualKey, COREWEBVIEW2_KEY_EVENT_KIND kind, Event event) {
  event["vk"] = virtualKey;
  event["kind"] = KeyKindName(kind);
  bool handled = false;
  if (acceleratorKeyPressed_.Empty()) {
    event["noHandler"] = true;
  } else {
    ComPtr<AcceleratorKeyArgs> args = Make<AcceleratorKeyArgs>(session_, kind, virtualKey, 1);
    acceleratorKeyPressed_.Raise(static_cast<ICoreWebView2Controller*>(this), args.Get());
    handled = args->Handled != FALSE;
  }
  event["handled"] = handled;
  session_->Trace(event);

  // Then the browser's own handling of the key, unless the host took it: F12 opens the
  // developer tools while the browser's accelerator keys and the tools are enabled.
  const bool down = kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN || kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN;
  Settings& settings = webView_->SettingsObject();
  if (down && virtualKey == VK_F12 && !handled && settings.Value("AreBrowserAcceleratorKeysEnabled") &&
      settings.Value("AreDevToolsEnabled")) {
    session_->Trace({{"event", "devtools"}, {"source", "browser"}, {"opened", true}});
  }
}

void Controller::PlayCursor(UINT32 systemCursorId, Event event) {
  systemCursorId_ = systemCursorId;
  event["systemCursorId"] = systemCursorId;
  if (!composition_) {
    // A windowed web view sets the cursor over its own window; there is no event.
    event["composition"] = false;
    event["noHandler"] = true;
  } else if (cursorChanged_.Empty()) {
    event["noHandler"] = true;
  } else {
    cursorChanged_.Raise(AsComposition(), Make<EmptyArgs>(session_).Get());
  }
  session_->Trace(event);
}

void Controller::CreateChild() {
  static const bool registered = [] {
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &Controller::ChildProc;
    windowClass.hInstance = reinterpret_cast<HINSTANCE>(&__ImageBase);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = kViewClass;
    return RegisterClassExW(&windowClass) != 0;
  }();
  (void)registered;
  child_ = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent_, nullptr,
                           reinterpret_cast<HINSTANCE>(&__ImageBase), nullptr);
  if (child_ != nullptr) {
    SetWindowLongPtrW(child_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  UpdateChild();
}

void Controller::UpdateChild() {
  if (child_ == nullptr || !IsWindow(child_)) {
    return;
  }
  SetWindowPos(child_, nullptr, bounds_.left, bounds_.top, bounds_.right - bounds_.left, bounds_.bottom - bounds_.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  ShowWindow(child_, visible_ ? SW_SHOWNA : SW_HIDE);
  InvalidateRect(child_, nullptr, TRUE);
}

void Controller::Repaint() {
  if (child_ != nullptr && IsWindow(child_)) {
    InvalidateRect(child_, nullptr, TRUE);
  }
}

void Controller::Paint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT client;
  GetClientRect(window, &client);
  HBRUSH brush = CreateSolidBrush(RGB(background_.R, background_.G, background_.B));
  FillRect(dc, &client, brush);
  DeleteObject(brush);
  const int luminance = (background_.R * 299 + background_.G * 587 + background_.B * 114) / 1000;
  SetTextColor(dc, luminance > 128 ? RGB(0, 0, 0) : RGB(255, 255, 255));
  SetBkMode(dc, TRANSPARENT);
  std::wstring text = webView_->Source() + L"\n" + webView_->Title();
  RECT area = client;
  InflateRect(&area, -16, -16);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
  EndPaint(window, &paint);
}

LRESULT CALLBACK Controller::ChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* controller = reinterpret_cast<Controller*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_PAINT && controller != nullptr) {
    controller->Paint(window);
    return 0;
  }
  if (message == WM_ERASEBKGND) {
    return 1;
  }
  if (message == WM_NCDESTROY && controller != nullptr) {
    controller->child_ = nullptr;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace standin
