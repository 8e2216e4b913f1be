// Fuzzes reading a "Range" value. The first five bytes give the file's size (so that
// sizes above 4 GiB occur too), the rest is the value. A range found always lies inside
// the file and holds at least one byte: start <= end < total.

#include "core/ByteRange.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const size_t sizeBytes = size < 5 ? size : 5;
    uint64_t total = 0;
    for (size_t i = 0; i < sizeBytes; ++i)
        total |= uint64_t(bytes[i]) << (8 * i);
    const std::string value(reinterpret_cast<const char*>(bytes) + sizeBytes, size - sizeBytes);

    const std::optional<ByteRange> range = ParseByteRange(value, total);
    if (!range)
        return 0;
    if (!(range->start <= range->end && range->end < total)) {
        std::fprintf(stderr, "byte range fuzz failure: {%llu, %llu} for a total of %llu\n",
                     static_cast<unsigned long long>(range->start), static_cast<unsigned long long>(range->end),
                     static_cast<unsigned long long>(total));
        std::abort();
    }
    if (value.compare(0, 6, "bytes=") != 0) {
        std::fprintf(stderr, "byte range fuzz failure: a range without the \"bytes=\" prefix\n");
        std::abort();
    }
    return 0;
}
