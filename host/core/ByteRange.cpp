#include "core/ByteRange.h"

#include <cstdint>

namespace {

bool IsCSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// A number read as strtol reads it in base 10 where long is 32 bits: leading white space,
// one optional sign, at least one digit, and the digits up to the first other character;
// whatever follows is ignored. No value when there is no digit or it overflows 32 bits.
std::optional<int64_t> ReadNumber(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const size_t digitsStart = i;
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > INT64_C(2147483648))
            return std::nullopt;
    }
    if (i == digitsStart)
        return std::nullopt;
    const int64_t value = negative ? -magnitude : magnitude;
    if (value > INT64_C(2147483647))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<ByteRange> ParseByteRange(const std::string& value, uint64_t total)
{
    static const std::string prefix = "bytes=";
    if (total == 0 || value.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    const std::string spec = value.substr(prefix.size());
    const size_t dash = spec.find('-');
    if (spec.empty() || dash == std::string::npos)
        return std::nullopt;

    if (dash == spec.size() - 1) {
        // "N-": from N to the end.
        const std::optional<int64_t> first = ReadNumber(spec.substr(0, dash));
        if (!first || *first < 0 || static_cast<uint64_t>(*first) >= total)
            return std::nullopt;
        return ByteRange{static_cast<uint64_t>(*first), total - 1};
    }
    if (dash == 0) {
        // "-S": the last S bytes, never shortened to the file.
        const std::optional<int64_t> suffix = ReadNumber(spec.substr(1));
        if (!suffix || *suffix < 1 || static_cast<uint64_t>(*suffix) > total)
            return std::nullopt;
        return ByteRange{total - static_cast<uint64_t>(*suffix), total - 1};
    }
    // "N-M": both inside the file, in order; an end past the file is not moved back.
    const std::optional<int64_t> first = ReadNumber(spec.substr(0, dash));
    if (!first)
        return std::nullopt;
    const std::optional<int64_t> last = ReadNumber(spec.substr(dash + 1));
    if (!last || *first < 0 || *last < 0)
        return std::nullopt;
    const uint64_t start = static_cast<uint64_t>(*first);
    const uint64_t end = static_cast<uint64_t>(*last);
    if (start >= total || end >= total || start > end)
        return std::nullopt;
    return ByteRange{start, end};
}
