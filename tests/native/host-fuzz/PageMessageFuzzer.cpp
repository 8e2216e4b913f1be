// Fuzzes reading a page message. Whatever the text, the reader returns (no exception
// leaves it), and only the fields of the type it found can differ from their defaults.

#include "core/PageMessage.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "page message fuzz failure: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(bytes), size);
    PageMessage message;
    try {
        message = ReadPageMessage(text);
    } catch (...) {
        Fail("an exception left the reader");
    }
    using T = PageMessageType;
    if (message.type != T::SetFullscreen && message.fullscreen)
        Fail("\"fullscreen\" read for another type");
    if (message.type != T::SetWindowSize && (message.windowWidth != 0 || message.windowHeight != 0))
        Fail("window size read for another type");
    if (message.type != T::SetWindowPosition && (message.windowX != 0 || message.windowY != 0))
        Fail("window position read for another type");
    if (message.type != T::SetPointerLockEnabled && message.isEnabled)
        Fail("\"isEnabled\" read for another type");
    return 0;
}
