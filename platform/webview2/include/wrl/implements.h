// Minimal reference-counted COM classes: Microsoft::WRL::RuntimeClass, Implements,
// RuntimeClassFlags and Make, as far as classic COM objects need them (mingw-w64 has
// no wrl/implements.h).
//
//   class Options : public RuntimeClass<RuntimeClassFlags<ClassicCom>, IFoo, IBar> {...};
//   ComPtr<Options> options = Make<Options>(constructor arguments);
//
// RuntimeClass supplies IUnknown: QueryInterface answers IUnknown and each listed
// interface (an Implements<...> entry contributes its own list), AddRef and Release
// count atomically, and the object deletes itself when the count reaches zero.

#ifndef PORTICO_WRL_IMPLEMENTS_H
#define PORTICO_WRL_IMPLEMENTS_H

#include <new>
#include <type_traits>
#include <utility>

#include <windows.h>
#include <unknwn.h>
#include <wrl/client.h>

namespace Microsoft {
namespace WRL {

enum RuntimeClassType {
  WinRt = 0x0001,
  ClassicCom = 0x0002,
  WinRtClassicComMix = WinRt | ClassicCom,
};

template <unsigned int flags>
struct RuntimeClassFlags {
  static const unsigned int value = flags;
};

namespace Details {

template <typename T>
struct IsRuntimeClassFlags : std::false_type {};
template <unsigned int flags>
struct IsRuntimeClassFlags<RuntimeClassFlags<flags>> : std::true_type {};

// Whether a list entry is an Implements<...> (which answers for a list of its own, with
// CastToInterface) rather than a plain interface. Told by that member, not by a common
// base: an entry may itself hold an Implements entry, and a base class met twice would
// be ambiguous.
template <typename T, typename = void>
struct IsImplementsEntry : std::false_type {};
template <typename T>
struct IsImplementsEntry<T, std::void_t<decltype(std::declval<T&>().CastToInterface(IID_IUnknown))>>
    : std::true_type {};

template <typename... Interfaces>
class ImplementsHelper : public Interfaces... {
 public:
  // The pointer of this object as the interface riid names, or null. Plain entries are
  // matched by their own id; nested Implements entries are asked in turn.
  void* CastToInterface(REFIID riid) {
    void* result = nullptr;
    ((result = result ? result : CastOne<Interfaces>(riid)), ...);
    return result;
  }

 protected:
  template <typename I>
  void* CastOne(REFIID riid) {
    if constexpr (IsImplementsEntry<I>::value) {
      return static_cast<I*>(this)->CastToInterface(riid);
    } else {
      return IsEqualIID(riid, __uuidof(I)) ? static_cast<void*>(static_cast<I*>(this)) : nullptr;
    }
  }

  template <typename First, typename... Rest>
  IUnknown* CastToUnknownOf() {
    if constexpr (IsImplementsEntry<First>::value) {
      return static_cast<First*>(this)->CastToUnknown();
    } else {
      return static_cast<First*>(this);
    }
  }

 public:
  // IUnknown of this object: that of its first interface.
  IUnknown* CastToUnknown() { return CastToUnknownOf<Interfaces...>(); }
};

template <typename... Interfaces>
class RuntimeClassImpl : public ImplementsHelper<Interfaces...> {
 public:
  RuntimeClassImpl() = default;
  RuntimeClassImpl(const RuntimeClassImpl&) = delete;
  RuntimeClassImpl& operator=(const RuntimeClassImpl&) = delete;
  virtual ~RuntimeClassImpl() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) {
      return E_POINTER;
    }
    void* result = IsEqualIID(riid, __uuidof(IUnknown)) ? this->CastToUnknown() : this->CastToInterface(riid);
    *object = result;
    if (result == nullptr) {
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }

  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&references_)); }

  ULONG STDMETHODCALLTYPE Release() override {
    const LONG remaining = InterlockedDecrement(&references_);
    if (remaining == 0) {
      delete this;
    }
    return static_cast<ULONG>(remaining);
  }

 private:
  // The creator's reference; Make hands it to the ComPtr it returns.
  LONG references_ = 1;
};

template <bool hasFlags, typename... Entries>
struct RuntimeClassSelect;
template <typename Flags, typename... Interfaces>
struct RuntimeClassSelect<true, Flags, Interfaces...> {
  using type = RuntimeClassImpl<Interfaces...>;
};
template <typename... Interfaces>
struct RuntimeClassSelect<false, Interfaces...> {
  using type = RuntimeClassImpl<Interfaces...>;
};

template <typename First, typename... Rest>
struct FirstIsFlags : IsRuntimeClassFlags<First> {};

template <typename Flags, typename... Interfaces>
struct ImplementsSelect {
  using type = ImplementsHelper<Flags, Interfaces...>;
};
template <unsigned int flags, typename... Interfaces>
struct ImplementsSelect<RuntimeClassFlags<flags>, Interfaces...> {
  using type = ImplementsHelper<Interfaces...>;
};

}  // namespace Details

// A list of interfaces that a RuntimeClass can take as one entry. It adds no IUnknown
// of its own. The leading RuntimeClassFlags are optional.
template <typename... Entries>
class Implements : public Details::ImplementsSelect<Entries...>::type {};

// A COM object implementing the listed interfaces, with IUnknown. The leading
// RuntimeClassFlags are optional; only classic COM is supported.
template <typename... Entries>
class RuntimeClass
    : public Details::RuntimeClassSelect<Details::FirstIsFlags<Entries...>::value, Entries...>::type {};

// Creates a T holding one reference, owned by the returned ComPtr; empty when memory
// runs out.
template <typename T, typename... Args>
ComPtr<T> Make(Args&&... args) {
  ComPtr<T> result;
  *result.GetAddressOf() = new (std::nothrow) T(std::forward<Args>(args)...);
  return result;
}

}  // namespace WRL
}  // namespace Microsoft

#endif  // PORTICO_WRL_IMPLEMENTS_H
