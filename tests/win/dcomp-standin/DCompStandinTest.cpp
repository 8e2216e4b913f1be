// Loads the stand-in dcomp.dll from its folder and drives it as the host's visual
// hosting does: a real Direct3D 11 device of Wine's, its DXGI device, then the
// composition device, a target for a window of our own, a visual, the root and the
// commit. Checks what each call answers and what the trace says.

#include <gtest/gtest.h>

#include <windows.h>

#include <d3d11.h>
#include <dcomp.h>
#include <dxgi.h>
#include <wrl/client.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TextConversion.h"

using Microsoft::WRL::ComPtr;
using Json = nlohmann::json;

namespace {

using CreateDeviceFunction = HRESULT(WINAPI*)(IDXGIDevice*, REFIID, void**);

// The trace is compared with this as plain text, so the braces and the upper-case digits count.
const char kDeviceIid[] = "{C37EA93A-E7AA-450D-B16F-9746CB0407F3}";
const wchar_t kWindowClass[] = L"DCompStandinTestWindow";
const HRESULT kWindowAlreadyComposed = static_cast<HRESULT>(0x88980800);

// Formats a pointer as the trace writes object identities: 16 upper-case digits whatever the
// process width, so 0x1A2B00 becomes "0x00000000001A2B00". Going through uintptr_t widens a 32-bit
// pointer without sign extension.
std::string Hex(const void* pointer) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(pointer)));
  return text;
}

// Formats a result as the trace does, so E_FAIL becomes "0x80004005". The unsigned cast keeps the
// bits of a negative HRESULT.
std::string HexResult(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

// Reads the reference count without changing it: Release returns the count left after undoing the
// AddRef. The object must not be null.
ULONG References(IUnknown* object) {
  object->AddRef();
  return object->Release();
}

// The stand-in as the tests' process loads it: from the dcomp-standin folder beside the
// test program, whatever Wine would pick for the name "dcomp.dll".
CreateDeviceFunction StandinCreateDevice() {
  // Runs once per process and never unloads the module, so the pointer stays valid for all tests.
  // A failed load is remembered as null too, and SetUp reports it.
  static CreateDeviceFunction function = [] {
    wchar_t program[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    std::wstring path(program, length);
    // Keeps everything up to and including the last backslash: "C:\out\tests.exe" leads to
    // "C:\out\dcomp-standin\dcomp.dll".
    path = path.substr(0, path.find_last_of(L'\\') + 1) + L"dcomp-standin\\dcomp.dll";
    HMODULE module = LoadLibraryW(path.c_str());
    return module ? reinterpret_cast<CreateDeviceFunction>(
                        reinterpret_cast<void*>(GetProcAddress(module, "DCompositionCreateDevice")))
                  : nullptr;
  }();
  return function;
}

// The objects of one chain, as the host keeps them.
struct Chain {
  // Members are released in reverse order when a chain goes out of scope: visual, target, then
  // device.
  ComPtr<IDCompositionDevice> device;
  ComPtr<IDCompositionTarget> target;
  ComPtr<IDCompositionVisual> visual;
};

// Gives each test its own trace file, Direct3D device and window. The two STANDIN_ variables
// belong to the whole process, so tests of this fixture cannot run side by side in one process.
class DCompStandin : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test name and process id keep runs in separate processes apart. The trailing backslash
    // lets file names be appended directly.
    folder_ = std::wstring(temp) + L"dcomp-standin-" + Utf8ToWide(info->name()) + L"-" +
              std::to_wstring(GetCurrentProcessId()) + L"\\";
    // Trace lines are appended, so a file left by an earlier process with the same id would mix
    // into this test's trace.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    trace_ = folder_ + L"trace.jsonl";
    SetEnvironmentVariableW(L"STANDIN_TRACE", trace_.c_str());
    // A value inherited from the caller's environment would otherwise reach tests that expect
    // every call to succeed.
    SetEnvironmentVariableW(L"STANDIN_DCOMP_FAIL", nullptr);

    createDevice_ = StandinCreateDevice();
    // A fatal failure in SetUp skips the test body but not TearDown, which may therefore run with
    // window_ still null.
    ASSERT_NE(createDevice_, nullptr) << "the stand-in dcomp.dll did not load";
    ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                                nullptr, 0, D3D11_SDK_VERSION, &d3dDevice_, nullptr, nullptr),
              S_OK);
    ASSERT_EQ(d3dDevice_.As(&dxgiDevice_), S_OK);

    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    // The result is not checked: from the second test on, the class already exists in the process
    // and the first registration still serves.
    RegisterClassExW(&windowClass);
    // The window is never shown; the tests only need a valid handle to compose on.
    window_ = CreateWindowExW(0, kWindowClass, L"", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window_, nullptr);
  }

  void TearDown() override {
    // Chains are locals of the test bodies, so their final releases are done before the window and
    // the trace variable go.
    DestroyWindow(window_);
    SetEnvironmentVariableW(L"STANDIN_DCOMP_FAIL", nullptr);
    SetEnvironmentVariableW(L"STANDIN_TRACE", nullptr);
    // With an error code, a folder that cannot be deleted does not throw out of TearDown.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // The host's chain, step by step, up to the first failure. Returns the failing call's
  // result, or S_OK.
  HRESULT Build(Chain& chain) {
    // Taking the address of a ComPtr first releases what it holds, so a reused chain would lose
    // its old objects. Each later step runs only if all before it succeeded, which makes a failing
    // call the last one traced.
    HRESULT result = createDevice_(dxgiDevice_.Get(), __uuidof(IDCompositionDevice), &chain.device);
    if (SUCCEEDED(result)) result = chain.device->CreateTargetForHwnd(window_, TRUE, &chain.target);
    if (SUCCEEDED(result)) result = chain.device->CreateVisual(&chain.visual);
    if (SUCCEEDED(result)) result = chain.target->SetRoot(chain.visual.Get());
    if (SUCCEEDED(result)) result = chain.device->Commit();
    return result;
  }

  // Reads the file anew on each call, so a result is a snapshot of that moment. A missing file
  // gives an empty list; a line that is not JSON throws and fails the test.
  std::vector<Json> Trace() const {
    std::vector<Json> events;
    std::ifstream file{std::filesystem::path(trace_)};
    std::string line;
    while (std::getline(file, line)) {
      events.push_back(Json::parse(line));
    }
    return events;
  }

  // The trace lines of one event, without their tick (checked on its own once).
  std::vector<Json> Lines(const std::string& event) const {
    std::vector<Json> found;
    // Taken by value because the tick is erased from it.
    for (Json line : Trace()) {
      if (line["event"] == event) {
        line.erase("tick");
        found.push_back(line);
      }
    }
    return found;
  }

  // A line of our own in the same trace file, written as another stand-in writes.
  void Mark(const std::string& name) const {
    std::ofstream(std::filesystem::path(trace_), std::ios::app) << Json{{"event", name}}.dump() << "\n";
  }

  std::wstring folder_;
  std::wstring trace_;
  CreateDeviceFunction createDevice_ = nullptr;
  ComPtr<ID3D11Device> d3dDevice_;
  ComPtr<IDXGIDevice> dxgiDevice_;
  HWND window_ = nullptr;
};

TEST_F(DCompStandin, ChainIsTracedWithArgumentsAndIdentitiesInCallOrder) {
  // Baseline for the checks that the chain takes one reference and gives it back at the end.
  const ULONG dxgiReferences = References(dxgiDevice_.Get());
  Chain chain;
  ASSERT_EQ(createDevice_(dxgiDevice_.Get(), __uuidof(IDCompositionDevice), &chain.device), S_OK);
  EXPECT_EQ(References(dxgiDevice_.Get()), dxgiReferences + 1) << "the device holds its DXGI device";
  ASSERT_EQ(chain.device->CreateTargetForHwnd(window_, TRUE, &chain.target), S_OK);
  ASSERT_EQ(chain.device->CreateVisual(&chain.visual), S_OK);
  Mark("between");
  ASSERT_EQ(chain.target->SetRoot(chain.visual.Get()), S_OK);
  ASSERT_EQ(chain.device->Commit(), S_OK);

  const std::string device = Hex(chain.device.Get());
  const std::string target = Hex(chain.target.Get());
  const std::string visual = Hex(chain.visual.Get());
  // The trace gives the window as a number, unlike the objects, which are hexadecimal strings.
  const uint64_t window = reinterpret_cast<uintptr_t>(window_);
  const std::vector<Json> expected = {
      {{"event", "dcomp"}, {"call", "createDevice"}, {"dxgiDevice", true}, {"iid", kDeviceIid}, {"device", device},
       {"result", "0x00000000"}},
      {{"event", "dcomp"}, {"call", "createTargetForHwnd"}, {"device", device}, {"window", window},
       {"windowClass", "DCompStandinTestWindow"}, {"topmost", true}, {"target", target}, {"result", "0x00000000"}},
      {{"event", "dcomp"}, {"call", "createVisual"}, {"device", device}, {"visual", visual}, {"result", "0x00000000"}},
      {{"event", "between"}},
      {{"event", "dcomp"}, {"call", "setRoot"}, {"target", target}, {"visual", visual}, {"result", "0x00000000"}},
      {{"event", "dcomp"}, {"call", "commit"}, {"device", device}, {"result", "0x00000000"}},
  };
  std::vector<Json> lines;
  for (Json line : Trace()) {
    if (line["event"] == "dcomp") {
      ASSERT_TRUE(line.contains("tick")) << line;
      line.erase("tick");
    }
    lines.push_back(line);
  }
  EXPECT_EQ(lines, expected);

  // The target holds its root: the visual goes with the target, the DXGI device's
  // reference with the device.
  chain.visual.Reset();
  // Still just the five calls of the chain, with no finalRelease; Lines leaves out the "between"
  // line.
  EXPECT_EQ(Lines("dcomp").size(), 5u) << "the visual went while it was the root";
  chain.target.Reset();
  chain.device.Reset();
  const std::vector<Json> all = Lines("dcomp");
  // Skips those five calls. The target's line comes before its visual's, and the device is last
  // because it was reset last.
  EXPECT_EQ(std::vector<Json>(all.begin() + 5, all.end()),
            std::vector<Json>({{{"event", "dcomp"}, {"call", "finalRelease"}, {"target", target}},
                               {{"event", "dcomp"}, {"call", "finalRelease"}, {"visual", visual}},
                               {{"event", "dcomp"}, {"call", "finalRelease"}, {"device", device}}}));
  EXPECT_EQ(References(dxgiDevice_.Get()), dxgiReferences);
}

// STANDIN_DCOMP_FAIL=<call>[:<HRESULT>] fails that call, and that call only, with the
// HRESULT (E_FAIL by default; hexadecimal or signed decimal), handing nothing out.
TEST_F(DCompStandin, InjectedFailureFailsTheNamedCallOnly) {
  struct Case {
    const wchar_t* value;
    const char* call;
    HRESULT expected;
  };
  // Covers the default and each spelling of a number: -2147024882 is 0x8007000E, and 2147942405,
  // too large for a signed 32-bit value, is 0x80070005. Hexadecimal digits may be lower case.
  const Case cases[] = {
      {L"createDevice", "createDevice", E_FAIL},
      {L"createTargetForHwnd:0x80070578", "createTargetForHwnd", static_cast<HRESULT>(0x80070578)},
      {L"createVisual:-2147024882", "createVisual", E_OUTOFMEMORY},
      {L"setRoot:0x887a0005", "setRoot", static_cast<HRESULT>(0x887A0005)},
      {L"commit:2147942405", "commit", E_ACCESSDENIED},
  };
  // Must match the order of the calls in Build.
  const std::vector<std::string> order = {"createDevice", "createTargetForHwnd", "createVisual", "setRoot", "commit"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // The previous chain ended with its loop pass, so its finalRelease lines went into the file
    // deleted here. The library stays loaded throughout and has to notice both the new file and
    // the new variable value.
    std::filesystem::remove(trace_);
    SetEnvironmentVariableW(L"STANDIN_DCOMP_FAIL", c.value);
    Chain chain;
    EXPECT_EQ(Build(chain), c.expected);
    const std::string call = c.call;
    // setRoot and commit have no out parameter to check.
    if (call == "createDevice") {
      EXPECT_EQ(chain.device, nullptr);
    } else if (call == "createTargetForHwnd") {
      EXPECT_EQ(chain.target, nullptr);
    } else if (call == "createVisual") {
      EXPECT_EQ(chain.visual, nullptr);
    }

    std::vector<std::string> calls;
    for (const Json& line : Lines("dcomp")) {
      // These lines carry no result and are no step of the chain.
      if (line["call"] == "finalRelease") continue;
      calls.push_back(line["call"]);
      const bool failing = line["call"] == call;
      EXPECT_EQ(line["result"], failing ? HexResult(c.expected) : "0x00000000") << line;
      // A line without the key counts as not injected.
      EXPECT_EQ(line.value("injected", false), failing) << line;
    }
    // One past the failing call: for createVisual, at index 2, the first three names are expected.
    // The name must be in order, or this would step beyond the end.
    const auto through = std::find(order.begin(), order.end(), call) + 1;
    EXPECT_EQ(calls, std::vector<std::string>(order.begin(), through));
  }
}

// A value that names no call or carries no HRESULT is traced before every call's line
// and makes nothing fail.
TEST_F(DCompStandin, MisreadFailureVariableIsTracedAndFailsNothing) {
  // In turn: only the start of a call's name, a symbolic name for a number, a value of 33 bits,
  // nothing after the colon, and a space before the digits.
  for (const wchar_t* value : {L"createTarget", L"commit:E_FAIL", L"commit:0x1FFFFFFFF", L"commit:", L"commit: 5"}) {
    const std::string text = WideToUtf8(value);
    SCOPED_TRACE(text);
    std::filesystem::remove(trace_);
    SetEnvironmentVariableW(L"STANDIN_DCOMP_FAIL", value);
    Chain chain;
    EXPECT_EQ(Build(chain), S_OK);
    const std::vector<Json> trace = Trace();
    // Five calls, each with an error line before it. The chain is still alive, so no finalRelease
    // is among them, and the even count keeps i + 1 in range below.
    ASSERT_EQ(trace.size(), 10u);
    for (size_t i = 0; i < trace.size(); i += 2) {
      EXPECT_EQ(trace[i]["event"], "dcompConfigError");
      EXPECT_EQ(trace[i]["variable"], "STANDIN_DCOMP_FAIL");
      EXPECT_EQ(trace[i]["value"], text);
      EXPECT_TRUE(trace[i]["message"].is_string());
      EXPECT_EQ(trace[i + 1]["event"], "dcomp");
      EXPECT_EQ(trace[i + 1]["result"], "0x00000000");
    }
  }
}

// What the platform refuses, the stand-in refuses in the same way.
TEST_F(DCompStandin, RefusesWhatThePlatformRefuses) {
  Chain chain;
  ComPtr<IUnknown> other;
  EXPECT_EQ(createDevice_(dxgiDevice_.Get(), __uuidof(IDCompositionDevice2), &other), E_NOINTERFACE);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(createDevice_(dxgiDevice_.Get(), __uuidof(IDCompositionDevice), nullptr), E_POINTER);
  ASSERT_EQ(Build(chain), S_OK);

  // One target per window and topmost value while it lives.
  ComPtr<IDCompositionTarget> second;
  EXPECT_EQ(chain.device->CreateTargetForHwnd(window_, TRUE, &second), kWindowAlreadyComposed);
  EXPECT_EQ(second, nullptr);
  // The topmost value is part of the key, so the same window takes a second target with FALSE.
  EXPECT_EQ(chain.device->CreateTargetForHwnd(window_, FALSE, &second), S_OK);
  second.Reset();
  chain.target.Reset();
  // Works again because the reset just before released the only target holding this window with
  // TRUE.
  EXPECT_EQ(chain.device->CreateTargetForHwnd(window_, TRUE, &chain.target), S_OK);

  // Only a window, and only a visual of its own as a root.
  HWND gone = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  DestroyWindow(gone);
  EXPECT_EQ(chain.device->CreateTargetForHwnd(gone, TRUE, &second), E_INVALIDARG);
  EXPECT_EQ(chain.target->SetRoot(reinterpret_cast<IDCompositionVisual*>(d3dDevice_.Get())), E_INVALIDARG);
  // A null root is valid and takes the current visual off the target.
  EXPECT_EQ(chain.target->SetRoot(nullptr), S_OK);

  const std::vector<Json> lines = Lines("dcomp");
  std::vector<std::string> results;
  for (const Json& line : lines) {
    if (line["call"] != "finalRelease") {
      results.push_back(line["call"].get<std::string>() + " " + line["result"].get<std::string>());
    }
  }
  // Refused calls are traced like the others, in call order. 0x80004002 is E_NOINTERFACE,
  // 0x80004003 E_POINTER and 0x80070057 E_INVALIDARG.
  EXPECT_EQ(results, std::vector<std::string>({
                         "createDevice 0x80004002", "createDevice 0x80004003", "createDevice 0x00000000",
                         "createTargetForHwnd 0x00000000", "createVisual 0x00000000", "setRoot 0x00000000",
                         "commit 0x00000000", "createTargetForHwnd 0x88980800", "createTargetForHwnd 0x00000000",
                         "createTargetForHwnd 0x00000000", "createTargetForHwnd 0x80070057", "setRoot 0x80070057",
                         "setRoot 0x00000000"}));
  // The first call asked for IDCompositionDevice2, and the trace names the interface requested
  // even though it was refused.
  EXPECT_EQ(lines.front()["iid"], "{75F6468D-1B8E-447C-9BC6-75FEA80B5B25}");
  // The last line is SetRoot(nullptr), so a further call added above would break this check.
  EXPECT_EQ(lines.back()["visual"], nullptr);
}

// Every slot that the stand-in does not emulate answers E_NOTIMPL and names itself,
// overloads apart, through the platform's own vtable layout.
TEST_F(DCompStandin, UnemulatedSlotsAnswerNotImplementedAndNameThemselves) {
  Chain chain;
  ASSERT_EQ(Build(chain), S_OK);
  IDCompositionDevice* device = chain.device.Get();
  IDCompositionVisual* visual = chain.visual.Get();
  BOOL valid = FALSE;
  const D2D_RECT_F rect = {0, 0, 1, 1};
  struct Case {
    HRESULT result;
    const char* interfaceName;
    const char* method;
    const char* overload;
  };
  const char* const deviceName = "IDCompositionDevice";
  const char* const visualName = "IDCompositionVisual";
  // The calls run while the array is initialised, and a braced list is evaluated left to right, so
  // the trace has the order of the rows. Swapped overloads would both still answer E_NOTIMPL; only
  // the overload name in the trace tells them apart.
  const Case cases[] = {
      {device->WaitForCommitCompletion(), deviceName, "WaitForCommitCompletion", nullptr},
      {device->CreateSurfaceFromHwnd(window_, nullptr), deviceName, "CreateSurfaceFromHwnd", nullptr},
      {device->CheckDeviceState(&valid), deviceName, "CheckDeviceState", nullptr},
      {visual->SetOffsetX(nullptr), visualName, "SetOffsetX", "animation"},
      {visual->SetOffsetX(1.0f), visualName, "SetOffsetX", "float"},
      {visual->SetClip(rect), visualName, "SetClip", "rect"},
      {visual->SetClip(nullptr), visualName, "SetClip", "clip"},
      {visual->SetCompositeMode(DCOMPOSITION_COMPOSITE_MODE_INHERIT), visualName, "SetCompositeMode", nullptr},
  };
  std::vector<Json> expected;
  for (const Case& c : cases) {
    EXPECT_EQ(c.result, E_NOTIMPL) << c.method;
    Json line = {{"event", "notImplemented"}, {"interface", c.interfaceName}, {"method", c.method}};
    // The key is absent, not null, for methods without overloads, and whole lines are compared.
    if (c.overload != nullptr) line["overload"] = c.overload;
    expected.push_back(line);
  }
  EXPECT_EQ(Lines("notImplemented"), expected);
}

}  // namespace
