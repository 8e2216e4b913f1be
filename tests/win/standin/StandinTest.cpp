// Drives the stand-in WebView2 runtime through the calls Portico makes, on a window and
// message loop of its own, and checks what the host observed and what the trace says.

#include <gtest/gtest.h>

#include <windows.h>
#include <shlwapi.h>

#include <WebView2.h>
#include <WebView2EnvironmentOptions.h>
#include <wrl.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Sha256.h"
#include "TextConversion.h"

using Microsoft::WRL::Callback;
using Microsoft::WRL::ComPtr;
using Microsoft::WRL::Make;
using Json = nlohmann::json;

namespace {

const std::wstring kOrigin = L"https://app.test/";
// Digest of the five bytes that Serve puts in its memory stream. A change to that body needs a
// change here.
const char kHelloSha256[] = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";
// Used twice: as a known digest in the hashing test, and as the digest of file.txt, into which
// RequestsAndResponses writes "abc".
const char kAbcSha256[] = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// A null text becomes an empty string, which lets the tests build labels straight from table
// entries that may be null.
std::string Narrow(const wchar_t* text) { return text ? WideToUtf8(text) : std::string(); }

// Takes a text that WebView2 handed out and frees it as the host must.
std::string Take(LPWSTR text) {
  // The copy has to be made before the free. CoTaskMemFree accepts null, so a getter that handed
  // out null simply yields an empty string.
  std::string result = Narrow(text);
  CoTaskMemFree(text);
  return result;
}

// A text shorter than the prefix compares as unequal, and position 0 is valid even for an empty
// text, so compare cannot throw here.
bool StartsWith(const std::wstring& text, const std::wstring& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

// The value belongs to the whole process and outlives the test that set it, which is why the
// fixture's SetUp clears the variables before each test.
void SetVariable(const wchar_t* name, const std::wstring& value) { SetEnvironmentVariableW(name, value.c_str()); }
// A null value removes the variable altogether, which differs from setting it to an empty text.
void ClearVariable(const wchar_t* name) { SetEnvironmentVariableW(name, nullptr); }

// ---------------------------------------------------------------------------------
// A host that sets up the web view the way Portico does and records what its handlers
// observe, in order.

struct HostOptions {
  // Asks for a composition controller. OnEnvironment needs Environment10 with options or else
  // Environment3 for it; with neither it makes a windowed controller.
  bool composition = false;
  bool controllerOptions = true;          // through ICoreWebView2Environment10 when offered
  // When false, neither WebResourceRequested nor NavigationStarting gets a handler, so the host
  // records no "request" or "navigation" lines and cancels nothing.
  bool filter = true;                     // resource filter and NavigationStarting check
  // Read twice: for the AreDevToolsEnabled setting, and by the F12 handler, which opens the tools
  // only when this is true.
  bool devtools = true;                   // AreDevToolsEnabled
  bool rawMouse = false;                  // register raw mouse input on the window
  // With false the host registers no handlers and never navigates, so its window stays open until
  // something other than the page closes it.
  bool createController = true;           // false: stop once the environment exists
  std::wstring start = kOrigin + L"index.html";
  // Must end with a backslash, because "profile" and "file.txt" are appended to it directly.
  std::wstring folder;                    // where file-backed responses come from
};

// Start creates the window and asks for the environment, then Run pumps messages. From that loop
// OnEnvironment picks and creates the controller, SetUp registers the handlers and navigates, and
// each handler appends a line to seen_. The callbacks hold a plain pointer to the host, so it has
// to outlive the run, and the hooks have to be set before Run. Tests read the accessors once Run
// has returned.
class TestHost {
 public:
  explicit TestHost(HostOptions options) : options_(std::move(options)) {}

  ~TestHost() {
    // After a normal end WindowProc has already set window_ to null and nothing is left to do. A
    // run that timed out leaves the window open, and it is destroyed here.
    if (window_ != nullptr && IsWindow(window_)) {
      DestroyWindow(window_);
    }
  }

  // Creates the hidden main window and starts the asynchronous set-up. Returns the
  // result of CreateCoreWebView2EnvironmentWithOptions.
  HRESULT Start() {
    static const wchar_t kClass[] = L"StandinTestHost";
    // A function-local static registers the class once per process. Tests create many hosts, and a
    // second RegisterClassExW under the same name would fail.
    static bool registered = [] {
      WNDCLASSEXW windowClass = {};
      windowClass.cbSize = sizeof windowClass;
      windowClass.lpfnWndProc = &TestHost::WindowProc;
      windowClass.hInstance = GetModuleHandleW(nullptr);
      windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
      windowClass.lpszClassName = kClass;
      return RegisterClassExW(&windowClass) != 0;
    }();
    EXPECT_TRUE(registered);
    // Passing this as the last argument is how WindowProc finds its host. The style lacks
    // WS_VISIBLE, so the window stays hidden until the first DOMContentLoaded. 640 by 480 is the
    // outer size; the web view gets the smaller client area that SetUp measures.
    window_ = CreateWindowExW(0, kClass, L"Test host", WS_OVERLAPPEDWINDOW, 40, 40, 640, 480, nullptr, nullptr,
                              GetModuleHandleW(nullptr), this);
    if (options_.rawMouse) {
      // Usage page 1 with usage 2 is the generic desktop mouse. RIDEV_INPUTSINK delivers its input
      // even while the window is not in the foreground, and it requires a target window, so this
      // comes after CreateWindowExW.
      RAWINPUTDEVICE device = {1, 2, RIDEV_INPUTSINK, window_};
      EXPECT_TRUE(RegisterRawInputDevices(&device, 1, sizeof device));
    }
    auto options = Make<CoreWebView2EnvironmentOptions>();
    options->put_AdditionalBrowserArguments(L"--standin-test");
    // The result only tells whether the request was accepted; the environment itself reaches
    // OnEnvironment later, from the message loop. The temporary that Callback returns is gone when
    // this statement ends, so the handler lives on through the reference the runtime holds.
    return CreateCoreWebView2EnvironmentWithOptions(
        nullptr, (options_.folder + L"profile").c_str(), options.Get(),
        Callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            [this](HRESULT result, ICoreWebView2Environment* environment) { return OnEnvironment(result, environment); })
            .Get());
  }

  // Runs the message loop until the window is gone; false when it ran out of time.
  bool Run(DWORD timeoutMs = 30000) {
    // Without a window SetTimer ignores the id passed in and returns a new one. That value
    // identifies the timer in the loop and in KillTimer.
    const UINT_PTR timer = SetTimer(nullptr, 0, timeoutMs, nullptr);
    MSG message;
    bool timedOut = false;
    // GetMessageW returns 0 for WM_QUIT, which WindowProc posts on WM_DESTROY. Closing the main
    // window is therefore the regular way out of this loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
      // All three parts must match. A timer that belongs to a window, or a thread timer with
      // another id, goes on to DispatchMessageW, so other code on this thread can use timers
      // during the run.
      if (message.hwnd == nullptr && message.message == WM_TIMER && message.wParam == timer) {
        timedOut = true;
        break;
      }
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    KillTimer(nullptr, timer);
    return !timedOut;
  }

  HWND Window() const { return window_; }
  const std::vector<std::string>& Seen() const { return seen_; }
  const std::vector<POINT>& RawMoves() const { return rawMoves_; }
  const std::vector<std::pair<UINT, std::pair<WPARAM, LPARAM>>>& AppMessages() const { return appMessages_; }
  ICoreWebView2Environment* Environment() const { return environment_.Get(); }
  ICoreWebView2* WebView() const { return webView_.Get(); }
  ICoreWebView2CompositionController* Composition() const { return composition_.Get(); }
  // The client area as SetUp measured it before navigating; it does not follow later size changes.
  const RECT& Bounds() const { return bounds_; }

  // Extra work for the WebMessageReceived handler, after it has recorded the message.
  std::function<void(const std::string&)> onMessage;
  // Extra work for the WebResourceRequested handler, after it has recorded the request.
  std::function<void()> onRequest;
  // Extra work once the set-up has navigated to the start page.
  std::function<void()> afterSetUp;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE carries the pointer given to CreateWindowExW. Windows may send a message before
    // it, such as WM_GETMINMAXINFO, and then host is still null, hence the null checks below.
    if (message == WM_NCCREATE) {
      SetWindowLongPtrW(window, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    }
    auto* host = reinterpret_cast<TestHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
      case WM_INPUT: {
        RAWINPUT input = {};
        UINT size = sizeof input;
        // GetRawInputData reports failure as the largest unsigned value and not as zero. Keyboard
        // and other device input is dropped by the type check.
        if (host && GetRawInputData(reinterpret_cast<HRAWINPUT>(lParam), RID_INPUT, &input, &size,
                                    sizeof(RAWINPUTHEADER)) != static_cast<UINT>(-1) &&
            input.header.dwType == RIM_TYPEMOUSE) {
          // Moves are stored as delivered, including those of zero distance;
          // MouseStepArrivesAsRawInput filters them out itself.
          host->rawMoves_.push_back({input.data.mouse.lLastX, input.data.mouse.lLastY});
        }
        return 0;
      }
      case WM_DESTROY:
        // Clearing the handle keeps the destructor from destroying the window again, and lets
        // tests see from Window() being null that it was closed. WM_CLOSE also ends up here, since
        // DefWindowProcW answers it by destroying the window.
        if (host) host->window_ = nullptr;
        PostQuitMessage(0);
        return 0;
    }
    // The range 0x8000 to 0xBFFF is left to applications; from 0xC000 on come the registered
    // messages, which other code may broadcast. A script's 0x8001 is recorded, a registered
    // message is not.
    if (host && message >= WM_APP && message < 0xC000) {
      host->appMessages_.push_back({message, {wParam, lParam}});
      // A distinctive answer: the trace of a "send" step must show this 42 as its result, which
      // proves that the message was really handled here.
      return 42;
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }

  HRESULT OnEnvironment(HRESULT result, ICoreWebView2Environment* environment) {
    // The HRESULT is written in decimal, so success reads "environment 0".
    seen_.push_back("environment " + std::to_string(result));
    environment_ = environment;
    if (!options_.createController) {
      return S_OK;
    }
    ComPtr<ICoreWebView2Environment3> environment3;
    ComPtr<ICoreWebView2Environment10> environment10;
    // An interface that is not offered leaves its pointer null, and the null checks below then
    // choose the way to create the controller. Tests steer this through STANDIN_WITHOUT.
    environment->QueryInterface(IID_PPV_ARGS(&environment3));
    environment->QueryInterface(IID_PPV_ARGS(&environment10));

    ComPtr<ICoreWebView2ControllerOptions> controllerOptions;
    if (environment10 && options_.controllerOptions) {
      environment10->CreateCoreWebView2ControllerOptions(&controllerOptions);
      ComPtr<ICoreWebView2ControllerOptions4> options4;
      // When ControllerOptions4 is refused, the options object is still used, only with its
      // defaults. The trace then shows a controller made with options but with a white background,
      // as one case of WithoutRemovesNamedInterfaces expects.
      if (SUCCEEDED(controllerOptions.As(&options4))) {
        options4->put_AllowHostInputProcessing(TRUE);
        // The order is alpha, red, green, blue: an opaque colour with three different parts, so
        // that a mix-up of channels would show in the trace.
        options4->put_DefaultBackgroundColor({255, 10, 20, 30});
      }
    }
    auto onComposition = Callback<ICoreWebView2CreateCoreWebView2CompositionControllerCompletedHandler>(
        [this](HRESULT, ICoreWebView2CompositionController* created) {
          // composition_ must be set before SetUp runs, because SetUp goes by it to name the
          // controller kind and to register CursorChanged. The bounds, visibility and focus calls
          // belong to the controller interface, which the same object provides through
          // QueryInterface.
          composition_ = created;
          created->QueryInterface(IID_PPV_ARGS(&controller_));
          return SetUp();
        });
    auto onWindowed = Callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>(
        [this](HRESULT, ICoreWebView2Controller* created) {
          // composition_ stays null on this path, and that is what marks the host as windowed.
          controller_ = created;
          return SetUp();
        });
    // The branches go from the most to the least capable call. With composition wanted and
    // Environment10 withheld, controllerOptions is null and Environment3 is used; a windowed host
    // in the same position falls through to the plain call at the end.
    if (options_.composition && controllerOptions) {
      environment10->CreateCoreWebView2CompositionControllerWithOptions(window_, controllerOptions.Get(),
                                                                        onComposition.Get());
    } else if (options_.composition && environment3) {
      environment3->CreateCoreWebView2CompositionController(window_, onComposition.Get());
    } else if (controllerOptions) {
      environment10->CreateCoreWebView2ControllerWithOptions(window_, controllerOptions.Get(), onWindowed.Get());
    } else {
      environment->CreateCoreWebView2Controller(window_, onWindowed.Get());
    }
    return S_OK;
  }

  // Runs once the controller exists. WindowedSetUpAndNavigation compares the exact order of the
  // add_ calls and of the settings made here, so adding or moving one means changing its expected
  // lists too. Navigate comes last so that the handlers are in place before the first event.
  HRESULT SetUp() {
    seen_.push_back(composition_ ? "composition controller" : "windowed controller");
    controller_->get_CoreWebView2(&webView_);
    ComPtr<ICoreWebView2_2> webView2;
    webView_.As(&webView2);

    ComPtr<ICoreWebView2Settings> settings;
    webView_->get_Settings(&settings);
    settings->put_IsScriptEnabled(TRUE);
    settings->put_AreDevToolsEnabled(options_.devtools ? TRUE : FALSE);
    // One token serves all registrations and is overwritten by each. That is enough because the
    // host removes none of its handlers.
    EventRegistrationToken token;
    ComPtr<ICoreWebView2Settings3> settings3;
    // The two actions belong together. With the browser's own keys off, F12 works only through the
    // host's handler; without Settings3 the keys stay on and no handler is registered.
    // AcceleratorKeys tests both situations.
    if (SUCCEEDED(settings.As(&settings3))) {
      settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
      controller_->add_AcceleratorKeyPressed(
          Callback<ICoreWebView2AcceleratorKeyPressedEventHandler>(
              [this](ICoreWebView2Controller*, ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
                UINT key = 0;
                args->get_VirtualKey(&key);
                seen_.push_back("key " + std::to_string(key));
                if (key == VK_F12 && options_.devtools) webView_->OpenDevToolsWindow();
                return S_OK;
              })
              .Get(),
          &token);
    }
    GetClientRect(window_, &bounds_);
    controller_->put_Bounds(bounds_);

    webView_->add_DocumentTitleChanged(
        Callback<ICoreWebView2DocumentTitleChangedEventHandler>([this](ICoreWebView2* sender, IUnknown*) {
          LPWSTR title = nullptr;
          sender->get_DocumentTitle(&title);
          SetWindowTextW(window_, title);
          // Take frees the title, so SetWindowTextW has to use it first.
          seen_.push_back("title " + Take(title));
          return S_OK;
        }).Get(),
        &token);

    if (options_.filter) {
      const std::wstring filter = kOrigin + L"*";
      ComPtr<ICoreWebView2_22> webView22;
      // With ICoreWebView2_22 the filter names all request sources, including workers. The older
      // call below has no such argument, and RequestsAndResponses expects a service worker's
      // request to stay outside it.
      if (SUCCEEDED(webView_.As(&webView22))) {
        webView22->AddWebResourceRequestedFilterWithRequestSourceKinds(
            filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL, COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL);
      } else {
        webView_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
      }
      webView_->add_WebResourceRequested(
          Callback<ICoreWebView2WebResourceRequestedEventHandler>(
              [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) { return Serve(args); })
              .Get(),
          &token);
      webView_->add_NavigationStarting(
          Callback<ICoreWebView2NavigationStartingEventHandler>(
              [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
                LPWSTR uri = nullptr;
                args->get_Uri(&uri);
                // The comparison comes before Take, which frees the text.
                const bool inside = StartsWith(uri, kOrigin);
                seen_.push_back("navigation " + Take(uri));
                // The line is recorded either way. A cancelled navigation shows up only as the
                // absence of a "request" and a "content loaded" line after it.
                if (!inside) args->put_Cancel(TRUE);
                return S_OK;
              })
              .Get(),
          &token);
    }
    webView_->add_PermissionRequested(
        Callback<ICoreWebView2PermissionRequestedEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2PermissionRequestedEventArgs* args) {
              LPWSTR uri = nullptr;
              args->get_Uri(&uri);
              // For any other origin the state is left untouched, and the trace reports it as
              // "default" and not as a denial.
              if (StartsWith(uri, kOrigin)) args->put_State(COREWEBVIEW2_PERMISSION_STATE_ALLOW);
              CoTaskMemFree(uri);
              return S_OK;
            })
            .Get(),
        &token);
    webView_->add_ContainsFullScreenElementChanged(
        Callback<ICoreWebView2ContainsFullScreenElementChangedEventHandler>([this](ICoreWebView2* sender, IUnknown*) {
          BOOL value = FALSE;
          sender->get_ContainsFullScreenElement(&value);
          seen_.push_back(std::string("fullscreen ") + (value ? "true" : "false"));
          return S_OK;
        }).Get(),
        &token);
    webView_->add_WindowCloseRequested(
        Callback<ICoreWebView2WindowCloseRequestedEventHandler>([this](ICoreWebView2*, IUnknown*) {
          // SendMessageW returns only after WM_CLOSE has been handled, so the window is already
          // destroyed and window_ is null when this handler returns.
          SendMessageW(window_, WM_CLOSE, 0, 0);
          return S_OK;
        }).Get(),
        &token);
    webView_->add_NewWindowRequested(
        Callback<ICoreWebView2NewWindowRequestedEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
              LPWSTR uri = nullptr;
              args->get_Uri(&uri);
              seen_.push_back("new window " + Take(uri));
              // Marking the request as handled keeps the browser from opening a window of its own.
              args->put_Handled(TRUE);
              return S_OK;
            })
            .Get(),
        &token);
    webView_->add_WebMessageReceived(
        Callback<ICoreWebView2WebMessageReceivedEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
              LPWSTR source = nullptr;
              args->get_Source(&source);
              LPWSTR text = nullptr;
              // This call fails when the page posted something other than a string; the JSON form
              // below is available in both cases.
              const HRESULT asString = args->TryGetWebMessageAsString(&text);
              LPWSTR json = nullptr;
              args->get_WebMessageAsJson(&json);
              // The words "not a string " end in a blank and " json " starts with one, so such a
              // line holds two blanks in a row. The text expected in MessagesAndDirectoryHandles
              // relies on that.
              const std::string line = "message " + Take(source) + " " +
                                       (SUCCEEDED(asString) ? "string " + Take(text) : "not a string ") + " json " +
                                       Take(json);
              seen_.push_back(line);
              // The hook receives the whole formatted line and not the bare message, so tests
              // search it for pieces such as "string take ".
              if (onMessage) onMessage(line);
              return S_OK;
            })
            .Get(),
        &token);
    // The event belongs to ICoreWebView2_2. The host has no other way to learn that content has
    // loaded, so the tests do not withhold that interface.
    webView2->add_DOMContentLoaded(
        Callback<ICoreWebView2DOMContentLoadedEventHandler>(
            [this](ICoreWebView2*, ICoreWebView2DOMContentLoadedEventArgs* args) {
              UINT64 id = 0;
              args->get_NavigationId(&id);
              // Cancelled navigations use up a number too: the start page is 1, the refused one is
              // 2 and second.html is 3.
              seen_.push_back("content loaded " + std::to_string(id));
              // The window stays hidden until there is content to show. These calls run inside the
              // handler, so the trace lists the visibility change before the line for the event
              // itself.
              ShowWindow(window_, SW_SHOW);
              controller_->put_IsVisible(TRUE);
              controller_->MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC);
              return S_OK;
            })
            .Get(),
        &token);
    // Only a composition host has to show the cursor itself; in a windowed one the web view has a
    // window of its own for that.
    if (composition_) {
      composition_->add_CursorChanged(
          Callback<ICoreWebView2CursorChangedEventHandler>([this](ICoreWebView2CompositionController* sender, IUnknown*) {
            UINT32 id = 0;
            sender->get_SystemCursorId(&id);
            HCURSOR cursor = nullptr;
            // An id of 0 means that the cursor is not a system one, and the handle has to be
            // fetched instead. An id such as 32513 is loaded by its resource number.
            if (id != 0) {
              cursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(id));
            } else {
              sender->get_Cursor(&cursor);
            }
            // This changes the window class, not just this window, and the class cursor is what
            // the "classCursor" field of a snapshot reports.
            SetClassLongPtrW(window_, GCLP_HCURSOR, reinterpret_cast<LONG_PTR>(cursor));
            seen_.push_back("cursor " + std::to_string(id));
            return S_OK;
          }).Get(),
          &token);
    }
    webView_->Navigate(options_.start.c_str());
    if (afterSetUp) afterSetUp();
    return S_OK;
  }

  // Answers by the path: "file.txt" from a file stream, "empty" with no body, "none"
  // with no response at all, anything else with "hello" from a memory stream.
  HRESULT Serve(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComPtr<ICoreWebView2WebResourceRequest> request;
    args->get_Request(&request);
    LPWSTR uriText = nullptr;
    request->get_Uri(&uriText);
    // The address is copied so that the runtime's text can be freed at once; the path is cut from
    // the copy further down.
    const std::wstring uri = uriText ? uriText : L"";
    CoTaskMemFree(uriText);
    LPWSTR method = nullptr;
    request->get_Method(&method);
    ComPtr<ICoreWebView2HttpRequestHeaders> headers;
    request->get_Headers(&headers);
    BOOL hasRange = FALSE;
    // The lower-case name here and the capitalised one in GetHeader are deliberate: both must find
    // the same header, since header names ignore case.
    headers->Contains(L"range", &hasRange);
    std::string range;
    if (hasRange) {
      LPWSTR value = nullptr;
      headers->GetHeader(L"Range", &value);
      range = " range " + Take(value);
    }
    seen_.push_back("request " + Narrow(uri.c_str()) + " " + Take(method) + range);
    if (onRequest) onRequest();

    // Relies on the filter, which lets only addresses under kOrigin through; substr throws if the
    // text is shorter than the prefix.
    const std::wstring path = uri.substr(kOrigin.size());
    if (path == L"none") {
      return S_OK;
    }
    // Stays null for "empty", which makes a response without a body and with status 416. "none"
    // has returned above without any response object, and the trace tells the two apart.
    ComPtr<IStream> body;
    if (path == L"file.txt") {
      // The test has to write file.txt into its folder before the run. A failed open is reported
      // by the expectation but does not stop the handler.
      EXPECT_EQ(SHCreateStreamOnFileEx((options_.folder + L"file.txt").c_str(), STGM_READ, 0, FALSE, nullptr, &body),
                S_OK);
    } else if (path != L"empty") {
      *body.ReleaseAndGetAddressOf() = SHCreateMemStream(reinterpret_cast<const BYTE*>("hello"), 5);
      // Leave the stream's position at its end: the runtime rewinds it.
      LARGE_INTEGER end;
      end.QuadPart = 5;
      body->Seek(end, STREAM_SEEK_SET, nullptr);
    }
    ComPtr<ICoreWebView2WebResourceResponse> response;
    environment_->CreateWebResourceResponse(body.Get(), path == L"empty" ? 416 : 200,
                                            path == L"empty" ? L"Range Not Satisfiable" : L"OK",
                                            L"Cache-Control: no-store\nContent-Type: text/plain", &response);
    args->put_Response(response.Get());
    return S_OK;
  }

  HostOptions options_;
  HWND window_ = nullptr;
  RECT bounds_ = {};
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  // Null for a windowed host; SetUp uses this as the test for the controller kind. When set,
  // controller_ refers to the same object through its other interface.
  ComPtr<ICoreWebView2CompositionController> composition_;
  ComPtr<ICoreWebView2> webView_;
  // One line per observed event, in the order in which the handlers ran. Tests compare these texts
  // literally, so their wording is part of the tests.
  std::vector<std::string> seen_;
  std::vector<POINT> rawMoves_;
  std::vector<std::pair<UINT, std::pair<WPARAM, LPARAM>>> appMessages_;
};

// ---------------------------------------------------------------------------------
// Each test works in a folder of its own, with its own trace.

class Standin : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's name and the process id keep tests and parallel runs apart. The closing backslash
    // matters, because file names are appended to folder_ directly throughout.
    folder_ = std::wstring(temp) + L"standin-" + Utf8ToWide(info->name()) + L"-" +
              std::to_wstring(GetCurrentProcessId()) + L"\\";
    // Removes what an earlier process with the same id may have left, since old trace lines would
    // be counted with the new ones.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    trace_ = folder_ + L"trace.jsonl";
    SetVariable(L"STANDIN_TRACE", trace_);
    // The tests share one process, so without this a STANDIN_FAIL or STANDIN_WITHOUT set by one
    // test would still be in force in the next.
    for (const wchar_t* name : {L"STANDIN_SCRIPT", L"STANDIN_RUNTIME", L"STANDIN_WITHOUT", L"STANDIN_FAIL",
                                L"COREWEBVIEW2_FORCED_HOSTING_MODE"}) {
      ClearVariable(name);
    }
  }

  void TearDown() override {
    // The overload with an error code does not throw, so a file that is still open cannot turn a
    // passed test into a failed one.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  void Script(const Json& script) {
    const std::wstring path = folder_ + L"script.json";
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before the variable names it. A second call in the same test replaces the file.
    std::ofstream(std::filesystem::path(path), std::ios::binary) << script.dump();
    SetVariable(L"STANDIN_SCRIPT", path);
  }

  // Takes the text as it is, so that a test can supply JSON that does not parse, which dumping a
  // Json value could not produce.
  void ScriptText(const std::string& text) {
    WriteFile(L"script.json", text);
    SetVariable(L"STANDIN_SCRIPT", folder_ + L"script.json");
  }

  void WriteFile(const std::wstring& name, const std::string& bytes) {
    std::ofstream(std::filesystem::path(folder_ + name), std::ios::binary) << bytes;
  }

  HostOptions Options() {
    HostOptions options;
    options.folder = folder_;
    return options;
  }

  // Every trace line written so far.
  std::vector<Json> Trace() {
    // Lines of several runs pile up in one file, so a test that runs more than one host removes
    // the trace between runs if it counts events. A missing file gives an empty list, and a line
    // that is not valid JSON makes parse throw and the test fail.
    std::vector<Json> events;
    std::ifstream file{std::filesystem::path(trace_)};
    std::string line;
    while (std::getline(file, line)) {
      events.push_back(Json::parse(line));
    }
    return events;
  }

  static std::vector<Json> Named(const std::vector<Json>& events, const std::string& name) {
    std::vector<Json> found;
    // Keeps the order of the trace, which the tests on handlers, settings and responses depend on.
    std::copy_if(events.begin(), events.end(), std::back_inserter(found),
                 [&](const Json& event) { return event["event"] == name; });
    return found;
  }

  // The position of the first event of that name whose fields include `fields`.
  static long IndexOf(const std::vector<Json>& events, const std::string& name, const Json& fields = Json::object()) {
    for (size_t i = 0; i < events.size(); ++i) {
      if (events[i]["event"] != name) continue;
      bool all = true;
      for (const auto& field : fields.items()) {
        // An event matches if it has each asked-for field with that value; further fields are
        // ignored. For {"step", 1} a line without "step" does not match, and with no fields given
        // the first event of that name does.
        all = all && events[i].contains(field.key()) && events[i][field.key()] == field.value();
      }
      if (all) return static_cast<long>(i);
    }
    // The value for "not found" is smaller than any real position, so it also counts as "earlier"
    // in an order comparison.
    return -1;
  }

  // Runs a host to the end of its script.
  void RunHost(TestHost& host) {
    // A failed ASSERT leaves only this helper, not the test that called it; the caller's own
    // checks still run.
    ASSERT_EQ(host.Start(), S_OK);
    ASSERT_TRUE(host.Run()) << "the run did not end";
  }

  std::wstring folder_;
  std::wstring trace_;
};

// ---------------------------------------------------------------------------------

TEST(StandinSha256, MatchesKnownDigestsFedInPieces) {
  const std::string million(1000000, 'a');
  const struct {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", kAbcSha256},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {million, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    // SHA-256 works on blocks of 64 bytes. Pieces of 1 fill a block byte by byte, pieces of 63
    // drift across the block boundaries, and pieces of 1000 span several blocks at once. The
    // 56-byte input is one byte too long for its padding to fit into the same block.
    for (size_t piece : {size_t(1), size_t(63), size_t(1000)}) {
      Sha256 sha;
      for (size_t at = 0; at < c.input.size(); at += piece) {
        // The last piece may be shorter: a million bytes in pieces of 63 leave 1 byte after 15873
        // pieces. The empty input skips the loop, so its digest comes from an object that never
        // saw Update.
        sha.Update(c.input.data() + at, std::min(piece, c.input.size() - at));
      }
      EXPECT_EQ(sha.HexDigest(), c.digest) << c.input.size() << " bytes in pieces of " << piece;
    }
  }
}

TEST(StandinWrl, CallbackAndMakeCountReferences) {
  int calls = 0;
  auto handler = Callback<ICoreWebView2DocumentTitleChangedEventHandler>([&calls](ICoreWebView2*, IUnknown*) {
    // The count shows that the lambda ran. S_FALSE is an unusual result chosen to show that Invoke
    // passes the lambda's value on and does not replace it with S_OK.
    ++calls;
    return S_FALSE;
  });
  ASSERT_TRUE(handler);
  EXPECT_EQ(handler->Invoke(nullptr, nullptr), S_FALSE);
  EXPECT_EQ(calls, 1);
  ComPtr<IUnknown> unknown;
  EXPECT_EQ(handler.As(&unknown), S_OK);
  ComPtr<ICoreWebView2WindowCloseRequestedEventHandler> other;
  EXPECT_EQ(handler.As(&other), E_NOINTERFACE);
  // handler and unknown hold one reference each, and the refused query for other must not add one,
  // so AddRef arrives at 3 and Release returns to 2.
  EXPECT_EQ(handler->AddRef(), 3u);
  EXPECT_EQ(handler->Release(), 2u);

  auto options = Make<CoreWebView2EnvironmentOptions>();
  LPWSTR text = nullptr;
  EXPECT_EQ(options->get_TargetCompatibleBrowserVersion(&text), S_OK);
  EXPECT_EQ(Take(text), "148.0.3967.48");
  // A getter called before any put succeeds with null, whereas after a put it hands out an
  // allocated text, even for an empty argument. The host can therefore tell "not set" from "set to
  // nothing".
  options->get_AdditionalBrowserArguments(&text);
  EXPECT_EQ(text, nullptr) << "unset until put";
  options->put_AdditionalBrowserArguments(L"");
  options->get_AdditionalBrowserArguments(&text);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(Take(text), "");
  ComPtr<ICoreWebView2EnvironmentOptions> asInterface;
  EXPECT_EQ(options.As(&asInterface), S_OK);
  // options and asInterface account for two references, so the next one is the third.
  EXPECT_EQ(options->AddRef(), 3u);
  EXPECT_EQ(options->Release(), 2u);
}

TEST_F(Standin, ProbeFindsEvergreenAndFixedRuntimes) {
  wchar_t module[MAX_PATH];
  GetModuleFileNameW(nullptr, module, MAX_PATH);
  const std::wstring exeFolder = std::filesystem::path(module).parent_path().wstring() + L"\\";
  const std::wstring besideExe = L"standin-probe-" + std::to_wstring(GetCurrentProcessId());
  std::filesystem::create_directories(exeFolder + besideExe);
  // The file has no content: the probe is expected to find a runtime by the presence of this name
  // alone.
  std::ofstream(std::filesystem::path(exeFolder + besideExe + L"\\msedgewebview2.exe")) << "";
  std::filesystem::create_directories(folder_ + L"fixed");
  std::ofstream(std::filesystem::path(folder_ + L"fixed\\msedgewebview2.exe")) << "";
  // A relative name is resolved against the executable's folder, not the current one.
  SetCurrentDirectoryW(folder_.c_str());

  const std::wstring absolute = folder_ + L"fixed";
  // The "fixed" row is the telling one. That folder exists in the current directory and holds the
  // file, yet it must not be found by its relative name, while its absolute path two steps on must
  // be.
  const struct {
    const wchar_t* folder;
    const wchar_t* runtime;
    bool found;
  } cases[] = {
      {nullptr, nullptr, true},
      {nullptr, L"absent", false},
      {besideExe.c_str(), nullptr, true},
      {besideExe.c_str(), L"absent", true},  // only the evergreen probe is affected
      {L"fixed", nullptr, false},
      {absolute.c_str(), nullptr, true},
      {L"webview2-missing", nullptr, false},
  };
  for (const auto& c : cases) {
    if (c.runtime) SetVariable(L"STANDIN_RUNTIME", c.runtime); else ClearVariable(L"STANDIN_RUNTIME");
    // Starts as a pointer that is neither null nor usable, so a probe that finds nothing passes
    // only if the call itself writes null.
    LPWSTR version = reinterpret_cast<LPWSTR>(1);
    GetAvailableCoreWebView2BrowserVersionString(c.folder, &version);
    const std::string label = Narrow(c.folder) + " runtime=" + Narrow(c.runtime);
    EXPECT_EQ(version != nullptr, c.found) << label;
    if (version) {
      EXPECT_EQ(Take(version), "148.0.3967.48") << label;
    }
  }
  // Windows does not remove a directory that is some process's current one, so the test has to
  // leave its folder before TearDown deletes it.
  SetCurrentDirectoryW(exeFolder.c_str());
  // This folder lies next to the executable and not under folder_, so TearDown would not remove
  // it.
  std::filesystem::remove_all(exeFolder + besideExe);

  const auto probes = Named(Trace(), "probe");
  // An ASSERT, because the loop below uses the same index for both lists.
  ASSERT_EQ(probes.size(), std::size(cases));
  for (size_t i = 0; i < probes.size(); ++i) {
    EXPECT_EQ(probes[i]["found"], cases[i].found) << i;
    // A folder that was not given appears as JSON null, not as an empty text.
    EXPECT_EQ(probes[i]["browserExecutableFolder"], cases[i].folder ? Json(Narrow(cases[i].folder)) : Json(nullptr));
  }
  // Index 2 is the first row with a relative folder; its path must have been completed with the
  // executable's folder.
  EXPECT_EQ(probes[2]["resolvedFolder"], Narrow((exeFolder + besideExe).c_str()));
}

TEST_F(Standin, EnvironmentArrivesLaterWithOptionsAndHostingMode) {
  const struct {
    const wchar_t* forced;
    bool withOptions;
  } cases[] = {{L"COREWEBVIEW2_HOSTING_MODE_WINDOW_TO_VISUAL", true}, {nullptr, false}};
  for (const auto& c : cases) {
    if (c.forced) SetVariable(L"COREWEBVIEW2_FORCED_HOSTING_MODE", c.forced);
    else ClearVariable(L"COREWEBVIEW2_FORCED_HOSTING_MODE");
    ComPtr<CoreWebView2EnvironmentOptions> options;
    if (c.withOptions) {
      options = Make<CoreWebView2EnvironmentOptions>();
      options->put_AdditionalBrowserArguments(L"--a --b");
    }
    bool called = false;
    // Starts as a failure, so the S_OK expected below can only have come from the handler.
    HRESULT received = E_FAIL;
    ComPtr<ICoreWebView2Environment> environment;
    const HRESULT result = CreateCoreWebView2EnvironmentWithOptions(
        nullptr, (folder_ + L"data").c_str(), options.Get(),
        Callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
            [&](HRESULT error, ICoreWebView2Environment* created) {
              called = true;
              received = error;
              environment = created;
              return S_OK;
            })
            .Get());
    ASSERT_EQ(result, S_OK);
    EXPECT_FALSE(called) << "never from inside the call";
    MSG message;
    // The completion is delivered through messages, so the wait has to dispatch them. It gives up
    // after 100 rounds with 10 ms of sleep each, about a second.
    for (int i = 0; i < 100 && !called; ++i) {
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      if (!called) Sleep(10);
    }
    // The handler writes to locals of this round by reference. Stopping here on failure also
    // avoids using environment while it is still null.
    ASSERT_TRUE(called);
    EXPECT_EQ(received, S_OK);
    LPWSTR version = nullptr;
    environment->get_BrowserVersionString(&version);
    EXPECT_EQ(Take(version), "148.0.3967.48");
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder_ + L"data")) << "the runtime creates its user data folder";

  // No runtime: the call fails and the handler is never called.
  SetVariable(L"STANDIN_RUNTIME", L"absent");
  bool called = false;
  EXPECT_EQ(CreateCoreWebView2EnvironmentWithOptions(nullptr, folder_.c_str(), nullptr,
                                                     Callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
                                                         [&](HRESULT, ICoreWebView2Environment*) {
                                                           called = true;
                                                           return S_OK;
                                                         })
                                                         .Get()),
            HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
  // Gives a completion that was wrongly queued some time to arrive before the messages are
  // dispatched and its absence is checked.
  Sleep(50);
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  EXPECT_FALSE(called);

  const auto environments = Named(Trace(), "environment");
  // The failed attempt without a runtime leaves a line as well, the third, marked as not found.
  ASSERT_EQ(environments.size(), 3u);
  EXPECT_EQ(environments[0]["forcedHostingMode"], "COREWEBVIEW2_HOSTING_MODE_WINDOW_TO_VISUAL");
  EXPECT_EQ(environments[0]["additionalBrowserArguments"], "--a --b");
  EXPECT_EQ(environments[0]["targetCompatibleBrowserVersion"], "148.0.3967.48");
  EXPECT_EQ(environments[0]["userDataFolder"], Narrow((folder_ + L"data").c_str()));
  EXPECT_EQ(environments[0]["browserExecutableFolder"], nullptr);
  EXPECT_EQ(environments[1]["forcedHostingMode"], nullptr);
  EXPECT_EQ(environments[1]["withOptions"], false);
  EXPECT_EQ(environments[1]["additionalBrowserArguments"], nullptr);
  EXPECT_EQ(environments[2]["found"], false);
}

// The whole set-up of a windowed web view in the order Portico makes it, the navigation
// the stand-in plays after Navigate, a cancelled and a permitted page navigation, and
// the close at the end of the script.
TEST_F(Standin, WindowedSetUpAndNavigation) {
  // In these nested braces the JSON library makes an object from a list whose elements are all
  // pairs starting with a string, and an array from other lists. That is why each step has braces
  // of its own inside those of "steps".
  Script({{"watchdogMs", 10000},
          {"steps",
           {{{"do", "navigate"}, {"uri", "https://elsewhere.test/"}},
            {{"do", "navigate"}, {"uri", "https://app.test/second.html"}},
            {{"do", "send"}, {"msg", "0x8001"}, {"wParam", 7}, {"lParam", -9}},
            {{"do", "snapshot"}}}}});
  TestHost host(Options());
  RunHost(host);
  const auto trace = Trace();

  // The comparison covers the whole record, so an extra event would fail it too. The refused
  // address has no request and no "content loaded" line, and the ids jump from 1 to 3 because it
  // took number 2.
  const std::vector<std::string> expectedSeen = {
      "environment 0",
      "windowed controller",
      "navigation https://app.test/index.html",
      "request https://app.test/index.html GET",
      "content loaded 1",
      "navigation https://elsewhere.test/",
      "navigation https://app.test/second.html",
      "request https://app.test/second.html GET",
      "content loaded 3",
  };
  EXPECT_EQ(host.Seen(), expectedSeen);

  const long controller = IndexOf(trace, "controller", {{"kind", "windowed"}, {"withOptions", true}});
  ASSERT_GE(controller, 0);
  EXPECT_EQ(trace[controller]["allowHostInputProcessing"], true);
  EXPECT_EQ(trace[controller]["defaultBackgroundColor"], Json::array({255, 10, 20, 30}));

  // Registration order, as the host made it.
  std::vector<std::string> handlers;
  for (const auto& event : Named(trace, "handler")) handlers.push_back(event["name"]);
  const std::vector<std::string> expectedHandlers = {
      "AcceleratorKeyPressed", "DocumentTitleChanged", "WebResourceRequested", "NavigationStarting",
      "PermissionRequested",   "ContainsFullScreenElementChanged", "WindowCloseRequested", "NewWindowRequested",
      "WebMessageReceived",    "DOMContentLoaded"};
  EXPECT_EQ(handlers, expectedHandlers);

  const auto settings = Named(trace, "setting");
  // Two settings are always made, the third only because Settings3 is offered here. The one not
  // checked by name, at index 1, is AreDevToolsEnabled.
  ASSERT_EQ(settings.size(), 3u);
  EXPECT_EQ(settings[0]["name"], "IsScriptEnabled");
  EXPECT_EQ(settings[0]["value"], true);
  EXPECT_EQ(settings[2]["name"], "AreBrowserAcceleratorKeysEnabled");
  EXPECT_EQ(settings[2]["value"], false);

  EXPECT_GE(IndexOf(trace, "filter", {{"uri", "https://app.test/*"}, {"context", "all"}, {"sourceKinds", 0xFFFFFFFFu}}), 0);
  const RECT& bounds = host.Bounds();
  EXPECT_GE(IndexOf(trace, "bounds", {{"rect", Json::array({bounds.left, bounds.top, bounds.right, bounds.bottom})}}), 0);
  EXPECT_GT(bounds.right, 0);

  // The first navigation: navigate, NavigationStarting, the document request, DOMContentLoaded.
  const long navigate = IndexOf(trace, "navigate", {{"uri", "https://app.test/index.html"}, {"source", "host"}});
  const long starting = IndexOf(trace, "navigation", {{"uri", "https://app.test/index.html"}, {"cancelled", false}});
  const long document = IndexOf(trace, "response", {{"uri", "https://app.test/index.html"}, {"status", 200}});
  const long loaded = IndexOf(trace, "domContentLoaded", {{"uri", "https://app.test/index.html"}});
  // The check for zero on navigate together with the strict order also proves that the other three
  // were found, since a missing one would be -1.
  EXPECT_TRUE(navigate >= 0 && navigate < starting && starting < document && document < loaded)
      << navigate << " " << starting << " " << document << " " << loaded;
  EXPECT_LT(IndexOf(trace, "visible", {{"value", true}}), loaded) << "traced while the handler runs";
  EXPECT_EQ(IndexOf(trace, "moveFocus", {{"reason", "programmatic"}}) >= 0, true);

  // Cancelled by the host: no request, no DOMContentLoaded; then a permitted one.
  EXPECT_GE(IndexOf(trace, "navigate", {{"uri", "https://elsewhere.test/"}, {"source", "page"}}), 0);
  EXPECT_GE(IndexOf(trace, "navigation", {{"uri", "https://elsewhere.test/"}, {"cancelled", true}}), 0);
  EXPECT_EQ(IndexOf(trace, "domContentLoaded", {{"uri", "https://elsewhere.test/"}}), -1);
  EXPECT_GE(IndexOf(trace, "domContentLoaded", {{"uri", "https://app.test/second.html"}, {"navigationId", 3}}), 0);

  ASSERT_EQ(host.AppMessages().size(), 1u);
  // Each entry holds the message first, then wParam and lParam as an inner pair.
  EXPECT_EQ(host.AppMessages()[0].first, 0x8001u);
  EXPECT_EQ(host.AppMessages()[0].second.first, 7u);
  EXPECT_EQ(host.AppMessages()[0].second.second, -9);
  EXPECT_GE(IndexOf(trace, "send", {{"msg", 0x8001}, {"result", 42}}), 0);

  const long snapshot = IndexOf(trace, "window");
  ASSERT_GE(snapshot, 0);
  EXPECT_EQ(trace[snapshot]["visible"], true);
  EXPECT_EQ(trace[snapshot]["title"], "Test host");
  // Masked, because the window's style has further bits by now, such as the one for being visible.
  EXPECT_EQ(trace[snapshot]["style"].get<uint32_t>() & WS_OVERLAPPEDWINDOW, static_cast<uint32_t>(WS_OVERLAPPEDWINDOW));
  // 32512 is the number of the standard arrow that Start gave the window class; a windowed host
  // registers no cursor handler that could change it.
  EXPECT_EQ(trace[snapshot]["classCursor"], 32512);
  EXPECT_EQ(trace.back()["event"], "done");
  EXPECT_EQ(host.Window(), nullptr) << "the stand-in closed the main window";
}

// Responses are read from the start to the end; the trace tells the body's length,
// digest and whether a file backs it. Requests outside every filter never reach the
// host, and a filter without source kinds covers documents only.
TEST_F(Standin, RequestsAndResponses) {
  // Serve opens this file during the run, so it has to exist before the host starts.
  WriteFile(L"file.txt", "abc");
  Script({{"steps",
           {{{"do", "request"}, {"uri", "https://app.test/data.bin"}, {"headers", {{"Range", "bytes=0-3"}}}},
            {{"do", "request"}, {"uri", "https://app.test/file.txt"}, {"method", "POST"}, {"context", "fetch"}},
            {{"do", "request"}, {"uri", "https://app.test/empty"}},
            {{"do", "request"}, {"uri", "https://app.test/none"}},
            {{"do", "request"}, {"uri", "https://other.test/x.png"}},
            {{"do", "request"}, {"uri", "https://app.test/worker.js"}, {"sourceKind", "serviceWorker"}}}}});
  SetVariable(L"STANDIN_WITHOUT", L"ICoreWebView2_22");  // the filter goes in without source kinds
  TestHost host(Options());
  RunHost(host);
  const auto trace = Trace();

  EXPECT_GE(IndexOf(trace, "filter", {{"uri", "https://app.test/*"}}), 0);
  EXPECT_FALSE(trace[IndexOf(trace, "filter")].contains("sourceKinds"));
  const auto responses = Named(trace, "response");
  ASSERT_EQ(responses.size(), 7u);  // the document and six steps

  // Index 0 is the start page's own document, so the response to step n stands at n + 1.
  const Json& memory = responses[1];
  EXPECT_EQ(memory["status"], 200);
  EXPECT_EQ(memory["reason"], "OK");
  EXPECT_EQ(memory["headers"], "Cache-Control: no-store\nContent-Type: text/plain");
  EXPECT_EQ(memory["bodyLength"], 5) << "read from the start although the host left it at the end";
  EXPECT_EQ(memory["bodySha256"], kHelloSha256);
  EXPECT_EQ(memory["bodyFromFile"], false);
  EXPECT_EQ(memory["step"], 0);

  const Json& file = responses[2];
  EXPECT_EQ(file["method"], "POST");
  EXPECT_EQ(file["bodyLength"], 3);
  EXPECT_EQ(file["bodySha256"], kAbcSha256);
  EXPECT_EQ(file["bodyFromFile"], true);

  EXPECT_EQ(responses[3]["status"], 416);
  EXPECT_EQ(responses[3]["hasBody"], false);
  EXPECT_EQ(responses[3]["bodyLength"], 0);
  EXPECT_EQ(responses[4]["noResponse"], true);
  EXPECT_EQ(responses[5]["unfiltered"], true);
  EXPECT_EQ(responses[6]["unfiltered"], true) << "a worker's request under a document-only filter";

  // The host saw the header by any letter case, and only the covered requests.
  const std::vector<std::string> requests = [&] {
    std::vector<std::string> lines;
    for (const auto& line : host.Seen())
      if (line.rfind("request ", 0) == 0) lines.push_back(line);
    return lines;
  }();
  const std::vector<std::string> expected = {
      "request https://app.test/index.html GET", "request https://app.test/data.bin GET range bytes=0-3",
      "request https://app.test/file.txt POST",  "request https://app.test/empty GET",
      "request https://app.test/none GET"};
  EXPECT_EQ(requests, expected);
}

// A request step with a repeat count raises its request that many times, each on a turn
// of the loop of its own (what the host posts while answering one is handled before the
// next), traces each with its repetition, then goes on with the next step. A repeat
// count below 1 is a malformed step.
TEST_F(Standin, RepeatedRequest) {
  Script({{"steps",
           {{{"do", "request"}, {"uri", "https://app.test/data.bin"}, {"repeat", 3}},
            {{"do", "request"}, {"uri", "https://app.test/data.bin"}, {"repeat", 0}},
            {{"do", "title"}, {"title", "after"}}}}});
  TestHost host(Options());
  std::vector<size_t> handledBefore;
  host.onRequest = [&] {
    // Notes how many posted messages had been handled when this request came in, then posts one
    // more. If the next request came without a turn of the loop in between, the count would not
    // have grown and the list 0, 1, 2, 3 would show a repeated number.
    handledBefore.push_back(host.AppMessages().size());
    PostMessageW(host.Window(), WM_APP, 0, 0);
  };
  RunHost(host);
  const auto trace = Trace();

  EXPECT_EQ(handledBefore, (std::vector<size_t>{0, 1, 2, 3})) << "the document request, then three repetitions";
  std::vector<Json> repetitions;
  for (const Json& response : Named(trace, "response")) {
    // The start page's document request has no "step" field and is left out, which leaves the
    // three repetitions of step 0.
    if (response.contains("step")) repetitions.push_back(response);
  }
  ASSERT_EQ(repetitions.size(), 3u);
  for (size_t i = 0; i < repetitions.size(); ++i) {
    EXPECT_EQ(repetitions[i]["step"], 0);
    EXPECT_EQ(repetitions[i]["repetition"], i);
    EXPECT_EQ(repetitions[i]["bodySha256"], kHelloSha256);
  }
  EXPECT_GE(IndexOf(trace, "scriptError", {{"step", 1}, {"do", "request"}}), 0);
  // Step 2 comes after the last repetition, and the malformed step 1 between them does not stop
  // the script.
  EXPECT_LT(IndexOf(trace, "response", {{"repetition", 2}}), IndexOf(trace, "title", {{"step", 2}}));
}

// A snapshot carries the process's figures, and they follow what the process holds:
// committed memory, a view of a mapping and handles taken between two snapshots show,
// and go once they are given back.
TEST_F(Standin, SnapshotCarriesTheProcessFigures) {
  Script({{"steps",
           {{{"do", "snapshot"}},
            {{"do", "post"}, {"message", "take"}},
            {{"do", "snapshot"}},
            {{"do", "post"}, {"message", "give back"}},
            {{"do", "snapshot"}}}}});
  // 8 MiB of private memory, a 1 MiB view and 20 events: amounts meant to stand out from what the
  // process allocates for itself between two snapshots.
  constexpr int64_t kMemory = 8 << 20;
  constexpr int64_t kView = 1 << 20;
  constexpr int64_t kEvents = 20;
  void* memory = nullptr;
  HANDLE mapping = nullptr;
  void* view = nullptr;
  std::vector<HANDLE> events;
  TestHost host(Options());
  host.onMessage = [&](const std::string& line) {
    // The blank after the word comes from the line's format, where " json" follows the text. It
    // makes the search match the whole message and not just its beginning.
    if (line.find("string take ") != std::string::npos) {
      // Committing is enough for the memory to count as private bytes; the pages need not be
      // written.
      memory = VirtualAlloc(nullptr, kMemory, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
      // The mapping is backed by the paging file, so no file is needed. Its handle is the one
      // added to the 20 events in the expected count of 21.
      mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kView, nullptr);
      view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
      for (int64_t i = 0; i < kEvents; ++i) events.push_back(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    } else if (line.find("string give back ") != std::string::npos) {
      VirtualFree(memory, 0, MEM_RELEASE);
      UnmapViewOfFile(view);
      CloseHandle(mapping);
      for (HANDLE event : events) CloseHandle(event);
    }
  };
  RunHost(host);
  ASSERT_NE(memory, nullptr);
  ASSERT_NE(view, nullptr);
  const auto snapshots = Named(Trace(), "window");
  ASSERT_EQ(snapshots.size(), 3u);

  const std::pair<const char*, int64_t> taken[] = {
      {"privateBytes", kMemory}, {"mappedBytes", kView}, {"handleCount", kEvents + 1}};
  for (const auto& [name, amount] : taken) {
    const int64_t before = snapshots[0][name], held = snapshots[1][name], after = snapshots[2][name];
    // Lower bounds, since other parts of the process may allocate as well. The middle snapshot is
    // compared with both neighbours, so the figures have to rise and then fall again.
    EXPECT_GE(held - before, amount) << name;
    EXPECT_GE(held - after, amount) << name;
  }
}

// A string and a non-string page message as the host reads them, the host's own
// posts (a text that is not JSON is refused), and directory handles posted as
// additional objects with a null slot kept in place.
TEST_F(Standin, MessagesAndDirectoryHandles) {
  Script({{"steps",
           {{{"do", "post"}, {"message", "{\"type\":\"wrapper-init\"}"}},
            {{"do", "post"}, {"json", {{"type", "object"}}}},
            {{"do", "post"}, {"message", "x"}, {"source", "https://elsewhere.test/"}}}}});
  TestHost host(Options());
  std::vector<HRESULT> posts;
  host.onMessage = [&](const std::string& line) {
    // The hook runs for all three posted messages, but only the first may trigger the host's
    // posts, or the counts below would not hold.
    if (line.find("wrapper-init") == std::string::npos) return;
    posts.push_back(host.WebView()->PostWebMessageAsJson(L"{\"type\":\"wrapper-init-response\"}"));
    posts.push_back(host.WebView()->PostWebMessageAsJson(L"not json"));
    ComPtr<ICoreWebView2Environment14> environment14;
    ComPtr<ICoreWebView2_23> webView23;
    ASSERT_EQ(host.Environment()->QueryInterface(IID_PPV_ARGS(&environment14)), S_OK);
    ASSERT_EQ(host.WebView()->QueryInterface(IID_PPV_ARGS(&webView23)), S_OK);
    // The middle slot is left null on purpose; it must reach the trace as null between the two
    // paths and not be dropped.
    ICoreWebView2FileSystemHandle* slots[3] = {};
    environment14->CreateWebFileSystemDirectoryHandle(L"C:\\app\\", COREWEBVIEW2_FILE_SYSTEM_HANDLE_PERMISSION_READ_WRITE,
                                                      &slots[0]);
    environment14->CreateWebFileSystemDirectoryHandle(L"C:\\app\\www\\",
                                                      COREWEBVIEW2_FILE_SYSTEM_HANDLE_PERMISSION_READ_WRITE, &slots[2]);
    ComPtr<ICoreWebView2ObjectCollection> collection;
    // The cast works because a COM interface pointer can be used as a pointer to IUnknown, from
    // which each interface derives.
    environment14->CreateObjectCollection(3, reinterpret_cast<IUnknown**>(slots), &collection);
    posts.push_back(webView23->PostWebMessageAsJsonWithAdditionalObjects(L"{\"type\":\"directory-handles\"}",
                                                                         collection.Get()));
    // The create calls handed the host one reference per handle, and these are given back once the
    // message is posted. The empty slot is skipped.
    for (auto* slot : slots)
      if (slot) slot->Release();
  };
  RunHost(host);
  const auto trace = Trace();

  const auto& seen = host.Seen();
  // The JSON form of a string message is the text quoted once more, so its inner quotes appear
  // escaped.
  EXPECT_NE(std::find(seen.begin(), seen.end(),
                      "message https://app.test/index.html string {\"type\":\"wrapper-init\"} json "
                      "\"{\\\"type\\\":\\\"wrapper-init\\\"}\""),
            seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(),
                      "message https://app.test/index.html not a string  json {\"type\":\"object\"}"),
            seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), "message https://elsewhere.test/ string x json \"x\""), seen.end());

  EXPECT_EQ(posts, (std::vector<HRESULT>{S_OK, E_INVALIDARG, S_OK}));
  const auto postJson = Named(trace, "postJson");
  // The refused text is traced too, with a "rejected" field that the accepted one lacks.
  ASSERT_EQ(postJson.size(), 2u);
  EXPECT_EQ(postJson[0]["json"], "{\"type\":\"wrapper-init-response\"}");
  EXPECT_FALSE(postJson[0].contains("rejected"));
  EXPECT_EQ(postJson[1]["json"], "not json");
  EXPECT_EQ(postJson[1]["rejected"], true);

  const auto handles = Named(trace, "directoryHandle");
  ASSERT_EQ(handles.size(), 2u);
  EXPECT_EQ(handles[0]["path"], "C:\\app\\");
  EXPECT_EQ(handles[0]["permission"], "readWrite");
  const long withObjects = IndexOf(trace, "postJsonWithObjects");
  ASSERT_GE(withObjects, 0);
  EXPECT_EQ(trace[withObjects]["json"], "{\"type\":\"directory-handles\"}");
  EXPECT_EQ(trace[withObjects]["objects"], Json::array({"C:\\app\\", nullptr, "C:\\app\\www\\"}));

  // The host's posts happen inside the handler, so before the step's own line.
  EXPECT_LT(IndexOf(trace, "postJson"), IndexOf(trace, "post", {{"step", 0}}));
  EXPECT_EQ(trace[IndexOf(trace, "post", {{"step", 1}})]["json"], Json({{"type", "object"}}));
}

// Title, full-screen element, new window, permission and the page's close request, as
// the handlers leave them.
TEST_F(Standin, PageEvents) {
  // With "keepOpen" the end of the steps does not close the window. That leaves the host's answer
  // to the close request as the cause of the closing checked below. The title holds a euro sign in
  // UTF-8, so it also tests the conversion to and from wide text.
  Script({{"keepOpen", true},
          {"steps",
           {{{"do", "title"}, {"title", "Hello \xE2\x82\xAC"}},
            {{"do", "fullscreenElement"}, {"value", true}},
            {{"do", "newWindow"}, {"uri", "https://example.test/page"}},
            {{"do", "permission"}, {"uri", "https://app.test/index.html"}, {"kind", "camera"}},
            {{"do", "permission"}, {"uri", "https://elsewhere.test/"}, {"kind", "microphone"}},
            {{"do", "snapshot"}},
            {{"do", "closeRequest"}}}}});
  TestHost host(Options());
  RunHost(host);
  const auto trace = Trace();

  const auto& seen = host.Seen();
  for (const char* line : {"title Hello \xE2\x82\xAC", "fullscreen true", "new window https://example.test/page"}) {
    EXPECT_NE(std::find(seen.begin(), seen.end(), line), seen.end()) << line;
  }
  EXPECT_GE(IndexOf(trace, "title", {{"title", "Hello \xE2\x82\xAC"}}), 0);
  EXPECT_GE(IndexOf(trace, "fullscreenElement", {{"value", true}}), 0);
  EXPECT_GE(IndexOf(trace, "newWindow", {{"uri", "https://example.test/page"}, {"handled", true}}), 0);
  EXPECT_GE(IndexOf(trace, "permission", {{"kind", "camera"}, {"state", "allow"}}), 0);
  EXPECT_GE(IndexOf(trace, "permission", {{"kind", "microphone"}, {"state", "default"}}), 0);
  EXPECT_EQ(trace[IndexOf(trace, "window")]["title"], "Hello \xE2\x82\xAC");
  EXPECT_GE(IndexOf(trace, "closeRequest"), 0);
  EXPECT_EQ(host.Window(), nullptr) << "closed by the host's handler, not by the end of the script";
  EXPECT_EQ(IndexOf(trace, "done"), -1);
}

// F12: the host's handler opens the developer tools; without a handler (or with the
// browser's keys on) the browser opens them itself, as AreDevToolsEnabled allows.
TEST_F(Standin, AcceleratorKeys) {
  const struct {
    const wchar_t* without;
    bool devtools;
    const char* source;  // where the developer tools come from, or null
  } cases[] = {
      {L"", true, "host"},
      {L"", false, nullptr},
      {L"ICoreWebView2Settings3", true, "browser"},  // no handler, browser keys left on
      {L"ICoreWebView2Settings3", false, nullptr},
  };
  // Set once for all rows, as only the environment and the options vary. The key codes are given
  // as a number and as a hexadecimal text, and both must be read; 0x7B is F12 and 0x41 is the
  // letter A.
  Script({{"steps", {{{"do", "key"}, {"vk", 0x7B}}, {{"do", "key"}, {"vk", "0x41"}}}}});
  for (const auto& c : cases) {
    const std::string label = Narrow(c.without) + (c.devtools ? " devtools" : " no devtools");
    // Each row counts the lines of its own run, so the trace has to start anew.
    std::filesystem::remove(trace_);
    SetVariable(L"STANDIN_WITHOUT", c.without);
    HostOptions options = Options();
    options.devtools = c.devtools;
    TestHost host(options);
    RunHost(host);
    const auto trace = Trace();
    const auto keys = Named(trace, "key");
    ASSERT_EQ(keys.size(), 2u) << label;
    EXPECT_EQ(keys[0]["vk"], 0x7B);
    EXPECT_EQ(keys[1]["vk"], 0x41);
    EXPECT_EQ(keys[0].contains("noHandler"), std::wstring(c.without) == L"ICoreWebView2Settings3") << label;
    const auto devtools = Named(trace, "devtools");
    if (c.source == nullptr) {
      EXPECT_TRUE(devtools.empty()) << label;
    } else {
      ASSERT_EQ(devtools.size(), 1u) << label;
      // Exactly one line is allowed: the second key must open nothing, and host and browser must
      // not both react to F12.
      EXPECT_EQ(devtools[0]["source"], c.source) << label;
      EXPECT_EQ(devtools[0]["opened"], true) << label;
    }
  }
}

// A composition controller, made with options through Environment10 and without them
// through Environment3: cursor changes, mouse and pointer input and the root visual.
TEST_F(Standin, CompositionControllerInputAndCursor) {
  // One system cursor and one custom cursor, each followed by a snapshot, so the two "window"
  // lines show what the handler did with each.
  Script({{"steps", {{{"do", "cursor"}, {"systemCursorId", 32513}}, {{"do", "snapshot"}},
                     {{"do", "cursor"}, {"systemCursorId", 0}}, {{"do", "snapshot"}}}}});
  for (bool withOptions : {true, false}) {
    std::filesystem::remove(trace_);
    SetVariable(L"STANDIN_WITHOUT", withOptions ? L"" : L"ICoreWebView2Environment10");
    HostOptions options = Options();
    options.composition = true;
    TestHost host(options);
    HRESULT pointerInfoResult = E_FAIL;
    // The address is kept as a number because the object may be gone by the time the trace is
    // compared with it.
    uintptr_t rootTarget = 0;
    host.afterSetUp = [&] {
      ICoreWebView2CompositionController* composition = host.Composition();
      ASSERT_NE(composition, nullptr);
      // The target is passed as a plain IUnknown, so any COM object will do; a callback is simply
      // the easiest one to make here.
      auto target = Callback<ICoreWebView2WindowCloseRequestedEventHandler>([](ICoreWebView2*, IUnknown*) { return S_OK; });
      composition->put_RootVisualTarget(target.Get());
      rootTarget = reinterpret_cast<uintptr_t>(static_cast<IUnknown*>(target.Get()));
      // The wheel distance is signed but travels in an unsigned field: -120 becomes 0xFFFFFF88,
      // which is the "mouseData" value expected in the trace.
      composition->SendMouseInput(COREWEBVIEW2_MOUSE_EVENT_KIND_WHEEL, COREWEBVIEW2_MOUSE_EVENT_VIRTUAL_KEYS_SHIFT,
                                  static_cast<UINT32>(-120), {12, 34});
      ComPtr<ICoreWebView2Environment3> environment3;
      ASSERT_EQ(host.Environment()->QueryInterface(IID_PPV_ARGS(&environment3)), S_OK);
      ComPtr<ICoreWebView2PointerInfo> info;
      pointerInfoResult = environment3->CreateCoreWebView2PointerInfo(&info);
      ASSERT_TRUE(info);
      info->put_PointerKind(3);  // PT_PEN
      info->put_PointerId(7);
      info->put_PixelLocation({5, 6});
      info->put_PenPressure(512);
      info->put_PenTiltX(-20);
      composition->SendPointerInput(COREWEBVIEW2_POINTER_EVENT_KIND_DOWN, info.Get());
    };
    RunHost(host);
    const auto trace = Trace();
    const std::string label = withOptions ? "with options" : "without options";

    const long controller = IndexOf(trace, "controller", {{"kind", "composition"}, {"withOptions", withOptions}});
    ASSERT_GE(controller, 0) << label;
    // Without an options object nobody sets the colour, and the trace shows the default, opaque
    // white.
    EXPECT_EQ(trace[controller]["defaultBackgroundColor"],
              withOptions ? Json::array({255, 10, 20, 30}) : Json::array({255, 255, 255, 255}))
        << label;
    EXPECT_EQ(trace[controller]["allowHostInputProcessing"], withOptions) << label;
    const auto& seen = host.Seen();
    EXPECT_NE(std::find(seen.begin(), seen.end(), "composition controller"), seen.end()) << label;
    EXPECT_NE(std::find(seen.begin(), seen.end(), "cursor 32513"), seen.end()) << label;
    EXPECT_GE(IndexOf(trace, "cursor", {{"call", "get_SystemCursorId"}, {"value", 32513}}), 0) << label;
    EXPECT_GE(IndexOf(trace, "cursorChanged", {{"systemCursorId", 32513}}), 0) << label;
    EXPECT_GE(IndexOf(trace, "cursor", {{"call", "get_Cursor"}, {"custom", true}}), 0) << label;
    const auto windows = Named(trace, "window");
    ASSERT_EQ(windows.size(), 2u) << label;
    EXPECT_EQ(windows[0]["classCursor"], 32513) << label;
    EXPECT_EQ(windows[1]["classCursor"], "custom") << label;

    char targetId[24];
    std::snprintf(targetId, sizeof targetId, "0x%016llX", static_cast<unsigned long long>(rootTarget));
    EXPECT_GE(IndexOf(trace, "rootVisualTarget", {{"set", true}, {"target", targetId}}), 0) << label;
    // The kinds are the numbers of the window messages: 0x20A is WM_MOUSEWHEEL and, below, 0x246
    // is WM_POINTERDOWN. Virtual key 4 is the Shift flag.
    EXPECT_GE(IndexOf(trace, "mouseInput",
                      {{"kind", 0x20A}, {"virtualKeys", 4}, {"mouseData", 0xFFFFFF88u}, {"point", Json::array({12, 34})}}),
              0)
        << label;
    EXPECT_EQ(pointerInfoResult, S_OK) << label;
    const long pointer = IndexOf(trace, "pointerInput", {{"kind", 0x246}});
    ASSERT_GE(pointer, 0) << label;
    const Json& info = trace[pointer]["info"];
    EXPECT_EQ(info["pointerKind"], 3);
    EXPECT_EQ(info["pointerId"], 7);
    EXPECT_EQ(info["pixelLocation"], Json::array({5, 6}));
    EXPECT_EQ(info["penPressure"], 512);
    EXPECT_EQ(info["penTiltX"], -20);
  }
}

// STANDIN_FAIL makes put_RootVisualTarget fail with the HRESULT given (E_FAIL without
// one), every time, and the controller keeps no target; a value it cannot read fails
// nothing and says so once.
TEST_F(Standin, FailMakesTheRootVisualTargetFail) {
  struct Case {
    const wchar_t* fail;
    HRESULT result;
    const char* configError;
  };
  // The code may be written in hexadecimal or in decimal: -2147024882 is 0x8007000E, that is
  // E_OUTOFMEMORY. The last two rows hold an unknown call and an unreadable code; both must leave
  // the calls succeeding and cause one "configError" line.
  const Case cases[] = {
      {L"put_RootVisualTarget:0x887A0005", static_cast<HRESULT>(0x887A0005), nullptr},
      {L"put_RootVisualTarget", E_FAIL, nullptr},
      {L"put_RootVisualTarget:-2147024882", E_OUTOFMEMORY, nullptr},
      {L"put_Bounds", S_OK, "unknown call \"put_Bounds\""},
      {L"put_RootVisualTarget:later", S_OK, "not an HRESULT: \"later\""},
  };
  for (const Case& c : cases) {
    const std::string label = Narrow(c.fail);
    std::filesystem::remove(trace_);
    SetVariable(L"STANDIN_FAIL", c.fail);
    HostOptions options = Options();
    options.composition = true;
    TestHost host(options);
    std::vector<HRESULT> results;
    ComPtr<IUnknown> kept;
    host.afterSetUp = [&] {
      ICoreWebView2CompositionController* composition = host.Composition();
      ASSERT_NE(composition, nullptr);
      auto target = Callback<ICoreWebView2WindowCloseRequestedEventHandler>([](ICoreWebView2*, IUnknown*) { return S_OK; });
      results.push_back(composition->put_RootVisualTarget(target.Get()));
      results.push_back(composition->put_RootVisualTarget(nullptr));
      // The call before this one cleared the target, so it is set again. Only then does the
      // getter's answer tell whether the controller keeps a target.
      composition->put_RootVisualTarget(target.Get());
      composition->get_RootVisualTarget(&kept);
    };
    RunHost(host);
    const auto trace = Trace();
    EXPECT_EQ(results, (std::vector<HRESULT>{c.result, c.result})) << label;
    EXPECT_EQ(kept != nullptr, c.result == S_OK) << label;
    const auto lines = Named(trace, "rootVisualTarget");
    // All three calls are traced, whether they succeed or not.
    ASSERT_EQ(lines.size(), 3u) << label;
    for (const Json& line : lines) {
      if (c.result == S_OK) {
        EXPECT_FALSE(line.contains("injected")) << label;
      } else {
        char hex[16];
        // The cast to an unsigned type gives the eight hexadecimal digits of a failure code, such
        // as 0x80004005 for E_FAIL, in the form the trace uses.
        std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(c.result));
        EXPECT_EQ(line["result"], hex) << label;
        EXPECT_EQ(line["injected"], true) << label;
      }
    }
    const auto errors = Named(trace, "configError");
    if (c.configError) {
      ASSERT_EQ(errors.size(), 1u) << label;
      EXPECT_EQ(errors[0]["message"], c.configError) << label;
    } else {
      EXPECT_TRUE(errors.empty()) << label;
    }
  }
}

// Every published slot holds a method of the stand-in: one it does not emulate answers
// E_NOTIMPL and names itself in the trace, on every object and at every level of a chain.
TEST_F(Standin, UnemulatedMethodsAnswerNotImplementedAndSayWhich) {
  // No script is set, so the run has no steps and ends by itself after the start page. The calls
  // under test are made from the afterSetUp hook.
  HostOptions options = Options();
  options.composition = true;
  TestHost host(options);
  std::vector<HRESULT> results;
  host.afterSetUp = [&] {
    ICoreWebView2* webView = host.WebView();
    ComPtr<ICoreWebView2_3> webView3;
    ComPtr<ICoreWebView2Controller> controller;
    ComPtr<ICoreWebView2Settings> settings;
    ComPtr<ICoreWebView2Settings4> settings4;
    ASSERT_EQ(webView->QueryInterface(IID_PPV_ARGS(&webView3)), S_OK);
    ASSERT_EQ(host.Composition()->QueryInterface(IID_PPV_ARGS(&controller)), S_OK);
    ASSERT_EQ(webView->get_Settings(&settings), S_OK);
    ASSERT_EQ(settings.As(&settings4), S_OK);
    double zoom = 0;
    BOOL value = FALSE;
    EventRegistrationToken token = {};
    // Expressions in a braced list are evaluated from left to right, so the calls happen in this
    // order and the "notImplemented" lines can be compared as a sequence.
    results = {webView->Reload(), webView3->TrySuspend(nullptr), controller->get_ZoomFactor(&zoom),
               host.Environment()->add_NewBrowserVersionAvailable(nullptr, &token),
               settings4->get_IsPasswordAutosaveEnabled(&value)};
  };
  RunHost(host);
  EXPECT_EQ(results, std::vector<HRESULT>(5, E_NOTIMPL));
  std::vector<std::pair<std::string, std::string>> reported;
  for (const Json& event : Named(Trace(), "notImplemented")) {
    reported.emplace_back(event["interface"], event["method"]);
  }
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"ICoreWebView2", "Reload"},
      {"ICoreWebView2_3", "TrySuspend"},
      {"ICoreWebView2Controller", "get_ZoomFactor"},
      {"ICoreWebView2Environment", "add_NewBrowserVersionAvailable"},
      {"ICoreWebView2Settings4", "get_IsPasswordAutosaveEnabled"},
  };
  EXPECT_EQ(reported, expected);
}

// A relative mouse move made with SendInput reaches the window as WM_INPUT.
TEST_F(Standin, MouseStepArrivesAsRawInput) {
  Script({{"steps", {{{"do", "mouse"}, {"dx", 5}, {"dy", -3}}, {{"do", "mouse"}, {"dx", -2}, {"dy", 6}}}}});
  HostOptions options = Options();
  options.rawMouse = true;
  TestHost host(options);
  RunHost(host);
  EXPECT_GE(IndexOf(Trace(), "mouse", {{"dx", 5}, {"dy", -3}, {"sent", true}}), 0);
  // Wine may first report the pointer's starting position as one sample, and reports
  // moves without motion; the script's moves are the last two with motion.
  std::vector<std::pair<long, long>> moves;
  for (const POINT& move : host.RawMoves()) {
    if (move.x != 0 || move.y != 0) moves.emplace_back(move.x, move.y);
  }
  // Needed before the index below, which would wrap around with fewer than two moves.
  ASSERT_GE(moves.size(), 2u);
  EXPECT_EQ(moves[moves.size() - 2], std::make_pair(5L, -3L));
  EXPECT_EQ(moves.back(), std::make_pair(-2L, 6L));
}

// STANDIN_WITHOUT makes QueryInterface refuse exactly the interfaces it names, as an
// older runtime would; every other number of the same chain is still offered. The
// controller follows what the host could reach: without Environment10 it is made
// without options, without ControllerOptions4 with options left at their defaults.
TEST_F(Standin, WithoutRemovesNamedInterfaces) {
  struct Query {
    const char* name;
    // A pointer to the interface's id, so that one loop can query them all; the next field selects
    // the object in the array that the hook builds.
    const IID* iid;
    int object;  // 0 environment, 1 web view, 2 settings
  };
  const Query queries[] = {
      {"ICoreWebView2Environment3", &IID_ICoreWebView2Environment3, 0},
      {"ICoreWebView2Environment10", &IID_ICoreWebView2Environment10, 0},
      {"ICoreWebView2Environment14", &IID_ICoreWebView2Environment14, 0},
      {"ICoreWebView2_2", &IID_ICoreWebView2_2, 1},
      {"ICoreWebView2_22", &IID_ICoreWebView2_22, 1},
      {"ICoreWebView2_23", &IID_ICoreWebView2_23, 1},
      {"ICoreWebView2Settings3", &IID_ICoreWebView2Settings3, 2},
      {"ICoreWebView2Settings5", &IID_ICoreWebView2Settings5, 2},
      {"ICoreWebView2Settings6", &IID_ICoreWebView2Settings6, 2},
      {"ICoreWebView2Settings8", &IID_ICoreWebView2Settings8, 2},
  };
  // refused lists names in the order of queries, because the hook collects them that way.
  // ControllerOptions4 is not among the queries; its absence shows only in optionsSet. One row has
  // a blank after a comma, which the list must tolerate.
  const struct {
    std::string without;
    std::vector<std::string> refused;
    bool withOptions;
    bool optionsSet;
  } cases[] = {
      {"", {}, true, true},
      {"ICoreWebView2Environment14, ICoreWebView2_23,ICoreWebView2Settings8,ICoreWebView2ControllerOptions4",
       {"ICoreWebView2Environment14", "ICoreWebView2_23", "ICoreWebView2Settings8"}, true, false},
      {"ICoreWebView2Environment10", {"ICoreWebView2Environment10"}, false, false},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(trace_);
    SetVariable(L"STANDIN_WITHOUT", Utf8ToWide(c.without));
    TestHost host(Options());
    std::vector<std::string> refused;
    host.afterSetUp = [&] {
      ComPtr<ICoreWebView2Settings> settings;
      host.WebView()->get_Settings(&settings);
      // Plain pointers in the order of Query::object. The host and the local settings pointer keep
      // the objects alive while the loop uses them.
      IUnknown* objects[] = {host.Environment(), host.WebView(), settings.Get()};
      for (const Query& query : queries) {
        ComPtr<IUnknown> result;
        // The result is held as IUnknown whatever interface was asked for, since it is only tested
        // for null and released.
        const HRESULT hr = objects[query.object]->QueryInterface(*query.iid, reinterpret_cast<void**>(result.GetAddressOf()));
        if (hr == E_NOINTERFACE) {
          EXPECT_FALSE(result);
          refused.push_back(query.name);
        } else {
          EXPECT_EQ(hr, S_OK) << query.name;
        }
      }
    };
    RunHost(host);
    EXPECT_EQ(refused, c.refused) << c.without;
    const auto trace = Trace();
    const long controller = IndexOf(trace, "controller", {{"kind", "windowed"}, {"withOptions", c.withOptions}});
    ASSERT_GE(controller, 0) << c.without;
    EXPECT_EQ(trace[controller]["allowHostInputProcessing"], c.optionsSet) << c.without;
    EXPECT_EQ(trace[controller]["defaultBackgroundColor"],
              c.optionsSet ? Json::array({255, 10, 20, 30}) : Json::array({255, 255, 255, 255}))
        << c.without;
  }
}

// A stalled script is ended by the watchdog, which closes the main window, also when the
// host never made a controller.
TEST_F(Standin, WatchdogEndsAStalledRun) {
  // In the second round the host stops after the environment, so no page is ever opened and no
  // step begins.
  for (bool createController : {true, false}) {
    std::filesystem::remove(trace_);
    // Long enough for the set-up to reach step 0 on a loaded machine, short against the
    // step's own wait.
    Script({{"watchdogMs", 2000}, {"steps", {{{"do", "wait"}, {"ms", 60000}}}}});
    HostOptions options = Options();
    options.createController = createController;
    TestHost host(options);
    const ULONGLONG started = GetTickCount64();
    RunHost(host);
    // The limit lies between the watchdog's 2 seconds and the step's 60, with room for a slow
    // machine, and below the 30 seconds after which Run itself gives up.
    EXPECT_LT(GetTickCount64() - started, 10000u) << createController;
    const auto trace = Trace();
    const long watchdog = IndexOf(trace, "watchdog", {{"ms", 2000}});
    ASSERT_GE(watchdog, 0) << createController;
    // A stalled step is named by its number; without a controller no step was running, and the
    // field is null.
    EXPECT_EQ(trace[watchdog]["step"], createController ? Json(0) : Json(nullptr));
    EXPECT_EQ(IndexOf(trace, "done"), -1);
    EXPECT_EQ(host.Window(), nullptr);
  }
}

// A script that does not parse plays as one without steps; an unknown step is reported
// and the script goes on.
TEST_F(Standin, ScriptErrorsAreTracedAndTheRunEnds) {
  ScriptText("{\"steps\": [");
  {
    // The inner block destroys the first host before the trace is read and the second host is
    // started.
    TestHost host(Options());
    RunHost(host);
  }
  auto trace = Trace();
  EXPECT_GE(IndexOf(trace, "scriptError"), 0);
  // The script error has been checked to exist just above, so this comparison also proves that
  // "done" was traced after it.
  EXPECT_LT(IndexOf(trace, "scriptError"), IndexOf(trace, "done"));

  std::filesystem::remove(trace_);
  Script({{"steps", {{{"do", "bogus"}}, {{"do", "title"}, {"title", "after"}}}}});
  {
    TestHost host(Options());
    RunHost(host);
  }
  trace = Trace();
  EXPECT_GE(IndexOf(trace, "scriptError", {{"step", 0}, {"do", "bogus"}}), 0);
  // The step after the unknown one keeps its own number, 1, so a faulty step still counts in the
  // numbering.
  EXPECT_GE(IndexOf(trace, "title", {{"step", 1}, {"title", "after"}}), 0);
  EXPECT_GE(IndexOf(trace, "done"), 0);
}

}  // namespace
