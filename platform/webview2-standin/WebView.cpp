// The stand-in's environment, settings, web view and controllers.

#include "WebView.h"

#include <shlobj.h>

namespace standin {

// Implements a scripted imitation of the WebView2 browser objects: host calls are written to a
// shared session trace, and page activity is played back to the host as events. An environment
// creates a controller on a posted task, and the controller creates its web view, which owns the
// settings. The Play methods fill in an event record, raise the matching handlers, read the host's
// answer from the argument object, and then trace the result. State that a handler may query is
// stored before the event is raised. A windowed controller also owns a child window that paints
// the current address and title, while a composition controller has no window.
extern "C" IMAGE_DOS_HEADER __ImageBase;

// The add_ and remove_ operations of an event, over its EventHandlers member.
#define STANDIN_EVENT(Class, Name, Handler, member)                                                     \
  HRESULT STDMETHODCALLTYPE Class::add_##Name(Handler* handler, EventRegistrationToken* token) {       \
    return member.Add(handler, token);                                                                 \
  }                                                                                                    \
  HRESULT STDMETHODCALLTYPE Class::remove_##Name(EventRegistrationToken token) { return member.Remove(token); }

namespace {

// The names of the API's enumerations in scripts and traces, indexed by value (each of
// these enumerations counts from 0).
const char* const kContextNames[] = {
    "all",    "document",  "stylesheet", "image",     "media",          "font",          "script",
    "xmlHttpRequest", "fetch", "textTrack", "eventSource", "websocket", "manifest", "signedExchange",
    "ping",   "cspViolationReport", "other",
};
// The order must follow the API's COREWEBVIEW2_PERMISSION_KIND values, because both lookups work
// by position: geolocation is at index 3, for example. A name inserted in the middle would shift
// the meaning of those after it.
const char* const kPermissionKindNames[] = {
    "unknown",       "microphone",    "camera",    "geolocation", "notifications",
    "otherSensors",  "clipboardRead", "multipleAutomaticDownloads", "fileReadWrite", "autoplay",
    "localFonts",    "midiSystemExclusiveMessages", "windowManagement",
};
const char* const kPermissionStateNames[] = {"default", "allow", "deny"};
const char* const kKeyKindNames[] = {"keyDown", "keyUp", "systemKeyDown", "systemKeyUp"};
const char* const kFocusReasonNames[] = {"programmatic", "next", "previous"};

// The name of an enumeration value; "unknown" for a value without one.
template <typename Enum, size_t N>
const char* NameOf(const char* const (&names)[N], Enum value) {
  // A negative value turns into a very large index here, so it fails the range check below just
  // like a value past the end. For permission kinds, value 0 is itself named unknown, so a trace
  // shows 0 and an out-of-range 13 alike.
  const size_t index = static_cast<size_t>(value);
  return index < N ? names[index] : "unknown";
}

// The value that a name stands for; false for a name that is not in the list.
template <typename Enum, size_t N>
bool ValueOf(const char* const (&names)[N], const std::string& name, Enum* value) {
  // The comparison is exact and case-sensitive. When no name matches, the output value is left as
  // it was, so callers must check the result before they use it.
  for (size_t i = 0; i < N; ++i) {
    if (name == names[i]) {
      *value = static_cast<Enum>(i);
      return true;
    }
  }
  return false;
}

const char* ContextName(COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) { return NameOf(kContextNames, context); }
const char* PermissionStateName(COREWEBVIEW2_PERMISSION_STATE state) { return NameOf(kPermissionStateNames, state); }
const char* KeyKindName(COREWEBVIEW2_KEY_EVENT_KIND kind) { return NameOf(kKeyKindNames, kind); }
const char* FocusReasonName(COREWEBVIEW2_MOVE_FOCUS_REASON reason) { return NameOf(kFocusReasonNames, reason); }

// Whole-text match of a filter pattern in which '*' stands for any run of characters.
bool WildcardMatch(const std::wstring& pattern, const std::wstring& text) {
  // Here star is the position of the latest '*' and resume is where its run currently ends.
  // Matching pattern a*c against abcc: the star first takes nothing, then b, then bc after the
  // first c leaves text over, and the last c completes the match.
  size_t p = 0, t = 0, star = std::wstring::npos, resume = 0;
  while (t < text.size()) {
    // The star is tested before the literal comparison, so that a '*' in the text cannot use up
    // the pattern's '*' as an ordinary character. No other character is special; a '?' matches
    // just itself.
    if (p < pattern.size() && pattern[p] == L'*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::wstring::npos) {
      // On a mismatch the latest star takes one more character and the rest of the pattern is
      // tried again. Going back to an earlier star is not needed, since the latest one can absorb
      // whatever an earlier one could have given up.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  // The text is used up, and leftover stars can match nothing. Anything else left in the pattern
  // makes the match fail, so an empty pattern matches just an empty text.
  while (p < pattern.size() && pattern[p] == L'*') {
    ++p;
  }
  return p == pattern.size();
}

// Parses without keeping the result; accept reports malformed text by returning false rather than
// by throwing. A null pointer and an empty text both count as not being JSON.
bool IsJsonText(const wchar_t* text) { return text != nullptr && Json::accept(ToUtf8(text)); }

// Traces a message posted to the page and answers as the runtime does, which refuses a
// text that is not JSON.
HRESULT TracePost(const Session& session, Event event, LPCWSTR json) {
  const bool accepted = IsJsonText(json);
  // The rejected key appears just on a refusal, so its absence in the trace means that the message
  // was accepted.
  if (!accepted) {
    event["rejected"] = true;
  }
  session.Trace(event);
  return accepted ? S_OK : E_INVALIDARG;
}

}  // namespace

const char* PermissionKindName(COREWEBVIEW2_PERMISSION_KIND kind) { return NameOf(kPermissionKindNames, kind); }

// The text "unknown" is in the list too, so it succeeds and gives kind 0. False means that the
// name is not listed at all.
bool PermissionKindFromName(const std::string& name, COREWEBVIEW2_PERMISSION_KIND* kind) {
  return ValueOf(kPermissionKindNames, name, kind);
}

bool ContextFromName(const std::string& name, COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) {
  return ValueOf(kContextNames, name, context);
}

bool KeyKindFromName(const std::string& name, COREWEBVIEW2_KEY_EVENT_KIND* kind) {
  return ValueOf(kKeyKindNames, name, kind);
}

// =================================================================================
// Environment

HRESULT STDMETHODCALLTYPE Environment::QueryInterface(REFIID riid, void** out) {
  // One this pointer serves the whole list because each numbered environment interface derives
  // from the one before it, so they share one method table.
  return AnswerQuery(session_.get(), riid, out, this, this,
                     {STANDIN_OFFER(ICoreWebView2Environment),
                      STANDIN_OFFER(ICoreWebView2Environment2),
                      STANDIN_OFFER(ICoreWebView2Environment3),
                      STANDIN_OFFER(ICoreWebView2Environment4),
                      STANDIN_OFFER(ICoreWebView2Environment5),
                      STANDIN_OFFER(ICoreWebView2Environment6),
                      STANDIN_OFFER(ICoreWebView2Environment7),
                      STANDIN_OFFER(ICoreWebView2Environment8),
                      STANDIN_OFFER(ICoreWebView2Environment9),
                      STANDIN_OFFER(ICoreWebView2Environment10),
                      STANDIN_OFFER(ICoreWebView2Environment11),
                      STANDIN_OFFER(ICoreWebView2Environment12),
                      STANDIN_OFFER(ICoreWebView2Environment13),
                      STANDIN_OFFER(ICoreWebView2Environment14)});
}

// Common path of the four public creation methods. The result comes in two parts: S_OK from here
// means that the request was queued, and a later call to the handler delivers the controller or
// the failure. The caller passes exactly one of the two handlers, matching the composition flag.
HRESULT Environment::CreateController(bool composition, HWND parentWindow, bool withOptions,
                                      ICoreWebView2ControllerOptions* options,
                                      ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* windowedHandler,
                                      ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler* compositionHandler) {
  if (windowedHandler == nullptr && compositionHandler == nullptr) {
    return E_INVALIDARG;
  }
  // Opaque white and no host input processing apply when the caller gives no options object that
  // StandinObject recognises.
  COREWEBVIEW2_COLOR background = {255, 255, 255, 255};
  BOOL allowHostInput = FALSE;
  if (ControllerOptions* given = StandinObject<ControllerOptions>(options)) {
    background = given->DefaultBackgroundColor;
    allowHostInput = given->AllowHostInputProcessing;
  }
  // The trace is written at the call, before the window is checked, so it also records requests
  // that later fail. The withOptions value is true just when an options method was used with a
  // non-null object. The colour is listed as alpha, red, green, blue.
  session_->Trace({{"event", "controller"},
                   {"kind", composition ? "composition" : "windowed"},
                   {"withOptions", withOptions && options != nullptr},
                   {"allowHostInputProcessing", allowHostInput != FALSE},
                   {"defaultBackgroundColor", Json::array({background.A, background.R, background.G, background.B})}});

  // The handlers are held by reference here and copied into the task, because the host may drop
  // its own references as soon as this call returns.
  ComPtr<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> windowed(windowedHandler);
  ComPtr<ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler> compositionDone(compositionHandler);
  // A local copy, so that the task captures the session itself. Naming session_ inside the task
  // would capture this, and the environment may be released before the task runs.
  SessionPtr session = session_;
  Dispatcher::Get().Post([=] {
    RunGuarded("controller", [&] {
      // The window is checked when the task runs and not at the call, so a parent destroyed in
      // between is reported as well. The failure goes to the handler with a null controller.
      if (!IsWindow(parentWindow)) {
        const HRESULT failure = HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE);
        if (compositionDone) compositionDone->Invoke(failure, nullptr);
        if (windowed) windowed->Invoke(failure, nullptr);
        return;
      }
      ComPtr<Controller> controller = Make<Controller>(session, parentWindow, composition, background);
      // The session learns of the controller before the handler runs, so whatever the host does
      // from inside the handler happens with the controller already attached.
      session->AttachController(controller.Get());
      // If there is no composition handler, the windowed one must be set, because a call with
      // neither was refused at the start. The composition handler needs the controller's other
      // interface pointer, hence AsComposition.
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
  // Refused at once and without a trace, since there would be nobody to report the result to.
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
  // Null options are accepted here; CreateController then uses its defaults and traces withOptions
  // as false.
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
  // This check comes first because the result pointer is written unconditionally below. A null
  // reason phrase or header text becomes an empty string, while null content is passed on as it
  // is. Detach gives the new object's reference to the caller, who must release it.
  if (response == nullptr) return E_POINTER;
  *response = Make<Response>(session_, content, statusCode, reasonPhrase ? reasonPhrase : L"", headers ? headers : L"")
                  .Detach();
  return *response ? S_OK : E_OUTOFMEMORY;
}

HRESULT STDMETHODCALLTYPE Environment::get_BrowserVersionString(LPWSTR* versionInfo) {
  return CopyOut(kBrowserVersion, versionInfo);
}

// The object made here is what SendPointerInput expects back: it looks for this concrete
// PointerInfo type to describe the pointer in its trace.
HRESULT STDMETHODCALLTYPE Environment::CreateCoreWebView2PointerInfo(ICoreWebView2PointerInfo** pointerInfo) {
  if (pointerInfo == nullptr) return E_POINTER;
  session_->Trace({{"event", "createPointerInfo"}});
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
  // Traced before the path is checked, so a refused call with a null path still shows up, with the
  // path as null.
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
  // A null array is valid for a length of 0 and yields an empty collection.
  if (length > 0 && items == nullptr) return E_INVALIDARG;
  std::vector<ComPtr<IUnknown>> list;
  for (UINT32 i = 0; i < length; ++i) {
    // Each ComPtr takes its own reference, so the collection keeps the items alive after the
    // caller releases its array. A null entry stays as an empty slot, which keeps the positions
    // and the count intact.
    list.emplace_back(items[i]);
  }
  *objectCollection = Make<ObjectCollection>(session_, std::move(list)).Detach();
  return *objectCollection ? S_OK : E_OUTOFMEMORY;
}

// =================================================================================
// Settings

Settings::Settings(SessionPtr session) : Object(std::move(session)) {
  // The runtime's defaults: everything on.
  for (const char* name : {"IsScriptEnabled", "IsWebMessageEnabled", "AreDefaultScriptDialogsEnabled",
                           "AreDevToolsEnabled", "AreDefaultContextMenusEnabled", "AreHostObjectsAllowed",
                           "IsZoomControlEnabled", "AreBrowserAcceleratorKeysEnabled", "IsPinchZoomEnabled",
                           "IsSwipeNavigationEnabled", "IsReputationCheckingRequired"}) {
    // The keys are plain strings, so they must be spelt exactly as in the calls to Value, Get and
    // Put. A misspelt key does not fail; it reads as false.
    values_[name] = true;
  }
}

HRESULT STDMETHODCALLTYPE Settings::QueryInterface(REFIID riid, void** out) {
  return AnswerQuery(session_.get(), riid, out, this, this,
                     {STANDIN_OFFER(ICoreWebView2Settings),
                      STANDIN_OFFER(ICoreWebView2Settings2),
                      STANDIN_OFFER(ICoreWebView2Settings3),
                      STANDIN_OFFER(ICoreWebView2Settings4),
                      STANDIN_OFFER(ICoreWebView2Settings5),
                      STANDIN_OFFER(ICoreWebView2Settings6),
                      STANDIN_OFFER(ICoreWebView2Settings7),
                      STANDIN_OFFER(ICoreWebView2Settings8)});
}

// Looks the name up without inserting it. A setting that has neither a default nor a stored value
// reads as false.
bool Settings::Value(const std::string& name) const {
  auto found = values_.find(name);
  return found != values_.end() && found->second;
}

// Reading a setting leaves no trace, unlike Put, so polling by the host does not fill the
// session's record.
HRESULT Settings::Get(const char* name, BOOL* value) const {
  if (value == nullptr) return E_POINTER;
  *value = Value(name) ? TRUE : FALSE;
  return S_OK;
}

// Any non-zero BOOL is stored as true. The change is traced even if the setting already had that
// value, and a name not seen before is simply added.
HRESULT Settings::Put(const char* name, BOOL value) {
  values_[name] = value != FALSE;
  session_->Trace({{"event", "setting"}, {"name", name}, {"value", value != FALSE}});
  return S_OK;
}

// =================================================================================
// Web view

WebView::WebView(SessionPtr session, Controller* controller)
    : Object(std::move(session)),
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
  // As with the environment, the numbered interfaces form one chain of inheritance, so this serves
  // the whole list.
  return AnswerQuery(session_.get(), riid, out, this, this,
                     {STANDIN_OFFER(ICoreWebView2),       STANDIN_OFFER(ICoreWebView2_2),
                      STANDIN_OFFER(ICoreWebView2_3),   STANDIN_OFFER(ICoreWebView2_4),
                      STANDIN_OFFER(ICoreWebView2_5),   STANDIN_OFFER(ICoreWebView2_6),
                      STANDIN_OFFER(ICoreWebView2_7),   STANDIN_OFFER(ICoreWebView2_8),
                      STANDIN_OFFER(ICoreWebView2_9),   STANDIN_OFFER(ICoreWebView2_10),
                      STANDIN_OFFER(ICoreWebView2_11), STANDIN_OFFER(ICoreWebView2_12),
                      STANDIN_OFFER(ICoreWebView2_13), STANDIN_OFFER(ICoreWebView2_14),
                      STANDIN_OFFER(ICoreWebView2_15), STANDIN_OFFER(ICoreWebView2_16),
                      STANDIN_OFFER(ICoreWebView2_17), STANDIN_OFFER(ICoreWebView2_18),
                      STANDIN_OFFER(ICoreWebView2_19), STANDIN_OFFER(ICoreWebView2_20),
                      STANDIN_OFFER(ICoreWebView2_21), STANDIN_OFFER(ICoreWebView2_22),
                      STANDIN_OFFER(ICoreWebView2_23)});
}

HRESULT STDMETHODCALLTYPE WebView::get_Settings(ICoreWebView2Settings** settings) {
  return GiveInterface(settings, settings_.Get());
}

HRESULT STDMETHODCALLTYPE WebView::get_Source(LPWSTR* uri) { return CopyOut(source_, uri); }

// Queues the navigation and returns before any of it has happened: right after this call,
// get_Source still gives the previous address. A refused null address is not traced.
HRESULT STDMETHODCALLTYPE WebView::Navigate(LPCWSTR uri) {
  if (uri == nullptr) return E_INVALIDARG;
  session_->Trace({{"event", "navigate"}, {"uri", ToUtf8(uri)}, {"source", "host"}});
  // The completion callback holds the session rather than this web view. It also runs when a
  // handler cancels the navigation, so the session learns of the end either way.
  SessionPtr session = session_;
  StartNavigation(uri, false, [session] { session->OnHostNavigationDone(); });
  return S_OK;
}

// Each of these lines defines a pair of methods that pass straight to the named EventHandlers
// member. The handler type must be the one that the interface declares, or the definitions would
// not match their declarations.
STANDIN_EVENT(WebView, NavigationStarting, ICoreWebView2NavigationStartingEventHandler, navigationStarting_)
STANDIN_EVENT(WebView, PermissionRequested, ICoreWebView2PermissionRequestedEventHandler, permissionRequested_)
STANDIN_EVENT(WebView, WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, webMessageReceived_)
STANDIN_EVENT(WebView, NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler, newWindowRequested_)
STANDIN_EVENT(WebView, DocumentTitleChanged, ICoreWebView2DocumentTitleChangedEventHandler, documentTitleChanged_)
STANDIN_EVENT(WebView, ContainsFullScreenElementChanged, ICoreWebView2ContainsFullScreenElementChangedEventHandler,
              fullScreenElementChanged_)
STANDIN_EVENT(WebView, WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler, webResourceRequested_)
STANDIN_EVENT(WebView, WindowCloseRequested, ICoreWebView2WindowCloseRequestedEventHandler, windowCloseRequested_)
STANDIN_EVENT(WebView, DOMContentLoaded, ICoreWebView2DOMContentLoadedEventHandler, domContentLoaded_)

HRESULT STDMETHODCALLTYPE WebView::PostWebMessageAsJson(LPCWSTR webMessageAsJson) {
  return TracePost(*session_, {{"event", "postJson"}, {"json", TextOrNull(webMessageAsJson)}}, webMessageAsJson);
}

HRESULT STDMETHODCALLTYPE WebView::PostWebMessageAsJsonWithAdditionalObjects(
    LPCWSTR webMessageAsJson, ICoreWebView2ObjectCollectionView* additionalObjects) {
  // One entry is written per collection item, in order, so positions in the trace match positions
  // in the collection.
  Json objects = Json::array();
  if (additionalObjects != nullptr) {
    // Starts at 0 so that a failed get_Count leaves the list empty instead of looping over an
    // undefined number.
    UINT32 count = 0;
    additionalObjects->get_Count(&count);
    for (UINT32 i = 0; i < count; ++i) {
      ComPtr<IUnknown> item;
      additionalObjects->GetValueAtIndex(i, item.GetAddressOf());
      ComPtr<ICoreWebView2FileSystemHandle> handle;
      LPWSTR path = nullptr;
      // The item is asked for the file system handle interface, and the path is read through it.
      // An item that is null, is of another type or gives no path is traced as null below.
      if (item && SUCCEEDED(item.As(&handle)) && SUCCEEDED(handle->get_Path(&path)) && path != nullptr) {
        objects.push_back(ToUtf8(path));
        // The path was allocated for the caller, so it is freed here, after ToUtf8 has made its
        // own copy.
        CoTaskMemFree(path);
      } else {
        objects.push_back(nullptr);
      }
    }
  }
  return TracePost(*session_,
                   {{"event", "postJsonWithObjects"}, {"json", TextOrNull(webMessageAsJson)}, {"objects", objects}},
                   webMessageAsJson);
}

HRESULT STDMETHODCALLTYPE WebView::get_DocumentTitle(LPWSTR* title) { return CopyOut(title_, title); }

HRESULT STDMETHODCALLTYPE WebView::OpenDevToolsWindow() {
  // S_OK is returned even when the tools are disabled; the opened value tells the two cases apart.
  // This host call depends on AreDevToolsEnabled alone, while the F12 key in PlayKey also needs
  // the accelerator keys to be enabled.
  session_->Trace({{"event", "devtools"}, {"source", "host"}, {"opened", settings_->Value("AreDevToolsEnabled")}});
  return S_OK;
}

HRESULT STDMETHODCALLTYPE WebView::get_ContainsFullScreenElement(BOOL* value) {
  return GiveOut(value, fullScreenElement_ ? TRUE : FALSE);
}

HRESULT WebView::AddFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                           COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS sourceKinds, bool withKinds) {
  // The record is complete before the address is checked, so a refused null address is traced too.
  // The source kinds are added just for the method that takes them, which shows which of the two
  // the host used.
  Event event{{"event", "filter"}, {"uri", TextOrNull(uri)}, {"context", ContextName(context)}};
  if (withKinds) {
    event["sourceKinds"] = static_cast<uint32_t>(sourceKinds);
  }
  session_->Trace(event);
  if (uri == nullptr) return E_INVALIDARG;
  // Duplicates are not merged. RemoveFilter takes out one entry per call, so a filter added twice
  // must be removed twice before it stops covering requests.
  filters_.push_back({uri, context, sourceKinds});
  return S_OK;
}

HRESULT WebView::RemoveFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                              COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS sourceKinds) {
  if (uri == nullptr) return E_INVALIDARG;
  for (auto it = filters_.begin(); it != filters_.end(); ++it) {
    // The pattern is compared as plain text, without expanding '*', and context and source kinds
    // must be equal as well. A filter cannot be removed through a wider or narrower one.
    if (it->uri == uri && it->context == context && it->sourceKinds == sourceKinds) {
      // Erasing invalidates the iterator, so the loop must not continue after this; the method
      // returns with the first match removed.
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
  // Uses the same source kind as the matching add method. A filter added through the other method
  // with exactly the document kind is therefore removed by this one too.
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

// One filter is enough, and their order does not matter. The request must pass the context, source
// kind and address tests of that same filter; passing them across different filters does not
// count.
bool WebView::Covered(const PageRequest& request) const {
  for (const Filter& filter : filters_) {
    const bool context = filter.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || filter.context == request.context;
    // Source kinds are bit flags, so sharing one bit is enough. A filter for documents and service
    // workers has the value 1 + 4 = 5: a service worker request (4) gives 5 & 4 = 4 and passes, a
    // shared worker request (2) gives 0 and does not.
    const bool kind = (static_cast<uint32_t>(filter.sourceKinds) & static_cast<uint32_t>(request.sourceKind)) != 0;
    if (context && kind && WildcardMatch(filter.uri, request.uri)) {
      return true;
    }
  }
  return false;
}

// The host can keep the web view after its controller has gone. The controller's destructor calls
// ClearController for that case, and the check here then skips the repaint.
void WebView::DocumentChanged() {
  if (controller_ != nullptr) {
    controller_->Repaint();
  }
}

// Plays a navigation in three queued stages: the starting event with its chance to cancel, the
// document request with the change of address, and the content-loaded event. The done callback
// must be callable; it is called after the last stage, or after the first one if the navigation is
// cancelled.
void WebView::StartNavigation(const std::wstring& uri, bool byPage, std::function<void()> done) {
  // The number is taken at the request, so cancelled navigations use one up as well. The starting
  // and content-loaded events carry the same number, which lets the host pair them.
  const UINT64 navigationId = ++lastNavigationId_;
  // The queued stages hold this reference, so the web view stays alive until the last one has run,
  // even if the host releases it in the meantime.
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
        // Read after Raise has returned, so it reflects what the handlers decided. Without a
        // handler the navigation goes ahead.
        cancelled = args->Cancel != FALSE;
      }
      event["cancelled"] = cancelled;
      self->session_->Trace(event);
    });
    // A cancelled navigation ends here: no document request is made, and the address and the
    // painted view stay as they were.
    if (cancelled) {
      done();
      return;
    }
    Dispatcher::Get().Post([self, uri, navigationId, done] {
      RunGuarded("documentRequest", [&] {
        PageRequest request;
        request.uri = uri;
        request.context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
        // Tested here although PlayRequest tests it again: PlayRequest would trace an uncovered
        // request as unfiltered, while an ordinary navigation without a matching filter should
        // leave no response record.
        if (self->Covered(request)) {
          self->PlayRequest(request, Event{{"event", "response"}});
        }
        // The address changes whatever the host answered, and just after the request was offered.
        // A handler that reads get_Source during the request or the starting event still sees the
        // old address.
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

// Records one of three cases: no filter covers the request, a filter does but no handler is
// registered, or the handlers were called. Filters are checked first, so an uncovered request does
// not reach the host even when handlers exist.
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
    // Recognises responses of this code's own type, as made by CreateWebResourceResponse. If the
    // handlers set none, the request is traced with noResponse; otherwise the response adds its
    // details to the same record.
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
  // A string is traced under message and any other value under json, so a reader can tell the
  // string "5" from the number 5 by the key.
  event[isString ? "message" : "json"] = value;
  if (webMessageReceived_.Empty()) {
    event["noHandler"] = true;
  } else {
    const std::wstring text = isString ? ToWide(value.get<std::string>()) : std::wstring();
    // The arguments carry both forms. For the string hi, the dumped JSON is "hi" with its quotes,
    // while the text is hi without them. For other values the text is empty, and isString shows
    // that this does not mean an empty string message.
    ComPtr<WebMessageArgs> args = Make<WebMessageArgs>(session_, source, ToWide(value.dump()), isString, text);
    webMessageReceived_.Raise(this, args.Get());
  }
  session_->Trace(event);
}

void WebView::PlayTitle(const std::wstring& title, Event event) {
  // Stored before the event is raised because the event's arguments carry no title: the host has
  // to call get_DocumentTitle from its handler and must find the new one. An unchanged title still
  // raises the event.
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
  // As with the title, the arguments are empty, so the flag must be in place before handlers ask
  // get_ContainsFullScreenElement.
  fullScreenElement_ = value;
  event["value"] = value;
  if (fullScreenElementChanged_.Empty()) {
    event["noHandler"] = true;
  } else {
    fullScreenElementChanged_.Raise(this, Make<EmptyArgs>(session_).Get());
  }
  session_->Trace(event);
}

// Tells the host that the page asked to be closed and does nothing else; the controller and its
// window stay until the host closes them.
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
  // Remains false when no handler is registered. The value is recorded just for the trace, and no
  // window is opened here in either case.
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
  // The state traced when nobody answers. With a handler registered, it is replaced by whatever
  // the arguments hold once the handlers are done.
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
    : Object(std::move(session)),
      parent_(parent),
      composition_(composition),
      background_(background),
      acceleratorKeyPressed_(session_.get(), "AcceleratorKeyPressed"),
      cursorChanged_(session_.get(), "CursorChanged") {
  // Uses session_, because the parameter was moved into the base class and is empty by now. The
  // web view must exist before the child window does, since painting reads the address and title
  // from it.
  webView_ = Make<WebView>(session_, this);
  if (!composition_) {
    CreateChild();
  }
}

// The web view is told first, so that it drops its link to this object before the rest is torn
// down.
Controller::~Controller() {
  if (webView_) {
    webView_->ClearController();
  }
  // The window may already be gone, since Windows destroys children along with their parent.
  // DestroyWindow sends its messages to ChildProc before it returns, while this object's members
  // still exist.
  if (child_ != nullptr && IsWindow(child_)) {
    DestroyWindow(child_);
  }
}

HRESULT STDMETHODCALLTYPE Controller::QueryInterface(REFIID riid, void** out) {
  // The controller has two COM base interfaces with separate method tables, so each answer needs
  // the pointer cast to the right base. A windowed controller does not offer the composition
  // interface. A query for IUnknown takes the second path whichever interface it is made on, which
  // keeps the object's COM identity the same.
  if (composition_ && IsEqualIID(riid, IID_ICoreWebView2CompositionController)) {
    return AnswerQuery(session_.get(), riid, out, static_cast<ICoreWebView2CompositionController*>(this), this,
                       {STANDIN_OFFER(ICoreWebView2CompositionController)});
  }
  return AnswerQuery(session_.get(), riid, out, static_cast<ICoreWebView2Controller*>(this), this,
                     {STANDIN_OFFER(ICoreWebView2Controller)});
}

HRESULT STDMETHODCALLTYPE Controller::get_IsVisible(BOOL* isVisible) {
  return GiveOut(isVisible, visible_ ? TRUE : FALSE);
}

// For a composition controller the flag is stored and traced, but there is no child window to show
// or hide.
HRESULT STDMETHODCALLTYPE Controller::put_IsVisible(BOOL isVisible) {
  visible_ = isVisible != FALSE;
  session_->Trace({{"event", "visible"}, {"value", visible_}});
  UpdateChild();
  return S_OK;
}

HRESULT STDMETHODCALLTYPE Controller::get_Bounds(RECT* bounds) { return GiveOut(bounds, bounds_); }

HRESULT STDMETHODCALLTYPE Controller::put_Bounds(RECT bounds) {
  bounds_ = bounds;
  session_->Trace({{"event", "bounds"}, {"rect", RectJson(bounds)}});
  UpdateChild();
  return S_OK;
}

// The request is recorded and answered with success; the keyboard focus itself does not move.
HRESULT STDMETHODCALLTYPE Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
  session_->Trace({{"event", "moveFocus"}, {"reason", FocusReasonName(reason)}});
  return S_OK;
}

STANDIN_EVENT(Controller, AcceleratorKeyPressed, ICoreWebView2AcceleratorKeyPressedEventHandler, acceleratorKeyPressed_)

HRESULT STDMETHODCALLTYPE Controller::get_ParentWindow(HWND* parentWindow) { return GiveOut(parentWindow, parent_); }

HRESULT STDMETHODCALLTYPE Controller::put_ParentWindow(HWND parentWindow) {
  parent_ = parentWindow;
  session_->Trace({{"event", "parentWindow"}});
  // A composition controller or a closed one has no child to move, but still reports the new
  // parent through get_ParentWindow.
  if (child_ != nullptr && IsWindow(child_)) {
    SetParent(child_, parentWindow);
  }
  return S_OK;
}

// A child window moves along with its parent, so there is nothing to adjust.
HRESULT STDMETHODCALLTYPE Controller::NotifyParentWindowPositionChanged() {
  session_->Trace({{"event", "parentMoved"}});
  return S_OK;
}

HRESULT STDMETHODCALLTYPE Controller::Close() {
  session_->Trace({{"event", "close"}});
  if (child_ != nullptr && IsWindow(child_)) {
    DestroyWindow(child_);
  }
  // From here on UpdateChild and Repaint do nothing, while the web view and the stored bounds stay
  // readable. A second Close adds another trace and has no other effect.
  child_ = nullptr;
  return S_OK;
}

HRESULT STDMETHODCALLTYPE Controller::get_CoreWebView2(ICoreWebView2** coreWebView2) {
  return GiveInterface(coreWebView2, webView_.Get());
}

HRESULT STDMETHODCALLTYPE Controller::get_RootVisualTarget(IUnknown** target) {
  return GiveInterface(target, rootVisualTarget_.Get());
}

HRESULT STDMETHODCALLTYPE Controller::put_RootVisualTarget(IUnknown* target) {
  // The target's identity in the same form as the stand-in DirectComposition DLL's
  // visuals, so that a test can tell which visual the host handed over.
  Event event{{"event", "rootVisualTarget"},
              {"set", target != nullptr},
              {"target", target != nullptr ? Json(HexPointer(target)) : Json(nullptr)}};
  HRESULT injected = S_OK;
  // The session can make this call fail and supplies the error code to return. The check stands
  // before the assignment, so a failed call changes nothing.
  if (session_->Fails("put_RootVisualTarget", &injected)) {
    // The web view keeps the target it had.
    event["result"] = HexResult(injected);
    event["injected"] = true;
    session_->Trace(event);
    return injected;
  }
  rootVisualTarget_ = target;
  session_->Trace(event);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE Controller::SendMouseInput(COREWEBVIEW2_MOUSE_EVENT_KIND eventKind,
                                                     COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS virtualKeys, UINT32 mouseData,
                                                     POINT point) {
  // Kinds and keys are traced as the API's numbers: a mouse move has kind 0x200, so it appears as
  // 512. The keys are flags that can be combined, so a single name would not fit them.
  session_->Trace({{"event", "mouseInput"},
                   {"kind", static_cast<uint32_t>(eventKind)},
                   {"virtualKeys", static_cast<uint32_t>(virtualKeys)},
                   {"mouseData", mouseData},
                   {"point", PointJson(point)}});
  return S_OK;
}

HRESULT STDMETHODCALLTYPE Controller::SendPointerInput(COREWEBVIEW2_POINTER_EVENT_KIND eventKind,
                                                       ICoreWebView2PointerInfo* pointerInfo) {
  // An object of another implementation gives null here and is traced without details, yet the
  // call succeeds. The call is refused just for a null pointer, and that refusal is traced as
  // well.
  PointerInfo* info = StandinObject<PointerInfo>(pointerInfo);
  session_->Trace({{"event", "pointerInput"},
                   {"kind", static_cast<uint32_t>(eventKind)},
                   {"info", info ? info->Describe() : Json(nullptr)}});
  return pointerInfo ? S_OK : E_INVALIDARG;
}

HCURSOR Controller::CustomCursor() {
  // Created on first use and then reused, so repeated calls return the same handle and the host
  // can compare it. It is kept for the life of the process, and callers must not destroy it.
  static HCURSOR cursor = [] {
    // A hollow square: plainly not one of the system's cursors.
    BYTE andMask[32 * 4];
    // A row of 32 pixels at one bit each takes 4 bytes, so each mask is 32 * 4 = 128 bytes.
    BYTE xorMask[32 * 4];
    for (int row = 0; row < 32; ++row) {
      const bool edge = row == 0 || row == 31;
      for (int column = 0; column < 4; ++column) {
        // An AND bit of 1 keeps the screen pixel. With an XOR bit of 0 the pixel shows through
        // unchanged, and with 1 it is inverted, so the outline stays visible on both light and
        // dark backgrounds.
        andMask[row * 4 + column] = 0xFF;
        // The top and bottom rows are set completely. In the rows between, 0x80 sets the leftmost
        // pixel of the first byte and 0x01 the rightmost pixel of the last, which leaves the
        // square hollow.
        xorMask[row * 4 + column] = edge ? 0xFF : (column == 0 ? 0x80 : column == 3 ? 0x01 : 0x00);
      }
    }
    return CreateCursor(reinterpret_cast<HINSTANCE>(&__ImageBase), 16, 16, 32, 32, andMask, xorMask);
  }();
  return cursor;
}

HRESULT STDMETHODCALLTYPE Controller::get_Cursor(HCURSOR* cursor) {
  if (cursor == nullptr) return E_POINTER;
  // An id of 0 stands for a cursor that is not one of the system's. Other ids are loaded as system
  // cursor resources, for example 32512 for the arrow.
  const bool custom = systemCursorId_ == 0;
  session_->Trace({{"event", "cursor"}, {"call", "get_Cursor"}, {"custom", custom}});
  *cursor = custom ? CustomCursor() : LoadCursorW(nullptr, MAKEINTRESOURCEW(systemCursorId_));
  return S_OK;
}

HRESULT STDMETHODCALLTYPE Controller::get_SystemCursorId(UINT32* systemCursorId) {
  if (systemCursorId == nullptr) return E_POINTER;
  // A returned 0 means that no system cursor fits and that the host has to ask get_Cursor for the
  // handle.
  session_->Trace({{"event", "cursor"}, {"call", "get_SystemCursorId"}, {"value", systemCursorId_}});
  *systemCursorId = systemCursorId_;
  return S_OK;
}

STANDIN_EVENT(Controller, CursorChanged, ICoreWebView2CursorChangedEventHandler, cursorChanged_)

void Controller::PlayKey(UINT virtualKey, COREWEBVIEW2_KEY_EVENT_KIND kind, Event event) {
  event["vk"] = virtualKey;
  event["kind"] = KeyKindName(kind);
  bool handled = false;
  if (acceleratorKeyPressed_.Empty()) {
    event["noHandler"] = true;
  } else {
    ComPtr<AcceleratorKeyArgs> args = Make<AcceleratorKeyArgs>(session_, kind, virtualKey, 1);
    // The cast picks one of the two COM bases as the sender; without it the conversion to the
    // event's sender type could be ambiguous.
    acceleratorKeyPressed_.Raise(static_cast<ICoreWebView2Controller*>(this), args.Get());
    handled = args->Handled != FALSE;
  }
  event["handled"] = handled;
  session_->Trace(event);

  // Then the browser's own handling of the key, unless the host took it: F12 opens the
  // developer tools while the browser's accelerator keys and the tools are enabled.
  const bool down = kind == COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN || kind == COREWEBVIEW2_KEY_EVENT_KIND_SYSTEM_KEY_DOWN;
  // Settings are read after the handlers have run, so a handler that switches the tools off while
  // the key is being delivered already has its effect on this key press.
  Settings& settings = webView_->SettingsObject();
  // The release of the key does not count, or one press would open the tools twice. An unhandled
  // F12 press with both settings on adds a second trace after that of the key itself.
  if (down && virtualKey == VK_F12 && !handled && settings.Value("AreBrowserAcceleratorKeysEnabled") &&
      settings.Value("AreDevToolsEnabled")) {
    session_->Trace({{"event", "devtools"}, {"source", "browser"}, {"opened", true}});
  }
}

void Controller::PlayCursor(UINT32 systemCursorId, Event event) {
  // Stored before the event, whose arguments are empty: the handler learns the new cursor by
  // calling get_SystemCursorId or get_Cursor.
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
  // A window class can be registered once per module, so the static initialiser does it for the
  // first controller and later ones reuse it. If that fails, creating the window fails too and
  // child_ stays null, which the other methods check for.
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
  // Starts hidden and with no size; UpdateChild below applies the real bounds and visibility.
  child_ = CreateWindowExW(0, kViewClass, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent_, nullptr,
                           reinterpret_cast<HINSTANCE>(&__ImageBase), nullptr);
  if (child_ != nullptr) {
    // The window gets a plain pointer without a reference, so it must not outlive the controller;
    // the destructor and Close destroy it. Messages sent during CreateWindowExW arrive before this
    // line and find a null pointer.
    SetWindowLongPtrW(child_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  UpdateChild();
}

void Controller::UpdateChild() {
  if (child_ == nullptr || !IsWindow(child_)) {
    return;
  }
  // Bounds hold edges, while SetWindowPos wants a size: left 10, top 20, right 110, bottom 70
  // gives a window of 100 by 50 at (10, 20). The flags keep the stacking order and leave the
  // activation with the host's window.
  SetWindowPos(child_, nullptr, bounds_.left, bounds_.top, bounds_.right - bounds_.left, bounds_.bottom - bounds_.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // SW_SHOWNA shows the window without activating it, so making the view visible does not take the
  // focus away from the host.
  ShowWindow(child_, visible_ ? SW_SHOWNA : SW_HIDE);
  InvalidateRect(child_, nullptr, TRUE);
}

// Called through the web view when the address or title changes, since the window draws both and
// would otherwise keep the old text.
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
  // The whole client area must be filled here, because ChildProc suppresses the normal erasing of
  // the background. The alpha part of the colour is not used.
  FillRect(dc, &client, brush);
  DeleteObject(brush);
  // Weighted brightness from 0 to 255, used to pick readable text. White gives 255 and so black
  // text; pure blue gives 255 * 114 / 1000 = 29 and so white text.
  const int luminance = (background_.R * 299 + background_.G * 587 + background_.B * 114) / 1000;
  SetTextColor(dc, luminance > 128 ? RGB(0, 0, 0) : RGB(255, 255, 255));
  SetBkMode(dc, TRANSPARENT);
  std::wstring text = webView_->Source() + L"\n" + webView_->Title();
  RECT area = client;
  InflateRect(&area, -16, -16);
  // DT_NOPREFIX keeps each '&' in an address as it is; without it DrawText would drop the
  // character and underline the next one.
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
  EndPaint(window, &paint);
}

LRESULT CALLBACK Controller::ChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until CreateChild has stored the pointer, so the branches below that use the controller
  // check it.
  auto* controller = reinterpret_cast<Controller*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_PAINT && controller != nullptr) {
    controller->Paint(window);
    return 0;
  }
  if (message == WM_ERASEBKGND) {
    // Reports the background as erased. Paint covers the full area anyway, and erasing first would
    // make the view flicker.
    return 1;
  }
  if (message == WM_NCDESTROY && controller != nullptr) {
    // This is the last message that a window receives, also when its parent is destroyed. Clearing
    // the handle keeps the controller from using a number that Windows may later give to another
    // window.
    controller->child_ = nullptr;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace standin
