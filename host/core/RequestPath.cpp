#include "core/RequestPath.h"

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

void AppendCodePoint(std::u16string& out, uint32_t codePoint)
{
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
    } else {
        codePoint -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
    }
}

// Decodes escaped bytes as UTF-8. Each maximal part of an ill-formed sequence (a stray
// continuation byte, a lead byte that no character starts with, a sequence cut short, an
// overlong form, a surrogate or a value above U+10FFFF) becomes one U+FFFD.
void AppendUtf8(std::u16string& out, const std::vector<uint8_t>& bytes)
{
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        const uint8_t lead = bytes[i];
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        size_t length = 0;
        uint32_t codePoint = 0;
        uint8_t secondLow = 0x80, secondHigh = 0xBF; // the range the second byte must lie in
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            codePoint = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            codePoint = lead & 0x0F;
            if (lead == 0xE0)
                secondLow = 0xA0; // no overlong forms
            else if (lead == 0xED)
                secondHigh = 0x9F; // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            codePoint = lead & 0x07;
            if (lead == 0xF0)
                secondLow = 0x90; // no overlong forms
            else if (lead == 0xF4)
                secondHigh = 0x8F; // nothing above U+10FFFF
        } else {
            out.push_back(u'\uFFFD');
            ++i;
            continue;
        }
        size_t taken = 1;
        for (; taken < length && i + taken < n; ++taken) {
            const uint8_t next = bytes[i + taken];
            const uint8_t low = taken == 1 ? secondLow : 0x80;
            const uint8_t high = taken == 1 ? secondHigh : 0xBF;
            if (next < low || next > high)
                break;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (taken == length)
            AppendCodePoint(out, codePoint);
        else
            out.push_back(u'\uFFFD');
        i += taken;
    }
}

} // namespace

std::optional<std::u16string> UrlUnescapeUtf8(const std::u16string& input, size_t bufferUnits)
{
    const size_t end = std::min(input.find(u'\0'), input.size());
    std::u16string out;
    out.reserve(end);
    std::vector<uint8_t> escaped; // the current run of consecutive escaped bytes
    size_t i = 0;
    while (i < end) {
        if (input[i] == u'%' && end - i >= 3) {
            const int high = HexValue(input[i + 1]);
            const int low = HexValue(input[i + 2]);
            if (high >= 0 && low >= 0) {
                escaped.push_back(static_cast<uint8_t>(high * 16 + low));
                i += 3;
                continue;
            }
        }
        if (!escaped.empty()) {
            AppendUtf8(out, escaped);
            escaped.clear();
        }
        out.push_back(input[i]);
        ++i;
    }
    AppendUtf8(out, escaped);
    if (out.size() + 1 > bufferUnits)
        return std::nullopt;
    return out;
}

bool HasDotDotSegment(const std::string& path)
{
    size_t segmentStart = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i == path.size() || path[i] == '/' || path[i] == '\\') {
            if (i - segmentStart == 2 && path[segmentStart] == '.' && path[segmentStart + 1] == '.')
                return true;
            segmentStart = i + 1;
        }
    }
    return false;
}
