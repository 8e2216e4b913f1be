/*
 * Plays the part of the browser for a host program: the host reaches it through the COM
 * interfaces, while a script drives the page side through the Play methods and StartNavigation. An
 * Environment makes a Controller, the Controller owns one WebView, and the WebView owns its
 * Settings and the resource filters the host has added. Events flow from a Play call to the
 * handler list of that event and then to the trace. Ownership runs downwards by ComPtr; the one
 * link upwards, from view to controller, is a bare pointer that ClearController cuts.
 */
#pragma once

// The stand-in's environment, controllers, web view and settings.

#include <functional>
#include <string>
#include <vector>

#include "Objects.h"

namespace standin {

// Names used in scripts and traces for the API's enumerations.
const char* PermissionKindName(COREWEBVIEW2_PERMISSION_KIND kind);
// The result comes back apart from the kind because 0 is itself a kind (UNKNOWN_PERMISSION), so no
// value of the enumeration is free to mean "no such name". Test the bool before using *kind.
bool PermissionKindFromName(const std::string& name, COREWEBVIEW2_PERMISSION_KIND* kind);
// Here too the bool carries the failure: 0 is COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, and a
// misspelt name read as 0 would turn into the widest context there is.
bool ContextFromName(const std::string& name, COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context);
bool KeyKindFromName(const std::string& name, COREWEBVIEW2_KEY_EVENT_KIND* kind);

// The root object from which a host gets the others. Deriving from number 14, the end of the
// environment chain, gives one method table that serves the lower numbers as well, because each of
// them is a prefix of it.
class Environment final : public Object<ICoreWebView2Environment14> {
 public:
  explicit Environment(SessionPtr session) : Object(std::move(session)) {}

  // C++ inheritance alone does not make a query succeed. Each numbered environment interface has
  // an id of its own, so the ids from ICoreWebView2Environment up to 14 have to be recognised here
  // one by one.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;

  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parentWindow, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
  // The response is passed back through an out pointer, and by the COM convention the reference in
  // it belongs to the caller, who releases it.
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int statusCode, LPCWSTR reasonPhrase,
                                                      LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override;
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* versionInfo) override;
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionController(
      HWND parentWindow, ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2PointerInfo(ICoreWebView2PointerInfo** pointerInfo) override;
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerOptions(ICoreWebView2ControllerOptions** options) override;
  // The options arrive as the base interface, which declares no members of its own. The background
  // colour sits on number 3 and the host input switch on number 4, so reading them takes a
  // QueryInterface first.
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2ControllerWithOptions(
      HWND parentWindow, ICoreWebView2ControllerOptions* options,
      ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2CompositionControllerWithOptions(
      HWND parentWindow, ICoreWebView2ControllerOptions* options,
      ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE CreateWebFileSystemDirectoryHandle(LPCWSTR path,
                                                               COREWEBVIEW2_FILE_SYSTEM_HANDLE_PERMISSION permission,
                                                               ICoreWebView2FileSystemHandle** value) override;
  HRESULT STDMETHODCALLTYPE CreateObjectCollection(UINT32 length, IUnknown** items,
                                                   ICoreWebView2ObjectCollection** objectCollection) override;

 private:
  // Makes a windowed or composition controller and hands it to exactly one of the two
  // handlers on a later turn of the message loop.
  HRESULT CreateController(bool composition, HWND parentWindow, bool withOptions, ICoreWebView2ControllerOptions* options,
                           ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* windowedHandler,
                           ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler* compositionHandler);
};

class Settings final : public Object<ICoreWebView2Settings8> {
 public:
  explicit Settings(SessionPtr session);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;

// Writes one getter and one putter per property. STANDIN_SETTING(IsScriptEnabled) gives
// get_IsScriptEnabled, which calls Get("IsScriptEnabled", value), and the matching put. The
// argument must be spelt as in the interface: a wrong name fails to compile at override, and a
// missing pair leaves the class abstract.
#define STANDIN_SETTING(Name)                                                         \
  HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override { return Get(#Name, value); } \
  HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override { return Put(#Name, value); }
  STANDIN_SETTING(IsScriptEnabled)
  STANDIN_SETTING(IsWebMessageEnabled)
  STANDIN_SETTING(AreDefaultScriptDialogsEnabled)
  STANDIN_SETTING(AreDevToolsEnabled)
  STANDIN_SETTING(AreDefaultContextMenusEnabled)
  STANDIN_SETTING(AreHostObjectsAllowed)
  STANDIN_SETTING(IsZoomControlEnabled)
  STANDIN_SETTING(AreBrowserAcceleratorKeysEnabled)
  STANDIN_SETTING(IsPinchZoomEnabled)
  STANDIN_SETTING(IsSwipeNavigationEnabled)
  STANDIN_SETTING(IsReputationCheckingRequired)
#undef STANDIN_SETTING

  bool Value(const std::string& name) const;

 private:
  // Being const, Get and Value cannot use the map's operator[], which would insert an entry for an
  // unknown name.
  HRESULT Get(const char* name, BOOL* value) const;
  HRESULT Put(const char* name, BOOL value);

  // Keyed by the text that the macro makes from the property name. The API speaks BOOL, an int,
  // but the map holds bool, so a put of 2 is kept as true and not as the number 2.
  std::map<std::string, bool> values_;
};

// A resource filter as the host added it.
struct Filter {
  std::wstring uri;  // pattern; '*' stands for any run of characters
  // A plain number and not a set of bits. ALL is 0, so it cannot be found by a bit test and needs
  // a comparison of its own besides the one for equality.
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
  // A set of bits. With DOCUMENT | SERVICE_WORKER, 0x1 | 0x4 = 0x5, a service worker request gives
  // 0x5 & 0x4 = 0x4 and fits, while a shared worker request gives 0x5 & 0x2 = 0 and does not.
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS sourceKinds;
};

// A request that the page makes, as a script step or a navigation describes it.
struct PageRequest {
  std::wstring uri;
  std::wstring method = L"GET";
  RequestHeaders::List headers;
  // A request that leaves the context unset counts as OTHER, so a filter for DOCUMENT or IMAGE
  // does not fit it; code describing a page load has to set the context itself.
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER;
  // With this default a plain request falls under filters added without source kinds, since those
  // cover documents.
  COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS sourceKind = COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT;
};

// WebView and Controller refer to each other. The view merely stores a pointer, for which this
// declaration is enough, and so it can be defined first.
class Controller;

// Has two sides: the COM methods that the host calls, and the Play methods by which the script
// acts as the page. They meet in the private fields, for instance when a filter added by the host
// decides whether a played request concerns it.
class WebView final : public Object<ICoreWebView2_23> {
 public:
  WebView(SessionPtr session, Controller* controller);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;

  // Hands out the base settings interface. A host that wants a later property, such as
  // IsPinchZoomEnabled on number 5, has to query for that number.
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  // The token written here is the key to remove_NavigationStarting, so a host that wants to
  // unregister must keep it. The other add and remove pairs follow the same pattern.
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler* handler,
                                                    EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR webMessageAsJson) override;
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                   EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                   EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override;
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override;
  HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(
      ICoreWebView2ContainsFullScreenElementChangedEventHandler* handler, EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) override;
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override;
  // Takes no source kinds, unlike the longer form further down, which is the one to use for
  // requests made by workers.
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR uri,
                                                             COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(ICoreWebView2DOMContentLoadedEventHandler* handler,
                                                 EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS sourceKinds) override;
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilterWithRequestSourceKinds(
      LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
      COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS sourceKinds) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJsonWithAdditionalObjects(
      LPCWSTR webMessageAsJson, ICoreWebView2ObjectCollectionView* additionalObjects) override;

  // What the page does, played by the script. Each adds its fields to `event` and
  // traces it once the host's handlers have run.

  // The navigation sequence over later turns of the loop: NavigationStarting, the
  // document request when a filter covers the address, DOMContentLoaded. `done` runs
  // when it has ended, cancelled or not.
  void StartNavigation(const std::wstring& uri, bool byPage, std::function<void()> done);
  void PlayRequest(const PageRequest& request, Event event);
  // The source is a parameter of its own, so a message can be played as coming from an address
  // other than the one in source_.
  void PlayMessage(const std::wstring& source, const Json& value, Event event);
  void PlayTitle(const std::wstring& title, Event event);
  void PlayFullScreenElement(bool value, Event event);
  void PlayCloseRequest(Event event);
  void PlayNewWindow(const std::wstring& uri, Event event);
  void PlayPermission(const std::wstring& uri, COREWEBVIEW2_PERMISSION_KIND kind, Event event);

  // A reference to the field itself, so its text changes with the view's address. Take a copy to
  // keep the old one across a navigation.
  const std::wstring& Source() const { return source_; }
  const std::wstring& Title() const { return title_; }
  // Dereferences settings_ without a test, which requires the settings object to exist for as long
  // as the view is in use.
  Settings& SettingsObject() { return *settings_.Get(); }
  // A host may hold its own reference to the view and so keep it alive longer than the controller.
  // Clearing the pointer keeps such a view from reaching into a destroyed object; code that uses
  // controller_ afterwards meets null.
  void ClearController() { controller_ = nullptr; }

 private:
  // The test of a request against the filters has three parts, one for each field of Filter:
  // address pattern, context and source kind. It is const, so asking does not alter the view.
  bool Covered(const PageRequest& request) const;
  // withKinds tells apart two cases that the kinds cannot: a filter added without kinds and one
  // added with DOCUMENT given outright may both carry 0x1.
  HRESULT AddFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                    COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS sourceKinds, bool withKinds);
  // Filters have no token. One is named for removal by the same three values with which it was
  // added.
  HRESULT RemoveFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                       COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS sourceKinds);
  void DocumentChanged();

  // Not counted on purpose: the controller holds the view by ComPtr, and a counted pointer back
  // would form a cycle in which neither count reaches zero.
  Controller* controller_;
  ComPtr<Settings> settings_;
  std::vector<Filter> filters_;
  std::wstring source_ = L"about:blank";
  std::wstring title_;
  bool fullScreenElement_ = false;
  // Source of the number by which a host pairs NavigationStarting with the DOMContentLoaded of the
  // same load. Starting from 0 before any navigation, it lets 0 stand for "none yet".
  UINT64 lastNavigationId_ = 0;

  // One list per event, typed by its handler interface, so a handler for one event cannot be
  // stored under another by mistake.
  EventHandlers<ICoreWebView2NavigationStartingEventHandler> navigationStarting_;
  EventHandlers<ICoreWebView2PermissionRequestedEventHandler> permissionRequested_;
  EventHandlers<ICoreWebView2WebMessageReceivedEventHandler> webMessageReceived_;
  EventHandlers<ICoreWebView2NewWindowRequestedEventHandler> newWindowRequested_;
  EventHandlers<ICoreWebView2DocumentTitleChangedEventHandler> documentTitleChanged_;
  EventHandlers<ICoreWebView2ContainsFullScreenElementChangedEventHandler> fullScreenElementChanged_;
  EventHandlers<ICoreWebView2WebResourceRequestedEventHandler> webResourceRequested_;
  EventHandlers<ICoreWebView2WindowCloseRequestedEventHandler> windowCloseRequested_;
  EventHandlers<ICoreWebView2DOMContentLoadedEventHandler> domContentLoaded_;
};

// A windowed controller (with a child window of its own in the parent, painting the
// default background, the document address and title) or a composition controller.
class Controller final : public Object<ICoreWebView2Controller, ICoreWebView2CompositionController> {
 public:
  // The kind of controller is settled here by the composition flag, as is the background, which
  // has no setter on this class.
  Controller(SessionPtr session, HWND parent, bool composition, COREWEBVIEW2_COLOR background);
  // The override compiles just because the base has a virtual destructor, and that is what lets a
  // release through a base pointer destroy the whole object.
  ~Controller() override;

  // The two interfaces are separate branches that both start at IUnknown, so the object holds two
  // IUnknown parts at different addresses. COM identity demands that a query for IUnknown gives
  // the same one each time, and a query for an interface must return the pointer to its own
  // branch.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override;

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* isVisible) override;
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL isVisible) override;
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override;
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(ICoreWebView2AcceleratorKeyPressedEventHandler* handler,
                                                      EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken token) override;
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parentWindow) override;
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parentWindow) override;
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override;
  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** coreWebView2) override;

  HRESULT STDMETHODCALLTYPE get_RootVisualTarget(IUnknown** target) override;
  HRESULT STDMETHODCALLTYPE put_RootVisualTarget(IUnknown* target) override;
  HRESULT STDMETHODCALLTYPE SendMouseInput(COREWEBVIEW2_MOUSE_EVENT_KIND eventKind,
                                           COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS virtualKeys, UINT32 mouseData,
                                           POINT point) override;
  HRESULT STDMETHODCALLTYPE SendPointerInput(COREWEBVIEW2_POINTER_EVENT_KIND eventKind,
                                             ICoreWebView2PointerInfo* pointerInfo) override;
  HRESULT STDMETHODCALLTYPE get_Cursor(HCURSOR* cursor) override;
  HRESULT STDMETHODCALLTYPE get_SystemCursorId(UINT32* systemCursorId) override;
  HRESULT STDMETHODCALLTYPE add_CursorChanged(ICoreWebView2CursorChangedEventHandler* handler,
                                              EventRegistrationToken* token) override;
  HRESULT STDMETHODCALLTYPE remove_CursorChanged(EventRegistrationToken token) override;

  HWND Parent() const { return parent_; }
  // A borrowed pointer: no reference is added for the caller, who must not release it and needs a
  // reference of their own to keep the view beyond the controller.
  WebView* View() { return webView_.Get(); }
  // The implicit conversion moves the pointer to the composition branch. A cast through void*
  // would skip that step and leave callers with the wrong method table.
  ICoreWebView2CompositionController* AsComposition() { return this; }

  // Played by the script.
  void PlayKey(UINT virtualKey, COREWEBVIEW2_KEY_EVENT_KIND kind, Event event);
  void PlayCursor(UINT32 systemCursorId, Event event);

  // Repaints the child window after the document changed.
  void Repaint();

  // The cursor that get_Cursor hands out for a custom (non-system) cursor.
  static HCURSOR CustomCursor();

 private:
  // Static because Windows calls a plain function with no object. The controller therefore has to
  // be found from the window handle it is given.
  static LRESULT CALLBACK ChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void CreateChild();
  void UpdateChild();
  void Paint(HWND window);

  HWND parent_;
  bool composition_;
  COREWEBVIEW2_COLOR background_;
  // Null means there is no child window, which is the standing state of a composition controller,
  // since it draws into the host's visual.
  HWND child_ = nullptr;
  bool visible_ = true;
  // Empty at first, so although visible_ starts as true the view covers no pixels until the host
  // sets bounds.
  RECT bounds_ = {};
  ComPtr<WebView> webView_;
  // Holds a counted reference to the host's visual, so the visual lives at least until it is
  // replaced or the controller goes.
  ComPtr<IUnknown> rootVisualTarget_;
  UINT32 systemCursorId_ = 32512;  // IDC_ARROW

  EventHandlers<ICoreWebView2AcceleratorKeyPressedEventHandler> acceleratorKeyPressed_;
  EventHandlers<ICoreWebView2CursorChangedEventHandler> cursorChanged_;
};

}  // namespace standin
