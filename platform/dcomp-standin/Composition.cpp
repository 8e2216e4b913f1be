// The stand-in DirectComposition DLL: DCompositionCreateDevice and the device, target
// and visual behind it, with the binary layout of the platform's declarations. It
// emulates the calls that build a window's visual tree (device, target for a window,
// visual, root, commit) and traces each of them; every other slot answers E_NOTIMPL and
// says so in the trace. STANDIN_DCOMP_FAIL makes one of the emulated calls fail.

#include <windows.h>

#include <dcomp.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "StandinTrace.h"
#include "TextConversion.h"

namespace standin {
namespace {

// The platform's interface ids (the declarations give a compile-time id to the device
// only).
constexpr IID kDeviceId = {0xc37ea93a, 0xe7aa, 0x450d, {0xb1, 0x6f, 0x97, 0x46, 0xcb, 0x04, 0x07, 0xf3}};
constexpr IID kTargetId = {0xeacdd04c, 0x117e, 0x4e17, {0x88, 0xf4, 0xd1, 0xb1, 0x2b, 0x0e, 0x3d, 0x89}};
constexpr IID kVisualId = {0x4d93059d, 0x097b, 0x4651, {0x9a, 0x60, 0xf0, 0xf2, 0x51, 0x16, 0xe2, 0xf3}};

// {8f2d6b41-3c7e-4a15-9e08-d4b1a7c2e953}: never offered by the platform. A visual of
// the stand-in answers it with its own C++ object (no reference added), so that a
// target can tell its visuals from foreign objects.
constexpr IID kStandinVisualId = {0x8f2d6b41, 0x3c7e, 0x4a15, {0x9e, 0x08, 0xd4, 0xb1, 0xa7, 0xc2, 0xe9, 0x53}};

// The platform's answer to a second target for a window that already has one with the
// same topmost value.
constexpr HRESULT kWindowAlreadyComposed = static_cast<HRESULT>(0x88980800);

// The calls that STANDIN_DCOMP_FAIL can make fail; their names are also the `call`
// field of their trace lines.
const std::set<std::string> kFailableCalls = {"createDevice", "createTargetForHwnd", "createVisual", "setRoot",
                                              "commit"};

std::string IidText(REFIID iid) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned long>(iid.Data1), iid.Data2, iid.Data3, iid.Data4[0], iid.Data4[1],
                iid.Data4[2], iid.Data4[3], iid.Data4[4], iid.Data4[5], iid.Data4[6], iid.Data4[7]);
  return text;
}

Json PointerOrNull(const void* pointer) { return pointer ? Json(HexPointer(pointer)) : Json(nullptr); }

// ---------------------------------------------------------------------------------
// Configuration: process environment variables, read afresh at every call.

struct Config {
  std::wstring tracePath;   // STANDIN_TRACE; empty: no trace
  std::string failText;     // STANDIN_DCOMP_FAIL as given
  InjectedFailure failure;  // the call it makes fail, if any
};

Config ReadConfig() {
  Config config;
  GetVariable(L"STANDIN_TRACE", &config.tracePath);
  std::wstring fail;
  GetVariable(L"STANDIN_DCOMP_FAIL", &fail);
  config.failText = WideToUtf8(fail);
  config.failure = ParseInjectedFailure(config.failText, kFailableCalls);
  return config;
}

void Trace(Json event) { WriteTrace(ReadConfig().tracePath, std::move(event)); }

HRESULT NotImplemented(const char* interfaceName, const char* method, const char* overload = nullptr) {
  Json event = {{"event", "notImplemented"}, {"interface", interfaceName}, {"method", method}};
  if (overload != nullptr) {
    event["overload"] = overload;
  }
  Trace(std::move(event));
  return E_NOTIMPL;
}

// One emulated call: its trace line, built up with the arguments, and the failure that
// STANDIN_DCOMP_FAIL injects into it. A variable that cannot be understood is traced
// before the call's own line and makes nothing fail.
class Call {
 public:
  explicit Call(const char* name) : config_(ReadConfig()), event_{{"event", "dcomp"}, {"call", name}} {
    if (!config_.failure.error.empty()) {
      WriteTrace(config_.tracePath, {{"event", "dcompConfigError"},
                                     {"variable", "STANDIN_DCOMP_FAIL"},
                                     {"value", config_.failText},
                                     {"message", config_.failure.error}});
    }
    injected_ = config_.failure.call == name;
  }

  Json& operator[](const char* field) { return event_[field]; }

  bool Injected() const { return injected_; }

  // Traces the call with its result and hands the result back.
  HRESULT Finish(HRESULT result) {
    event_["result"] = HexResult(result);
    if (injected_) {
      event_["injected"] = true;
    }
    WriteTrace(config_.tracePath, std::move(event_));
    return result;
  }

  HRESULT FinishInjected() { return Finish(config_.failure.result); }

 private:
  Config config_;
  Json event_;
  bool injected_ = false;
};

// ---------------------------------------------------------------------------------
// Objects: classic COM reference counting, one platform interface each, so that the
// interface pointer handed out is also the object's IUnknown and its trace identity.

template <typename Interface, const IID& kId>
class Object : public Interface {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) {
      return E_POINTER;
    }
    *out = nullptr;
    if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, kId)) {
      return E_NOINTERFACE;
    }
    *out = static_cast<Interface*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) {
      delete this;
    }
    return static_cast<ULONG>(left);
  }

  // The object's identity in the trace.
  std::string Id() const { return HexPointer(static_cast<const Interface*>(this)); }

 protected:
  virtual ~Object() = default;

 private:
  LONG references_ = 1;
};

// Traces the final release of an object, which the object's destructor calls first.
void TraceFinalRelease(const char* kind, const std::string& id) {
  Trace({{"event", "dcomp"}, {"call", "finalRelease"}, {kind, id}});
}

class Visual final : public Object<IDCompositionVisual, kVisualId> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out != nullptr && IsEqualIID(riid, kStandinVisualId)) {
      *out = this;
      return S_OK;
    }
    return Object::QueryInterface(riid, out);
  }

  HRESULT STDMETHODCALLTYPE SetOffsetX(IDCompositionAnimation*) override {
    return NotImplemented(kName, "SetOffsetX", "animation");
  }
  HRESULT STDMETHODCALLTYPE SetOffsetX(float) override { return NotImplemented(kName, "SetOffsetX", "float"); }
  HRESULT STDMETHODCALLTYPE SetOffsetY(IDCompositionAnimation*) override {
    return NotImplemented(kName, "SetOffsetY", "animation");
  }
  HRESULT STDMETHODCALLTYPE SetOffsetY(float) override { return NotImplemented(kName, "SetOffsetY", "float"); }
  HRESULT STDMETHODCALLTYPE SetTransform(IDCompositionTransform*) override {
    return NotImplemented(kName, "SetTransform", "transform");
  }
  HRESULT STDMETHODCALLTYPE SetTransform(const D2D_MATRIX_3X2_F&) override {
    return NotImplemented(kName, "SetTransform", "matrix");
  }
  HRESULT STDMETHODCALLTYPE SetTransformParent(IDCompositionVisual*) override {
    return NotImplemented(kName, "SetTransformParent");
  }
  HRESULT STDMETHODCALLTYPE SetEffect(IDCompositionEffect*) override { return NotImplemented(kName, "SetEffect"); }
  HRESULT STDMETHODCALLTYPE SetBitmapInterpolationMode(DCOMPOSITION_BITMAP_INTERPOLATION_MODE) override {
    return NotImplemented(kName, "SetBitmapInterpolationMode");
  }
  HRESULT STDMETHODCALLTYPE SetBorderMode(DCOMPOSITION_BORDER_MODE) override {
    return NotImplemented(kName, "SetBorderMode");
  }
  HRESULT STDMETHODCALLTYPE SetClip(IDCompositionClip*) override { return NotImplemented(kName, "SetClip", "clip"); }
  HRESULT STDMETHODCALLTYPE SetClip(const D2D_RECT_F&) override { return NotImplemented(kName, "SetClip", "rect"); }
  HRESULT STDMETHODCALLTYPE SetContent(IUnknown*) override { return NotImplemented(kName, "SetContent"); }
  HRESULT STDMETHODCALLTYPE AddVisual(IDCompositionVisual*, BOOL, IDCompositionVisual*) override {
    return NotImplemented(kName, "AddVisual");
  }
  HRESULT STDMETHODCALLTYPE RemoveVisual(IDCompositionVisual*) override {
    return NotImplemented(kName, "RemoveVisual");
  }
  HRESULT STDMETHODCALLTYPE RemoveAllVisuals() override { return NotImplemented(kName, "RemoveAllVisuals"); }
  HRESULT STDMETHODCALLTYPE SetCompositeMode(DCOMPOSITION_COMPOSITE_MODE) override {
    return NotImplemented(kName, "SetCompositeMode");
  }

 private:
  static constexpr const char* kName = "IDCompositionVisual";
  ~Visual() override { TraceFinalRelease("visual", Id()); }
};

// The windows that have a live target, with its topmost value: a window takes one
// target of each kind.
class ComposedWindows {
 public:
  bool Add(HWND window, bool topmost) {
    std::lock_guard<std::mutex> lock(mutex_);
    return windows_.insert({window, topmost}).second;
  }
  void Remove(HWND window, bool topmost) {
    std::lock_guard<std::mutex> lock(mutex_);
    windows_.erase({window, topmost});
  }

 private:
  std::mutex mutex_;
  std::set<std::pair<HWND, bool>> windows_;
};

ComposedWindows& Composed() {
  static ComposedWindows* windows = new ComposedWindows();
  return *windows;
}

class Target final : public Object<IDCompositionTarget, kTargetId> {
 public:
  Target(HWND window, bool topmost) : window_(window), topmost_(topmost) {}

  HRESULT STDMETHODCALLTYPE SetRoot(IDCompositionVisual* visual) override {
    Call call("setRoot");
    call["target"] = Id();
    call["visual"] = PointerOrNull(visual);
    if (call.Injected()) {
      return call.FinishInjected();
    }
    void* own = nullptr;
    if (visual != nullptr && FAILED(visual->QueryInterface(kStandinVisualId, &own))) {
      return call.Finish(E_INVALIDARG);
    }
    if (visual != nullptr) {
      visual->AddRef();
    }
    if (root_ != nullptr) {
      root_->Release();
    }
    root_ = visual;
    return call.Finish(S_OK);
  }

 private:
  ~Target() override {
    TraceFinalRelease("target", Id());
    if (root_ != nullptr) {
      root_->Release();
    }
    Composed().Remove(window_, topmost_);
  }

  HWND window_;
  bool topmost_;
  IDCompositionVisual* root_ = nullptr;
};

class Device final : public Object<IDCompositionDevice, kDeviceId> {
 public:
  // Holds the DXGI device, as the platform's device keeps its rendering device.
  explicit Device(IDXGIDevice* dxgiDevice) : dxgiDevice_(dxgiDevice) {
    if (dxgiDevice_ != nullptr) {
      dxgiDevice_->AddRef();
    }
  }

  HRESULT STDMETHODCALLTYPE Commit() override {
    Call call("commit");
    call["device"] = Id();
    return call.Injected() ? call.FinishInjected() : call.Finish(S_OK);
  }

  HRESULT STDMETHODCALLTYPE CreateTargetForHwnd(HWND window, BOOL topmost, IDCompositionTarget** target) override {
    Call call("createTargetForHwnd");
    call["device"] = Id();
    call["window"] = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(window));
    wchar_t className[256];
    const int classLength = window != nullptr ? GetClassNameW(window, className, 256) : 0;
    call["windowClass"] = classLength > 0 ? Json(WideToUtf8(std::wstring(className, classLength))) : Json(nullptr);
    call["topmost"] = topmost != FALSE;
    call["target"] = nullptr;
    if (target != nullptr) {
      *target = nullptr;
    }
    if (call.Injected()) {
      return call.FinishInjected();
    }
    if (target == nullptr) {
      return call.Finish(E_POINTER);
    }
    if (!IsWindow(window)) {
      return call.Finish(E_INVALIDARG);
    }
    if (!Composed().Add(window, topmost != FALSE)) {
      return call.Finish(kWindowAlreadyComposed);
    }
    Target* made = new Target(window, topmost != FALSE);
    *target = made;
    call["target"] = made->Id();
    return call.Finish(S_OK);
  }

  HRESULT STDMETHODCALLTYPE CreateVisual(IDCompositionVisual** visual) override {
    Call call("createVisual");
    call["device"] = Id();
    call["visual"] = nullptr;
    if (visual != nullptr) {
      *visual = nullptr;
    }
    if (call.Injected()) {
      return call.FinishInjected();
    }
    if (visual == nullptr) {
      return call.Finish(E_POINTER);
    }
    Visual* made = new Visual();
    *visual = made;
    call["visual"] = made->Id();
    return call.Finish(S_OK);
  }

  HRESULT STDMETHODCALLTYPE WaitForCommitCompletion() override {
    return NotImplemented(kName, "WaitForCommitCompletion");
  }
  HRESULT STDMETHODCALLTYPE GetFrameStatistics(DCOMPOSITION_FRAME_STATISTICS*) override {
    return NotImplemented(kName, "GetFrameStatistics");
  }
  HRESULT STDMETHODCALLTYPE CreateSurface(UINT, UINT, DXGI_FORMAT, DXGI_ALPHA_MODE, IDCompositionSurface**) override {
    return NotImplemented(kName, "CreateSurface");
  }
  HRESULT STDMETHODCALLTYPE CreateVirtualSurface(UINT, UINT, DXGI_FORMAT, DXGI_ALPHA_MODE,
                                                 IDCompositionVirtualSurface**) override {
    return NotImplemented(kName, "CreateVirtualSurface");
  }
  HRESULT STDMETHODCALLTYPE CreateSurfaceFromHandle(HANDLE, IUnknown**) override {
    return NotImplemented(kName, "CreateSurfaceFromHandle");
  }
  HRESULT STDMETHODCALLTYPE CreateSurfaceFromHwnd(HWND, IUnknown**) override {
    return NotImplemented(kName, "CreateSurfaceFromHwnd");
  }
  HRESULT STDMETHODCALLTYPE CreateTranslateTransform(IDCompositionTranslateTransform**) override {
    return NotImplemented(kName, "CreateTranslateTransform");
  }
  HRESULT STDMETHODCALLTYPE CreateScaleTransform(IDCompositionScaleTransform**) override {
    return NotImplemented(kName, "CreateScaleTransform");
  }
  HRESULT STDMETHODCALLTYPE CreateRotateTransform(IDCompositionRotateTransform**) override {
    return NotImplemented(kName, "CreateRotateTransform");
  }
  HRESULT STDMETHODCALLTYPE CreateSkewTransform(IDCompositionSkewTransform**) override {
    return NotImplemented(kName, "CreateSkewTransform");
  }
  HRESULT STDMETHODCALLTYPE CreateMatrixTransform(IDCompositionMatrixTransform**) override {
    return NotImplemented(kName, "CreateMatrixTransform");
  }
  HRESULT STDMETHODCALLTYPE CreateTransformGroup(IDCompositionTransform**, UINT, IDCompositionTransform**) override {
    return NotImplemented(kName, "CreateTransformGroup");
  }
  HRESULT STDMETHODCALLTYPE CreateTranslateTransform3D(IDCompositionTranslateTransform3D**) override {
    return NotImplemented(kName, "CreateTranslateTransform3D");
  }
  HRESULT STDMETHODCALLTYPE CreateScaleTransform3D(IDCompositionScaleTransform3D**) override {
    return NotImplemented(kName, "CreateScaleTransform3D");
  }
  HRESULT STDMETHODCALLTYPE CreateRotateTransform3D(IDCompositionRotateTransform3D**) override {
    return NotImplemented(kName, "CreateRotateTransform3D");
  }
  HRESULT STDMETHODCALLTYPE CreateMatrixTransform3D(IDCompositionMatrixTransform3D**) override {
    return NotImplemented(kName, "CreateMatrixTransform3D");
  }
  HRESULT STDMETHODCALLTYPE CreateTransform3DGroup(IDCompositionTransform3D**, UINT,
                                                   IDCompositionTransform3D**) override {
    return NotImplemented(kName, "CreateTransform3DGroup");
  }
  HRESULT STDMETHODCALLTYPE CreateEffectGroup(IDCompositionEffectGroup**) override {
    return NotImplemented(kName, "CreateEffectGroup");
  }
  HRESULT STDMETHODCALLTYPE CreateRectangleClip(IDCompositionRectangleClip**) override {
    return NotImplemented(kName, "CreateRectangleClip");
  }
  HRESULT STDMETHODCALLTYPE CreateAnimation(IDCompositionAnimation**) override {
    return NotImplemented(kName, "CreateAnimation");
  }
  HRESULT STDMETHODCALLTYPE CheckDeviceState(BOOL*) override { return NotImplemented(kName, "CheckDeviceState"); }

 private:
  static constexpr const char* kName = "IDCompositionDevice";
  ~Device() override {
    TraceFinalRelease("device", Id());
    if (dxgiDevice_ != nullptr) {
      dxgiDevice_->Release();
    }
  }

  IDXGIDevice* dxgiDevice_;
};

}  // namespace
}  // namespace standin

// The device answers IDCompositionDevice (and IUnknown) only; any other id gives
// E_NOINTERFACE, as an older platform would.
extern "C" HRESULT WINAPI DCompositionCreateDevice(IDXGIDevice* dxgiDevice, REFIID iid, void** device) {
  using namespace standin;
  Call call("createDevice");
  call["dxgiDevice"] = dxgiDevice != nullptr;
  call["iid"] = IidText(iid);
  call["device"] = nullptr;
  if (device != nullptr) {
    *device = nullptr;
  }
  if (call.Injected()) {
    return call.FinishInjected();
  }
  if (device == nullptr) {
    return call.Finish(E_POINTER);
  }
  if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, kDeviceId)) {
    return call.Finish(E_NOINTERFACE);
  }
  Device* made = new Device(dxgiDevice);
  *device = static_cast<IDCompositionDevice*>(made);
  call["device"] = made->Id();
  return call.Finish(S_OK);
}
