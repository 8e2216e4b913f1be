// Fuzzes the request-path unescape. The first byte gives the output buffer's size in
// UTF-16 units, the rest are UTF-16 units (two bytes each, little-endian). Whatever the
// input, the result is never longer than the input up to its first NUL, a text without
// '%' comes back unchanged, and the buffer size decides only whether there is a result:
// one exactly when the unbounded result fits with its NUL, and then the same text.

#include "core/RequestPath.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "request path fuzz failure: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    if (size == 0)
        return 0;
    const size_t bufferUnits = bytes[0];
    std::u16string input;
    for (size_t i = 1; i + 1 < size; i += 2)
        input.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));

    const std::optional<std::u16string> unbounded = UrlUnescapeUtf8(input, std::numeric_limits<size_t>::max());
    if (!unbounded)
        Fail("no result with an unbounded buffer");
    const std::u16string beforeNul = input.substr(0, input.find(u'\0'));
    if (unbounded->size() > beforeNul.size())
        Fail("the result is longer than the input");
    if (beforeNul.find(u'%') == std::u16string::npos && *unbounded != beforeNul)
        Fail("a text without escapes changed");

    const std::optional<std::u16string> bounded = UrlUnescapeUtf8(input, bufferUnits);
    if (bounded.has_value() != (unbounded->size() + 1 <= bufferUnits))
        Fail("the buffer size decided wrongly whether the result fits");
    if (bounded && *bounded != *unbounded)
        Fail("the buffer size changed the result");
    return 0;
}
