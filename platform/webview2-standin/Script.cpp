// The session: the trace, withheld interfaces, and the page script that plays on the
// first web view of an environment, one step per turn of the message loop.

#include <cerrno>
#include <cstdlib>

#include "WebView.h"

namespace standin {

namespace {

// An integer from a script: a JSON number, or a text such as "0x7B" or "123".
bool ReadInteger(const Json& value, int64_t* result) {
  if (value.is_number_integer() || value.is_number_unsigned()) {
    *result = value.get<int64_t>();
    return true;
  }
  // A fraction is cut toward zero, so 2.9 reads as 2.
  if (value.is_number_float()) {
    *result = static_cast<int64_t>(value.get<double>());
    return true;
  }
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    char* end = nullptr;
    errno = 0;
    // Base 0 lets the prefix choose: "0x7B" and "123" both give 123, while a leading zero means
    // octal, so "010" gives 8.
    const long long parsed = std::strtoll(text.c_str(), &end, 0);
    // The whole text must be a number that fits: "12px" stops before the end, and a value out of
    // range sets errno, which is why errno is cleared first.
    if (!text.empty() && end != nullptr && *end == '\0' && errno == 0) {
      *result = parsed;
      return true;
    }
  }
  return false;
}

// ReadInteger leaves the value alone when it fails, so a malformed field gives the fallback just
// as a missing one does.
int64_t IntegerField(const Json& step, const char* name, int64_t fallback) {
  int64_t value = fallback;
  if (step.contains(name)) {
    ReadInteger(step[name], &value);
  }
  return value;
}

std::wstring TextField(const Json& step, const char* name, const std::wstring& fallback) {
  if (step.contains(name) && step[name].is_string()) {
    return ToWide(step[name].get<std::string>());
  }
  return fallback;
}

// Stops the enumeration at the first match by returning FALSE. The dispatcher's own window is
// passed over, since closing it would end the delivery of tasks.
BOOL CALLBACK FindTopLevel(HWND window, LPARAM found) {
  if (window != Dispatcher::Get().Window() && GetParent(window) == nullptr) {
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
  }
  return TRUE;
}

// The system cursor id whose shared cursor the handle is, "custom" for the stand-in's
// own cursor, or null.
Json CursorName(HCURSOR cursor) {
  static const WORD kSystemCursors[] = {32512, 32513, 32514, 32515, 32516, 32640, 32641, 32642, 32643,
                                        32644, 32645, 32646, 32648, 32649, 32650, 32651};
  if (cursor == nullptr) {
    return nullptr;
  }
  for (WORD id : kSystemCursors) {
    // With a null instance LoadCursorW returns the shared system cursor, so equal handles mean the
    // same cursor and nothing has to be destroyed.
    if (LoadCursorW(nullptr, MAKEINTRESOURCEW(id)) == cursor) {
      return id;
    }
  }
  if (cursor == Controller::CustomCursor()) {
    return "custom";
  }
  return nullptr;
}

// The clip rectangle, cursor position and cursor visibility describe the whole desktop, not this
// window; they are recorded beside it so that a trace shows how the host confines or hides the
// pointer.
void DescribeWindow(HWND window, Event& event) {
  // A destroyed window is reported by this one field, and the other window fields are then missing
  // from the event.
  if (window == nullptr || !IsWindow(window)) {
    event["exists"] = false;
    return;
  }
  RECT rect = {};
  GetWindowRect(window, &rect);
  RECT client = {};
  GetClientRect(window, &client);
  RECT clip = {};
  GetClipCursor(&clip);
  POINT cursor = {};
  GetCursorPos(&cursor);
  CURSORINFO cursorInfo = {};
  cursorInfo.cbSize = sizeof cursorInfo;
  GetCursorInfo(&cursorInfo);
  wchar_t title[512] = {};
  GetWindowTextW(window, title, static_cast<int>(std::size(title)));

  event["exists"] = true;
  event["visible"] = IsWindowVisible(window) != FALSE;
  event["style"] = static_cast<uint32_t>(GetWindowLongW(window, GWL_STYLE));
  event["exStyle"] = static_cast<uint32_t>(GetWindowLongW(window, GWL_EXSTYLE));
  event["rect"] = RectJson(rect);
  event["client"] = RectJson(client);
  event["title"] = ToUtf8(title);
  event["zoomed"] = IsZoomed(window) != FALSE;
  event["iconic"] = IsIconic(window) != FALSE;
  event["foreground"] = GetForegroundWindow() == window;
  event["clip"] = RectJson(clip);
  event["cursorPos"] = PointJson(cursor);
  event["cursorShowing"] = (cursorInfo.flags & CURSOR_SHOWING) != 0;
  event["classCursor"] = CursorName(reinterpret_cast<HCURSOR>(GetClassLongPtrW(window, GCLP_HCURSOR)));
  // GetCapture sees the capture of the calling thread alone, so this is meaningful when the window
  // belongs to the UI thread.
  event["capture"] = GetCapture() == window;
}

}  // namespace

// A script that is not an object leaves the defaults in place: no steps, no keepOpen and a
// watchdog of 20000 ms. The trace path is set in the initializer list, so the configuration error
// below can already be traced.
Session::Session(const Config& config, Json script)
    : tracePath_(config.tracePath), withheld_(config.withheld), failure_(config.failure) {
  if (!failure_.error.empty()) {
    Trace({{"event", "configError"}, {"variable", "STANDIN_FAIL"}, {"value", config.failText},
           {"message", failure_.error}});
  }
  if (script.is_object()) {
    if (script.contains("steps") && script["steps"].is_array()) {
      steps_ = script["steps"];
    }
    keepOpen_ = script.value("keepOpen", false);
    int64_t watchdog = IntegerField(script, "watchdogMs", 20000);
    // A negative time becomes 0, which Progress takes as "no watchdog".
    watchdogMs_ = watchdog < 0 ? 0 : static_cast<UINT>(watchdog);
  }
}

void Session::Trace(Event event) const { WriteTrace(tracePath_, std::move(event)); }

bool Session::Withholds(const char* interfaceName) const { return withheld_.count(interfaceName) > 0; }

// The result is written only when the method is the one chosen to fail.
bool Session::Fails(const char* method, HRESULT* result) const {
  if (failure_.call != method) {
    return false;
  }
  *result = failure_.result;
  return true;
}

// Later controllers are ignored, so the script keeps to one web view. The session holds a
// reference to the controller from here on.
void Session::AttachController(Controller* controller) {
  if (controller_) {
    return;
  }
  controller_ = controller;
  // The controller's parent may be a child window, but closing, messages and snapshots are meant
  // for the top-level window around it.
  HWND root = GetAncestor(controller->Parent(), GA_ROOT);
  mainWindow_ = root ? root : controller->Parent();
}

// Later navigations end here too, including those the host starts while the script plays; started_
// keeps them from starting a second chain of steps.
void Session::OnHostNavigationDone() {
  if (started_ || finished_) {
    return;
  }
  started_ = true;
  ScheduleStep(0);
}

// Cancels the running timer and arms a new one, so the watchdog measures the time since the last
// progress. Once finished without keepOpen it cancels and arms nothing, which Finish relies on.
void Session::Progress() {
  if (watchdogTimer_ != 0) {
    Dispatcher::Get().Cancel(watchdogTimer_);
    watchdogTimer_ = 0;
  }
  if (watchdogMs_ == 0 || (finished_ && !keepOpen_)) {
    return;
  }
  // A weak reference, so that a waiting watchdog does not keep the session and its controller
  // alive.
  std::weak_ptr<Session> weak = weak_from_this();
  watchdogTimer_ = Dispatcher::Get().After(watchdogMs_, [weak] {
    if (auto self = weak.lock()) {
      // The dispatcher has already dropped this timer, so its id no longer names anything to
      // cancel.
      self->watchdogTimer_ = 0;
      self->Watchdog();
    }
  });
}

// Even a delay of 0 goes through a timer, so a step does not run inside the step or event that
// scheduled it. Unlike the watchdog, the pending step holds the session alive until it has run.
void Session::ScheduleStep(UINT delayMs) {
  std::shared_ptr<Session> self = shared_from_this();
  Dispatcher::Get().After(delayMs, [self] { RunGuarded("step", [&] { self->RunStep(); }); });
}

void Session::StepDone(UINT delayMs) {
  if (!finished_) {
    ScheduleStep(delayMs);
  }
}

// finished_ must be set before Progress, which decides by it whether to arm the watchdog again.
void Session::Finish() {
  finished_ = true;
  Trace({{"event", "done"}, {"keepOpen", keepOpen_}});
  // The window stays open, but the watchdog gets a fresh period and closes the window when that
  // expires, unless it is switched off.
  if (keepOpen_) {
    Progress();
    return;
  }
  Progress();  // cancels the watchdog
  CloseMainWindow();
}

void Session::Watchdog() {
  if (finished_ && !keepOpen_) {
    return;
  }
  // RunStep has already advanced nextStep_, so the step under way is one less: 3 here means step
  // 2. Before the first step there is none, and the trace says null.
  Trace({{"event", "watchdog"}, {"step", nextStep_ == 0 ? Json(nullptr) : Json(nextStep_ - 1)}, {"ms", watchdogMs_}});
  finished_ = true;
  // Clearing keepOpen_ makes this final: a later Progress then arms no new watchdog.
  keepOpen_ = false;
  CloseMainWindow();
}

// A known window that still exists is asked to close; one already destroyed needs nothing. Without
// any controller the thread's windows are searched, and if none is found the message loop itself
// is told to quit.
void Session::CloseMainWindow() {
  HWND window = mainWindow_;
  if (window == nullptr || !IsWindow(window)) {
    window = nullptr;
    if (mainWindow_ == nullptr) {
      // No controller was ever made: close whatever top-level window the thread has.
      EnumThreadWindows(GetCurrentThreadId(), &FindTopLevel, reinterpret_cast<LPARAM>(&window));
    }
  }
  if (window != nullptr) {
    // Posted rather than sent, so the host handles the close on a later turn and not inside the
    // session's own call.
    PostMessageW(window, WM_CLOSE, 0, 0);
  } else if (mainWindow_ == nullptr) {
    PostQuitMessage(0);
  }
}

void Session::RunStep() {
  // The watchdog may have ended the script while this step was waiting on its timer.
  if (finished_) {
    return;
  }
  if (nextStep_ >= steps_.size()) {
    Finish();
    return;
  }
  // Each step gets a full watchdog period from its start. A wait of 30000 ms under a watchdog of
  // 20000 ms is therefore cut off, unless something else reports progress.
  Progress();
  // Advanced before the step plays, so a step that throws is not played again.
  const size_t index = nextStep_++;
  const Json& step = steps_[index];
  const std::string kind = step.is_object() && step.contains("do") && step["do"].is_string()
                               ? step["do"].get<std::string>()
                               : std::string();
  Event event{{"event", kind}, {"step", index}};
  UINT delayMs = 0;
  bool async = false;
  bool known = false;
  // A step that throws before it turns asynchronous leaves known and async false: it is traced as
  // an internal error and again as a script error, and the script goes on to the next step.
  RunGuarded(kind.c_str(), [&] { known = RunStepKind(kind, step, event, &delayMs, &async); });
  if (!known) {
    Trace({{"event", "scriptError"}, {"step", index}, {"message", "unknown or malformed step"}, {"do", kind}});
  }
  // An asynchronous step calls StepDone itself when it ends; calling it here as well would set two
  // chains of steps going.
  if (!async) {
    StepDone(delayMs);
  }
}

// Plays one repetition and posts the next. With a count of 3 it runs for index 0, 1 and 2, and the
// last calls StepDone.
void Session::PlayRepetition(std::shared_ptr<const PageRequest> request, Event event, uint64_t index,
                             uint64_t count) {
  if (finished_) {
    return;
  }
  WebView* view = controller_ ? controller_->View() : nullptr;
  if (view != nullptr) {
    Progress();
    // A copy, because the untouched event is handed on to the next repetition.
    Event line = event;
    line["repetition"] = index;
    view->PlayRequest(*request, std::move(line));
  }
  // If the web view is gone the remaining repetitions are dropped, but the step must still end or
  // the script would stall until the watchdog.
  if (view == nullptr || index + 1 == count) {
    StepDone();
    return;
  }
  // Each repetition on a turn of its own, as requests that the page made at once arrive.
  std::shared_ptr<Session> self = shared_from_this();
  Dispatcher::Get().Post([self, request, event, index, count] {
    RunGuarded("request", [&] { self->PlayRepetition(request, event, index + 1, count); });
  });
}

// Returns false for a step that is unknown or malformed, or when there is no web view to play on.
// The event arrives with the step's kind and index and is completed here; delayMs and async tell
// RunStep when the next step may follow.
bool Session::RunStepKind(const std::string& kind, const Json& step, Event& event, UINT* delayMs, bool* async) {
  WebView* view = controller_ ? controller_->View() : nullptr;
  if (view == nullptr) {
    return false;
  }
  if (kind == "request") {
    PageRequest request;
    request.uri = TextField(step, "uri", L"");
    request.method = TextField(step, "method", L"GET");
    if (step.contains("headers") && step["headers"].is_object()) {
      for (const auto& header : step["headers"].items()) {
        // A value that is not a string is sent as its JSON text, so 5 becomes "5" and true becomes
        // "true".
        const std::string value = header.value().is_string() ? header.value().get<std::string>() : header.value().dump();
        request.headers.emplace_back(ToWide(header.key()), ToWide(value));
      }
    }
    if (step.contains("context") && !ContextFromName(step.value("context", ""), &request.context)) {
      return false;
    }
    const std::string sourceKind = step.value("sourceKind", "document");
    if (sourceKind == "document") {
      request.sourceKind = COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_DOCUMENT;
    } else if (sourceKind == "sharedWorker") {
      request.sourceKind = COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SHARED_WORKER;
    } else if (sourceKind == "serviceWorker") {
      request.sourceKind = COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_SERVICE_WORKER;
    } else {
      return false;
    }
    int64_t repeat = 1;
    if (step.contains("repeat") && (!ReadInteger(step["repeat"], &repeat) || repeat < 1)) {
      return false;
    }
    event["event"] = "response";
    // A single request ends within this call and its event has no repetition field; even an
    // explicit repeat of 1 takes this path.
    if (repeat == 1) {
      view->PlayRequest(request, event);
      return true;
    }
    *async = true;
    // async is set before this call because the first repetition runs inside it and may already
    // call StepDone.
    PlayRepetition(std::make_shared<const PageRequest>(std::move(request)), std::move(event), 0,
                   static_cast<uint64_t>(repeat));
    return true;
  }
  if (kind == "navigate") {
    const std::wstring uri = TextField(step, "uri", L"");
    event["uri"] = ToUtf8(uri.c_str());
    event["source"] = "page";
    // Traced before the navigation starts, so that this line precedes whatever the navigation
    // traces.
    Trace(event);
    std::shared_ptr<Session> self = shared_from_this();
    *async = true;
    // The next step waits for the navigation's completion callback, which keeps the session alive
    // until then.
    view->StartNavigation(uri, true, [self] { self->StepDone(); });
    return true;
  }
  if (kind == "post") {
    const std::wstring source = TextField(step, "source", view->Source());
    // "message" must be a string and wins when both fields are given; "json" may hold any JSON
    // value.
    if (step.contains("message") && step["message"].is_string()) {
      view->PlayMessage(source, step["message"], event);
    } else if (step.contains("json")) {
      view->PlayMessage(source, step["json"], event);
    } else {
      return false;
    }
    return true;
  }
  if (kind == "title") {
    view->PlayTitle(TextField(step, "title", L""), event);
    return true;
  }
  if (kind == "fullscreenElement") {
    view->PlayFullScreenElement(step.value("value", true), event);
    return true;
  }
  if (kind == "closeRequest") {
    view->PlayCloseRequest(event);
    return true;
  }
  if (kind == "newWindow") {
    view->PlayNewWindow(TextField(step, "uri", L""), event);
    return true;
  }
  if (kind == "permission") {
    COREWEBVIEW2_PERMISSION_KIND permission = COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION;
    int64_t number = 0;
    // The kind is a name or a number. An unknown name is an error, whereas a number is passed on
    // unchecked, so a script can try kinds that the enumeration does not list. Without a kind the
    // permission is the unknown one.
    if (step.contains("kind") && step["kind"].is_string()) {
      if (!PermissionKindFromName(step["kind"].get<std::string>(), &permission)) {
        return false;
      }
    } else if (step.contains("kind") && ReadInteger(step["kind"], &number)) {
      permission = static_cast<COREWEBVIEW2_PERMISSION_KIND>(number);
    }
    view->PlayPermission(TextField(step, "uri", view->Source()), permission, event);
    return true;
  }
  if (kind == "key") {
    COREWEBVIEW2_KEY_EVENT_KIND keyKind = COREWEBVIEW2_KEY_EVENT_KIND_KEY_DOWN;
    // Without a kind the key is played as a plain key down.
    if (step.contains("kind") && !KeyKindFromName(step.value("kind", ""), &keyKind)) {
      return false;
    }
    controller_->PlayKey(static_cast<UINT>(IntegerField(step, "vk", 0)), keyKind, event);
    return true;
  }
  if (kind == "cursor") {
    event["event"] = "cursorChanged";
    controller_->PlayCursor(static_cast<UINT32>(IntegerField(step, "systemCursorId", 32512)), event);
    return true;
  }
  if (kind == "send") {
    const UINT message = static_cast<UINT>(IntegerField(step, "msg", 0));
    const WPARAM wParam = static_cast<WPARAM>(IntegerField(step, "wParam", 0));
    const LPARAM lParam = static_cast<LPARAM>(IntegerField(step, "lParam", 0));
    // SendMessageW returns after the window has handled the message, so lines traced by the host's
    // reaction come before this step's own line. A window that is gone gives the result 0.
    const LRESULT result = IsWindow(mainWindow_) ? SendMessageW(mainWindow_, message, wParam, lParam) : 0;
    event["msg"] = message;
    event["wParam"] = static_cast<uint64_t>(wParam);
    event["lParam"] = static_cast<int64_t>(lParam);
    event["result"] = static_cast<int64_t>(result);
    Trace(event);
    return true;
  }
  if (kind == "mouse") {
    INPUT input = {};
    input.type = INPUT_MOUSE;
    input.mi.dx = static_cast<LONG>(IntegerField(step, "dx", 0));
    input.mi.dy = static_cast<LONG>(IntegerField(step, "dy", 0));
    // Without the absolute flag dx and dy are relative, and the system's pointer speed and
    // acceleration may change the distance actually moved.
    input.mi.dwFlags = MOUSEEVENTF_MOVE;
    const UINT sent = SendInput(1, &input, sizeof input);
    event["dx"] = input.mi.dx;
    event["dy"] = input.mi.dy;
    event["sent"] = sent == 1;
    Trace(event);
    // Time for the input to arrive before the next step.
    *delayMs = 100;
    return true;
  }
  if (kind == "snapshot") {
    event["event"] = "window";
    // Both helpers add their fields to the same event, so window and process figures share one
    // trace line.
    DescribeWindow(mainWindow_, event);
    DescribeProcess(event);
    Trace(event);
    return true;
  }
  if (kind == "wait") {
    const int64_t ms = IntegerField(step, "ms", 0);
    *delayMs = ms < 0 ? 0 : static_cast<UINT>(ms);
    // Records the delay in effect, so a negative ms shows as 0. The line is written before the
    // wait, which RunStep carries out by scheduling the next step that much later.
    event["ms"] = *delayMs;
    Trace(event);
    return true;
  }
  return false;
}

}  // namespace standin
