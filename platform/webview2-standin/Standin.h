#pragma once

// Shared pieces of the stand-in WebView2 runtime: its configuration, the hidden window
// through which every completion and event reaches the UI thread, the trace, and the
// session that ties one environment's objects to one page script.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <WebView2.h>
#include <wrl/client.h>
#include <wrl/implements.h>

#include <nlohmann/json.hpp>

#include "StandinTrace.h"
#include "Unimplemented.h"

namespace standin {

using Microsoft::WRL::ComPtr;
using Microsoft::WRL::Make;
using Event = Json;

// The runtime version that the stand-in reports.
inline constexpr const wchar_t* kBrowserVersion = L"148.0.3967.48";

// ---------------------------------------------------------------------------------
// Configuration: process environment variables, read afresh at every loader call.

struct Config {
  std::wstring scriptPath;            // STANDIN_SCRIPT; empty: no steps
  std::wstring tracePath;             // STANDIN_TRACE; empty: no trace
  bool runtimeAbsent = false;         // STANDIN_RUNTIME=absent
  std::set<std::string> withheld;     // STANDIN_WITHOUT, interface names
  std::string failText;               // STANDIN_FAIL as given
  InjectedFailure failure;            // the method it makes fail, if any
};

Config ReadConfig();

// ---------------------------------------------------------------------------------
// Texts

std::string ToUtf8(const wchar_t* text);  // null gives ""
std::wstring ToWide(const std::string& text);
Json TextOrNull(const wchar_t* text);

// Hands out a copy from the COM task allocator, as the runtime's getters do.
HRESULT CopyOut(const std::wstring& text, LPWSTR* out);

// An out value as the runtime's getters hand it out: E_POINTER without an out pointer.
template <typename T, typename V>
HRESULT GiveOut(T* out, const V& value) {
  if (out == nullptr) {
    return E_POINTER;
  }
  *out = value;
  return S_OK;
}

// An interface out value, with a reference of its own for the caller; null stays null.
template <typename T, typename V>
HRESULT GiveInterface(T** out, V* value) {
  if (out == nullptr) {
    return E_POINTER;
  }
  *out = value;
  if (*out != nullptr) {
    (*out)->AddRef();
  }
  return S_OK;
}

// ---------------------------------------------------------------------------------
// The UI thread's side of the runtime: a hidden message-only window of our own,
// created on the thread of the first environment. Tasks posted here run on later turns
// of that thread's message loop, never inside the call that posts them.

class Dispatcher {
 public:
  static Dispatcher& Get();

  // Runs the task on a later turn of the message loop (a posted message).
  void Post(std::function<void()> task);
  // Runs the task once, no sooner than ms from now (a timer, which the message loop
  // delivers only after posted and input messages). Returns an id for Cancel.
  UINT_PTR After(UINT ms, std::function<void()> task);
  void Cancel(UINT_PTR id);

  HWND Window() const { return window_; }

 private:
  Dispatcher();
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void RunNextTask();
  void RunTimer(UINT_PTR id);

  HWND window_ = nullptr;
  std::deque<std::function<void()>> tasks_;
  std::map<UINT_PTR, std::function<void()>> timers_;
  UINT_PTR nextTimer_ = 1;
};

// Runs a task body, turning an escaping exception into a trace line.
void RunGuarded(const char* what, const std::function<void()>& body);

// Adds the process's figures to a snapshot: `privateBytes` (committed private memory),
// `mappedBytes` (committed views of mappings) and `handleCount`.
void DescribeProcess(Event& event);

// ---------------------------------------------------------------------------------
// Runtime probe: the evergreen runtime, or a fixed one in a folder that holds
// msedgewebview2.exe. A relative folder is resolved against the executable's folder.

struct ProbeResult {
  bool found = false;
  std::wstring resolvedFolder;  // empty for the evergreen runtime
};

ProbeResult ProbeRuntime(PCWSTR browserExecutableFolder, const Config& config);

class Session;

// ---------------------------------------------------------------------------------
// QueryInterface support for objects whose numbered interfaces share one pointer.

struct Offer {
  const IID* iid;
  const char* name;
};

// The offer of an interface under its own name, which STANDIN_WITHOUT may withhold.
#define STANDIN_OFFER(Interface) \
  ::standin::Offer { &IID_##Interface, #Interface }

// The private id under which every stand-in object answers with its own C++ object,
// so that one stand-in object can read another's state (no reference is added).
extern const IID kStandinObjectId;

// Answers riid with `self` when it is IUnknown or one of the chain's interfaces and the
// session does not withhold that interface by name.
HRESULT AnswerQuery(const Session* session, REFIID riid, void** out, void* self, void* object,
                    std::initializer_list<Offer> chain);

using SessionPtr = std::shared_ptr<Session>;

// The base of every stand-in object: a classic COM object with the reference counting
// of our WRL, implementing every slot of its interfaces. Each object answers
// QueryInterface itself, through AnswerQuery, so that a session can withhold its
// interfaces, and overrides the methods it emulates; every other method is traced as
// `notImplemented` in its session and answers E_NOTIMPL.
template <typename... Interfaces>
class Object : public Microsoft::WRL::RuntimeClass<Microsoft::WRL::RuntimeClassFlags<Microsoft::WRL::ClassicCom>,
                                                   Unimplemented<Interfaces>...> {
 protected:
  explicit Object(SessionPtr session) : session_(std::move(session)) {}

  HRESULT NotImplemented(const char* interfaceName, const char* methodName) override;

  SessionPtr session_;
};

// Our own object behind an interface pointer that the stand-in handed out, or null.
template <typename T>
T* StandinObject(IUnknown* pointer) {
  void* object = nullptr;
  if (pointer == nullptr || FAILED(pointer->QueryInterface(kStandinObjectId, &object))) {
    return nullptr;
  }
  return static_cast<T*>(object);
}

// ---------------------------------------------------------------------------------
// Registered event handlers, raised in registration order.

int64_t NextToken();

template <typename Handler>
class EventHandlers {
 public:
  EventHandlers(Session* session, const char* name) : session_(session), name_(name) {}

  HRESULT Add(Handler* handler, EventRegistrationToken* token);
  HRESULT Remove(EventRegistrationToken token) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->first == token.value) {
        entries_.erase(it);
        return S_OK;
      }
    }
    return S_OK;
  }
  bool Empty() const { return entries_.empty(); }

  // Calls every handler; a handler added or removed meanwhile takes effect next time.
  template <typename Sender, typename Args>
  void Raise(Sender* sender, Args* args) {
    auto entries = entries_;
    for (auto& entry : entries) {
      entry.second->Invoke(sender, args);
    }
  }

 private:
  Session* session_;
  const char* name_;
  std::deque<std::pair<int64_t, ComPtr<Handler>>> entries_;
};

// ---------------------------------------------------------------------------------

class Environment;
class Controller;
class WebView;
struct PageRequest;

// What one environment shares with all its objects: the trace, the interfaces it
// withholds, and the page script it plays on its first web view.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(const Config& config, Json script);

  void Trace(Event event) const;
  bool Withholds(const char* interfaceName) const;
  // True when STANDIN_FAIL makes the method fail; `result` is then its HRESULT.
  bool Fails(const char* method, HRESULT* result) const;

  // The first controller created in this session; the script plays on its web view and
  // closes its parent window.
  void AttachController(Controller* controller);

  // Called when a navigation sequence that Portico started with Navigate has ended; the
  // first one starts the script.
  void OnHostNavigationDone();
  // Restarts the watchdog: progress has been made.
  void Progress();

 private:
  void ScheduleStep(UINT delayMs);
  void RunStep();
  void StepDone(UINT delayMs = 0);
  void Finish();
  void Watchdog();
  void CloseMainWindow();
  bool RunStepKind(const std::string& kind, const Json& step, Event& event, UINT* delayMs, bool* async);
  // Plays repetition `index` of a request step repeated `count` times; the last one
  // lets the next step follow.
  void PlayRepetition(std::shared_ptr<const PageRequest> request, Event event, uint64_t index, uint64_t count);

  std::wstring tracePath_;
  std::set<std::string> withheld_;
  InjectedFailure failure_;
  Json steps_ = Json::array();
  bool keepOpen_ = false;
  UINT watchdogMs_ = 20000;

  HWND mainWindow_ = nullptr;
  ComPtr<Controller> controller_;
  bool started_ = false;
  bool finished_ = false;
  size_t nextStep_ = 0;
  UINT_PTR watchdogTimer_ = 0;
};

template <typename... Interfaces>
HRESULT Object<Interfaces...>::NotImplemented(const char* interfaceName, const char* methodName) {
  session_->Trace({{"event", "notImplemented"}, {"interface", interfaceName}, {"method", methodName}});
  return E_NOTIMPL;
}

template <typename Handler>
HRESULT EventHandlers<Handler>::Add(Handler* handler, EventRegistrationToken* token) {
  if (handler == nullptr) {
    return E_INVALIDARG;
  }
  const int64_t value = NextToken();
  entries_.emplace_back(value, ComPtr<Handler>(handler));
  if (token != nullptr) {
    token->value = value;
  }
  session_->Trace({{"event", "handler"}, {"name", name_}});
  return S_OK;
}

}  // namespace standin
