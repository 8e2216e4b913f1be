// Configuration, texts, the UI-thread dispatcher and the runtime probe; the trace writer
// itself is shared with the other stand-ins (platform/standin-trace).

#include <cwchar>
#include <iterator>

#include <shlwapi.h>

#include "Standin.h"
#include "TextConversion.h"

namespace standin {

// {5e1f3c52-9a0b-4d67-8c21-0f4b7d9e3a16}: never offered by the real runtime.
const IID kStandinObjectId = {0x5e1f3c52, 0x9a0b, 0x4d67, {0x8c, 0x21, 0x0f, 0x4b, 0x7d, 0x9e, 0x3a, 0x16}};

// An unset variable is taken as empty text here, and the two lists are parsed from UTF-8 copies.
// STANDIN_RUNTIME counts only when it is exactly "absent"; another value leaves the runtime
// present.
Config ReadConfig() {
  Config config;
  GetVariable(L"STANDIN_SCRIPT", &config.scriptPath);
  GetVariable(L"STANDIN_TRACE", &config.tracePath);
  std::wstring runtime;
  GetVariable(L"STANDIN_RUNTIME", &runtime);
  config.runtimeAbsent = runtime == L"absent";
  std::wstring without;
  GetVariable(L"STANDIN_WITHOUT", &without);
  std::string names = ToUtf8(without.c_str());
  size_t start = 0;
  // Splits at commas and trims spaces and tabs, so " A, ,B" gives "A" and "B". The bound is <= so
  // that the last name, which has no comma after it, is still taken; end is then names.size() and
  // start moves one past it, which ends the loop.
  while (start <= names.size()) {
    size_t end = names.find(',', start);
    if (end == std::string::npos) {
      end = names.size();
    }
    std::string name = names.substr(start, end - start);
    const size_t first = name.find_first_not_of(" \t");
    const size_t last = name.find_last_not_of(" \t");
    // A piece that is blank throughout has no first character to keep and adds no name.
    if (first != std::string::npos) {
      config.withheld.insert(name.substr(first, last - first + 1));
    }
    start = end + 1;
  }
  std::wstring fail;
  GetVariable(L"STANDIN_FAIL", &fail);
  config.failText = ToUtf8(fail.c_str());
  config.failure = ParseInjectedFailure(config.failText, {"put_RootVisualTarget"});
  return config;
}

std::string ToUtf8(const wchar_t* text) { return text ? WideToUtf8(text) : std::string(); }

std::wstring ToWide(const std::string& text) { return Utf8ToWide(text); }

Json TextOrNull(const wchar_t* text) { return text ? Json(ToUtf8(text)) : Json(nullptr); }

HRESULT CopyOut(const std::wstring& text, LPWSTR* out) {
  if (out == nullptr) {
    return E_POINTER;
  }
  *out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (*out == nullptr) {
    return E_OUTOFMEMORY;
  }
  // The extra character is the terminating zero, for which the allocation above has room.
  std::wmemcpy(*out, text.c_str(), text.size() + 1);
  return S_OK;
}

// ---------------------------------------------------------------------------------

namespace {

const UINT kTaskMessage = WM_APP + 0x57;
const wchar_t kDispatcherClass[] = L"StandinWebView2Dispatcher";

}  // namespace

extern "C" IMAGE_DOS_HEADER __ImageBase;

// The dispatcher is created on first use and not deleted, so no static destructor touches its
// window or pending tasks while the process exits.
Dispatcher& Dispatcher::Get() {
  static Dispatcher* dispatcher = new Dispatcher();
  return *dispatcher;
}

// The window belongs to the thread that runs this constructor, so that thread must pump messages
// for tasks and timers to run.
Dispatcher::Dispatcher() {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &Dispatcher::WindowProc;
  windowClass.hInstance = reinterpret_cast<HINSTANCE>(&__ImageBase);
  windowClass.lpszClassName = kDispatcherClass;
  RegisterClassExW(&windowClass);
  window_ = CreateWindowExW(0, kDispatcherClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                            reinterpret_cast<HINSTANCE>(&__ImageBase), nullptr);
}

// Queues one message per task. The message carries no pointer; the deque keeps the tasks in order,
// and each arriving message takes the one at the front.
void Dispatcher::Post(std::function<void()> task) {
  tasks_.push_back(std::move(task));
  PostMessageW(window_, kTaskMessage, 0, 0);
}

// The returned id is both the Windows timer id and the key in timers_. Ids start at 1, so a caller
// can use 0 for "no timer".
UINT_PTR Dispatcher::After(UINT ms, std::function<void()> task) {
  const UINT_PTR id = nextTimer_++;
  timers_[id] = std::move(task);
  SetTimer(window_, id, ms, nullptr);
  return id;
}

void Dispatcher::Cancel(UINT_PTR id) {
  if (timers_.erase(id) > 0) {
    KillTimer(window_, id);
  }
}

void Dispatcher::RunNextTask() {
  if (tasks_.empty()) {
    return;
  }
  // The task leaves the queue before it runs, because it may post more tasks or throw; either way
  // it must not be found here again.
  std::function<void()> task = std::move(tasks_.front());
  tasks_.pop_front();
  task();
}

void Dispatcher::RunTimer(UINT_PTR id) {
  // A Windows timer repeats until it is killed, and killing it first makes it run once even if the
  // task pumps messages.
  KillTimer(window_, id);
  auto found = timers_.find(id);
  // A WM_TIMER may already be under way when Cancel removes the entry; it then finds no task and
  // does nothing.
  if (found == timers_.end()) {
    return;
  }
  std::function<void()> task = std::move(found->second);
  timers_.erase(found);
  task();
}

LRESULT CALLBACK Dispatcher::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kTaskMessage) {
    Get().RunNextTask();
    return 0;
  }
  if (message == WM_TIMER) {
    Get().RunTimer(static_cast<UINT_PTR>(wParam));
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// Keeps exceptions from unwinding through the window procedure into the system. The trace path is
// read from the environment again because no session is at hand here.
void RunGuarded(const char* what, const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& error) {
    std::wstring trace;
    GetVariable(L"STANDIN_TRACE", &trace);
    WriteTrace(trace, {{"event", "internalError"}, {"where", what}, {"message", error.what()}});
  } catch (...) {
    std::wstring trace;
    GetVariable(L"STANDIN_TRACE", &trace);
    WriteTrace(trace, {{"event", "internalError"}, {"where", what}});
  }
}

// ---------------------------------------------------------------------------------

ProbeResult ProbeRuntime(PCWSTR browserExecutableFolder, const Config& config) {
  ProbeResult result;
  if (browserExecutableFolder == nullptr || *browserExecutableFolder == L'\0') {
    result.found = !config.runtimeAbsent;
    return result;
  }
  std::wstring folder = browserExecutableFolder;
  if (PathIsRelativeW(folder.c_str())) {
    wchar_t module[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameW(nullptr, module, static_cast<DWORD>(std::size(module)));
    std::wstring executable(module, length);
    // The cut keeps the last separator: "C:\App\host.exe" and "runtime" give "C:\App\runtime".
    folder = executable.substr(0, executable.find_last_of(L"\\/") + 1) + folder;
  }
  result.resolvedFolder = folder;
  const DWORD attributes = GetFileAttributesW((folder + L"\\msedgewebview2.exe").c_str());
  result.found = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  return result;
}

// ---------------------------------------------------------------------------------

HRESULT AnswerQuery(const Session* session, REFIID riid, void** out, void* self, void* object,
                    std::initializer_list<Offer> chain) {
  if (out == nullptr) {
    return E_POINTER;
  }
  *out = nullptr;
  // Answered before the withholding check and without AddRef, so the pointer is borrowed and must
  // not be released by the caller.
  if (IsEqualIID(riid, kStandinObjectId)) {
    *out = object;
    return S_OK;
  }
  // IUnknown is offered even when interfaces are withheld, unless the chain itself lists it.
  bool offered = IsEqualIID(riid, IID_IUnknown);
  for (const Offer& offer : chain) {
    if (IsEqualIID(riid, *offer.iid)) {
      offered = session == nullptr || !session->Withholds(offer.name);
      break;
    }
  }
  if (!offered) {
    return E_NOINTERFACE;
  }
  *out = self;
  static_cast<IUnknown*>(self)->AddRef();
  return S_OK;
}

// One counter serves the handler lists of all events, so a token from one list cannot match an
// entry in another. The first token is 1.
int64_t NextToken() {
  static int64_t next = 0;
  return ++next;
}

}  // namespace standin
