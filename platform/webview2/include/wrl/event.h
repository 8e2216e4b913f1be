// Microsoft::WRL::Callback: turns a lambda (or an object and one of its member
// functions) into a COM handler object of a given handler interface, such as the
// completion and event handlers of WebView2 (mingw-w64 has no wrl/event.h).
//
//   ComPtr<ICoreWebView2DocumentTitleChangedEventHandler> handler =
//       Callback<ICoreWebView2DocumentTitleChangedEventHandler>(
//           [this](ICoreWebView2* sender, IUnknown* args) -> HRESULT { ... });
//
// The object answers QueryInterface for IUnknown and the handler interface, counts its
// references atomically and destroys itself, with the function it holds, at zero. Its
// Invoke passes every argument on and returns the function's HRESULT.

#ifndef PORTICO_WRL_EVENT_H
#define PORTICO_WRL_EVENT_H

#include <new>
#include <type_traits>
#include <utility>

#include <windows.h>
#include <unknwn.h>
#include <wrl/client.h>

namespace Microsoft {
namespace WRL {
namespace Details {

// The parameter list of a handler interface's Invoke.
template <typename Method>
struct InvokeSignature;
template <typename Interface, typename... Args>
struct InvokeSignature<HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> {
  using type = void(Args...);
};

template <typename Interface, typename Function, typename Signature>
class CallbackObject;

template <typename Interface, typename Function, typename... Args>
class CallbackObject<Interface, Function, void(Args...)> final : public Interface {
 public:
  template <typename F>
  explicit CallbackObject(F&& function) : function_(std::forward<F>(function)) {}
  CallbackObject(const CallbackObject&) = delete;
  CallbackObject& operator=(const CallbackObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) {
      return E_POINTER;
    }
    if (IsEqualIID(riid, __uuidof(IUnknown)) || IsEqualIID(riid, __uuidof(Interface))) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }

  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }

  ULONG STDMETHODCALLTYPE Release() override {
    const LONG remaining = InterlockedDecrement(&references_);
    if (remaining == 0) {
      delete this;
    }
    return static_cast<ULONG>(remaining);
  }

  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

 private:
  ~CallbackObject() = default;

  Function function_;
  LONG references_ = 1;
};

}  // namespace Details

// A handler object of interface I that calls the function; empty when memory runs out.
template <typename I, typename F>
ComPtr<I> Callback(F&& function) {
  using Signature = typename Details::InvokeSignature<decltype(&I::Invoke)>::type;
  using Object = Details::CallbackObject<I, std::decay_t<F>, Signature>;
  ComPtr<I> result;
  *result.GetAddressOf() = new (std::nothrow) Object(std::forward<F>(function));
  return result;
}

// A handler object of interface I that calls object->method with Invoke's arguments.
// The object is not reference counted: it must outlive every call.
template <typename I, typename TObject, typename... Args>
ComPtr<I> Callback(TObject* object, HRESULT (TObject::*method)(Args...)) {
  return Callback<I>([object, method](Args... args) -> HRESULT { return (object->*method)(args...); });
}

}  // namespace WRL
}  // namespace Microsoft

#endif  // PORTICO_WRL_EVENT_H
