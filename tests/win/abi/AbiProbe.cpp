// Prints what the compiler makes of our WebView2 declarations, one JSON object per line,
// for check_abi.py to compare with the published interface: each interface's id (through
// __uuidof and its IID_ constant), its bases and the length of its vtable, each method's
// vtable slot, the interface that declares it and how each of its parameters is passed,
// each enumeration's size and each enumerator's value, each structure's size and field
// offsets. The names come from the published data (AbiProbeTable.inc); a name our
// declarations lack does not compile.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include <WebView2.h>

#include "AbiProbeTable.inc"

namespace {

std::string GuidText(const GUID& id) {
  char text[40];
  std::snprintf(text, sizeof text, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2],
                id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
  return text;
}

// The vtable slot of a virtual member function, or -1 for one that is not virtual.
// mingw g++ follows the Itanium C++ ABI, also on Windows: a pointer to a virtual member
// function holds 1 + the byte offset of its vtable entry, and an adjustment of the
// object pointer, 0 along a chain of single inheritance.
template <typename Member>
long SlotOf(Member member) {
  struct {
    std::uintptr_t pointer;
    std::ptrdiff_t adjustment;
  } raw;
  static_assert(sizeof(Member) == sizeof(raw), "a pointer to member function is two words");
  std::memcpy(&raw, &member, sizeof raw);
  if ((raw.pointer & 1) == 0 || raw.adjustment != 0) {
    return -1;
  }
  return static_cast<long>((raw.pointer - 1) / sizeof(void*));
}

// How the x64 calling convention passes a parameter of type T, with its size: a
// floating-point value in a vector register ("float"), a structure of a size other than
// 1, 2, 4 or 8 bytes as a pointer to a copy ("copy"), anything else (an integer, an
// enumeration, a pointer, a structure of 1, 2, 4 or 8 bytes) in an integer register
// ("int"). Two declarations that agree on these pass the same bits the same way.
template <typename T>
std::string PassedAs() {
  const std::string size = std::to_string(sizeof(T));
  if (std::is_floating_point<T>::value) {
    return "float" + size;
  }
  if (std::is_class<T>::value && sizeof(T) != 1 && sizeof(T) != 2 && sizeof(T) != 4 && sizeof(T) != 8) {
    return "copy" + size;
  }
  return "int" + size;
}

// The class that declares a member function, and how its parameters are passed.
template <typename Member>
struct DeclaringClass;
template <typename C, typename R, typename... A>
struct DeclaringClass<R (STDMETHODCALLTYPE C::*)(A...)> {
  using type = C;
  static std::string Parameters() {
    std::string list;
    ((list += (list.empty() ? "\"" : ",\"") + PassedAs<A>() + "\""), ...);
    return list;
  }
};

// A virtual function added after every slot of I: its slot is the length of I's vtable.
template <typename I>
struct PastTheEnd : I {
  virtual void End() {}
};

template <typename I>
void ProbeInterface(const char* name, const IID& constant) {
  std::string bases;
  auto base = [&](bool isBase, const char* candidate) {
    if (isBase) {
      bases += (bases.empty() ? "\"" : ",\"") + std::string(candidate) + "\"";
    }
  };
#define PROBE_BASE(J) base(std::is_base_of<J, I>::value && !std::is_same<J, I>::value, #J);
  PROBE_BASE(IUnknown)
  ABI_INTERFACES(PROBE_BASE)
#undef PROBE_BASE
  std::printf("{\"kind\":\"interface\",\"interface\":\"%s\",\"uuidof\":\"%s\",\"iidConstant\":\"%s\","
              "\"bases\":[%s],\"slots\":%ld}\n",
              name, GuidText(__uuidof(I)).c_str(), GuidText(constant).c_str(), bases.c_str(), SlotOf(&PastTheEnd<I>::End));
}

template <typename I, typename Member>
void ProbeMethod(const char* interfaceName, const char* methodName, Member member) {
  std::printf("{\"kind\":\"method\",\"interface\":\"%s\",\"method\":\"%s\",\"slot\":%ld,\"declaredHere\":%s,"
              "\"parameters\":[%s]}\n",
              interfaceName, methodName, SlotOf(member),
              std::is_same<typename DeclaringClass<Member>::type, I>::value ? "true" : "false",
              DeclaringClass<Member>::Parameters().c_str());
}

}  // namespace

int main() {
#define PROBE_INTERFACE(I) ProbeInterface<I>(#I, IID_##I);
  ABI_INTERFACES(PROBE_INTERFACE)
#define PROBE_METHOD(I, M) ProbeMethod<I>(#I, #M, &I::M);
  ABI_METHODS(PROBE_METHOD)
#define PROBE_ENUM(E) \
  std::printf("{\"kind\":\"enum\",\"enum\":\"%s\",\"size\":%u}\n", #E, static_cast<unsigned>(sizeof(E)));
  ABI_ENUMS(PROBE_ENUM)
#define PROBE_ENUMERATOR(E, N)                                                                    \
  std::printf("{\"kind\":\"enumerator\",\"enum\":\"%s\",\"name\":\"%s\",\"value\":%ld,\"ofType\":%s}\n", \
              #E, #N, static_cast<long>(static_cast<std::int32_t>(N)),                                \
              std::is_same<decltype(N), E>::value ? "true" : "false");
  ABI_ENUMERATORS(PROBE_ENUMERATOR)
#define PROBE_STRUCT(S) \
  std::printf("{\"kind\":\"struct\",\"struct\":\"%s\",\"size\":%u}\n", #S, static_cast<unsigned>(sizeof(S)));
  ABI_STRUCTS(PROBE_STRUCT)
#define PROBE_FIELD(S, F)                                                                          \
  std::printf("{\"kind\":\"field\",\"struct\":\"%s\",\"field\":\"%s\",\"offset\":%u,\"size\":%u}\n", #S, \
              #F, static_cast<unsigned>(offsetof(S, F)), static_cast<unsigned>(sizeof(S::F)));
  ABI_FIELDS(PROBE_FIELD)
  return 0;
}
