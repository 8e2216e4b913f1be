#include "TextConversion.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
    const char* label;
    std::string utf8;
    std::wstring utf16;
};

// Both directions over texts whose UTF-8 and UTF-16 forms differ in length: ASCII,
// two- and three-byte characters, a character outside the Basic Multilingual Plane (a
// surrogate pair) and an embedded NUL, which must survive the round trip.
TEST(TextConversion, RoundTripsEveryKindOfCharacter)
{
    const Case cases[] = {
        {"empty", "", L""},
        {"ascii", "index.html", L"index.html"},
        {"two-byte", "caf\xC3\xA9", L"caf\u00E9"},
        {"three-byte", "price\xE2\x82\xAC", L"price\u20AC"},
        {"astral", "\xF0\x9F\x98\x80!", std::wstring(L"\xD83D\xDE00!")},
        {"embedded NUL", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToWide(c.utf8), c.utf16) << c.label;
        EXPECT_EQ(WideToUtf8(c.utf16), c.utf8) << c.label;
    }
}

TEST(TextConversion, IllFormedInputBecomesReplacementCharacters)
{
    EXPECT_EQ(Utf8ToWide("a\xFF" "b"), L"a\uFFFDb");
    EXPECT_EQ(WideToUtf8(std::wstring(L"x\xD800y")), "x\xEF\xBF\xBDy");
}

} // namespace
