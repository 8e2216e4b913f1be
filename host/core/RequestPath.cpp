/*
 * Decodes percent escapes in UTF-16 text and detects ".." segments in a byte path. The two
 * functions are independent: HasDotDotSegment compares literal dots and decodes nothing, so it
 * needs text that is already unescaped.
 */
#include "core/RequestPath.h"

#include "core/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace

std::optional<std::u16string> UrlUnescapeUtf8(const std::u16string& input, size_t bufferUnits)
{
    // Without a NUL, find gives npos and the minimum is the full size.
    const size_t end = std::min(input.find(u'\0'), input.size());
    std::u16string out;
    out.reserve(end);
    std::vector<uint8_t> escaped; // the current run of consecutive escaped bytes
    size_t i = 0;
    while (i < end) {
        // An escape needs three units before `end`; a cut-off "%4" or a non-hex "%zz" is copied
        // literally.
        if (input[i] == u'%' && end - i >= 3) {
            const int high = HexValue(input[i + 1]);
            const int low = HexValue(input[i + 2]);
            if (high >= 0 && low >= 0) {
                escaped.push_back(static_cast<uint8_t>(high * 16 + low));
                i += 3;
                continue;
            }
        }
        // Bytes are converted as a whole run because one character may span several escapes:
        // "%C3%A9x" collects two bytes, then emits "é" before "x".
        if (!escaped.empty()) {
            AppendUtf8AsUtf16(out, escaped.data(), escaped.size());
            escaped.clear();
        }
        out.push_back(input[i]);
        ++i;
    }
    AppendUtf8AsUtf16(out, escaped.data(), escaped.size());
    // The extra unit counts a terminating NUL, so five units of output need `bufferUnits` of at
    // least 6.
    if (out.size() + 1 > bufferUnits)
        return std::nullopt;
    return out;
}

bool HasDotDotSegment(const std::string& path)
{
    size_t segmentStart = 0;
    // Running one step past the last character closes the final segment: "a/.." is caught at i =
    // 4, while "..." has length 3 and passes.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            if (i - segmentStart == 2 && path[segmentStart] == '.' && path[segmentStart + 1] == '.')
                return true;
            segmentStart = i + 1;
        }
    }
    return false;
}
