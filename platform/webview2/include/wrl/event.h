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
#include <wrl/implements.h>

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

// IUnknown and the reference counting come from RuntimeClass, which answers for IUnknown
// and the handler interface.
template <typename Interface, typename Function, typename... Args>
class CallbackObject<Interface, Function, void(Args...)> final
    : public RuntimeClass<RuntimeClassFlags<ClassicCom>, Interface> {
 public:
  template <typename F>
  explicit CallbackObject(F&& function) : function_(std::forward<F>(function)) {}

  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

 private:
  Function function_;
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
