#pragma once

// The one byte range that a "Range" header value asks for.

#include <cstdint>
#include <optional>
#include <string>

// Positions of the first and the last byte to send, inclusive; start <= end < total.
struct ByteRange {
    uint64_t start;
    uint64_t end;
};

// Reads "bytes=N-", "bytes=-S" or "bytes=N-M" (white space already trimmed from both ends)
// against a file of `total` bytes. Every malformed or unsatisfiable value, and every value
// for an empty file, gives no range (std::nullopt). Numbers are read like strtol in base
// 10 and must fit a signed 32-bit integer. Never throws.
std::optional<ByteRange> ParseByteRange(const std::string& value, uint64_t total);
