/*
 * Decodes UTF-8 in one forward pass: the lead byte fixes the sequence length and the range of the
 * second byte, each following byte adds six bits, and AppendCodePoint writes the result as one or
 * two UTF-16 units. Ill-formed input does not stop the pass; it leaves U+FFFD, and decoding
 * resumes at the first byte not consumed.
 */
#include "core/Utf8.h"

namespace {

void AppendCodePoint(std::u16string& out, uint32_t codePoint)
{
    if (codePoint < 0x10000) {
        out.push_back(static_cast<char16_t>(codePoint));
    } else {
        codePoint -= 0x10000;
        // U+1F600 leaves 0xF600 here: its upper ten bits give 0xD83D and its lower ten 0xDE00.
        out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
    }
}

} // namespace

void AppendUtf8AsUtf16(std::u16string& out, const uint8_t* bytes, size_t n)
{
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
        // 0xC0 and 0xC1 could only start overlong forms, so they fall to the last branch.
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
        // A byte that broke the sequence is not counted in `taken` and is read again as a lead: E2
        // 82 41 gives one U+FFFD, then 'A'.
        i += taken;
    }
}


std::u16string Utf8ToUtf16(const std::string& text)
{
    std::u16string out;
    // Enough for every input, as no sequence yields more units than it has bytes.
    out.reserve(text.size());
    AppendUtf8AsUtf16(out, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    return out;
}
