/*
 * Checks three groups of small helpers: JSON member lookups that fall back to a default, in-place
 * and copying edits of byte strings, and scaling by a DPI factor. The lookup tests read one shared
 * constant object, and the other tests carry their own inputs. Longer case lists run through a
 * loop that streams the input into the failure text, so a failing row names itself.
 */
#include "core/Helpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

// Parsed once during static initialisation and only read afterwards, so the tests that share it do
// not depend on their order.
const nlohmann::json Members = nlohmann::json::parse(R"({
    "text": "hello", "empty": "", "digits": "12", "int": 5, "negative": -5, "float": 1024.9,
    "negativeFloat": -2.9, "true": true, "false": false, "one": 1, "null": null, "array": [1],
    "object": {"int": 3}, "2^32": 4294967296, "2^32+1": 4294967297, "2^32-1": 4294967295,
    "hugeFloat": 1e20, "hugeNegativeFloat": -1e20, "minInt": -2147483648
})");

TEST(JsonLookups, GetJsonIntTakesNumbersOnly)
{
    // Integers wrap modulo 2^32: 4294967297 gives 1 and 4294967295 gives -1. Floats lose their
    // fraction towards zero (-2.9 gives -2) and stop at the int32_t limits, so 1e20 gives the
    // maximum instead of wrapping.
    const struct {
        const char* key;
        int32_t expected;
    } cases[] = {
        {"int", 5},
        {"negative", -5},
        {"float", 1024},
        {"negativeFloat", -2},
        {"2^32", 0},
        {"2^32+1", 1},
        {"2^32-1", -1},
        {"minInt", std::numeric_limits<int32_t>::min()},
        {"hugeFloat", std::numeric_limits<int32_t>::max()},
        {"hugeNegativeFloat", std::numeric_limits<int32_t>::min()},
        {"true", 77},
        {"digits", 77},
        {"null", 77},
        {"array", 77},
        {"object", 77},
        {"missing", 77},
        {"INT", 77},
    };
    // No convertible row expects 77, so a 77 can only be the default coming back.
    for (const auto& c : cases)
        EXPECT_EQ(GetJsonInt(Members, c.key, 77), c.expected) << c.key;
}

TEST(JsonLookups, GetJsonBoolAndGetJsonStringTakeTheirKindOnly)
{
    // The default is the opposite of the stored value here, so the result must come from the
    // member.
    EXPECT_TRUE(GetJsonBool(Members, "true", false));
    EXPECT_FALSE(GetJsonBool(Members, "false", true));
    for (const char* key : {"one", "text", "null", "array", "missing", "TRUE"})
        EXPECT_TRUE(GetJsonBool(Members, key, true)) << key;

    EXPECT_EQ(GetJsonString(Members, "text", "d"), "hello");
    // An empty string is a present value and does not trigger the default.
    EXPECT_EQ(GetJsonString(Members, "empty", "d"), "");
    for (const char* key : {"int", "true", "null", "array", "object", "missing", "Text"})
        EXPECT_EQ(GetJsonString(Members, key, "d"), "d") << key;
}

TEST(JsonLookups, ValuesThatAreNoObjectGiveTheDefault)
{
    // The array holds "text" as an element and "0" could pass for an index, yet neither counts as
    // a member name.
    for (const char* text : {"null", R"(["text"])", R"("text")", "5", "true"}) {
        const nlohmann::json value = nlohmann::json::parse(text);
        EXPECT_EQ(GetJsonString(value, "text", "d"), "d") << text;
        EXPECT_EQ(GetJsonInt(value, "0", 9), 9) << text;
        EXPECT_TRUE(GetJsonBool(value, "0", true)) << text;
    }
}

TEST(ByteStrings, ToLowerAsciiChangesOnlyAsciiCapitals)
{
    EXPECT_EQ(ToLowerAscii("Index.HTML"), "index.html");
    // The characters @ and [ sit directly outside A to Z, and ` and { directly outside a to z, so
    // an off-by-one range check would show here.
    EXPECT_EQ(ToLowerAscii("\xC3\x89T\xC3\x89@[`{"), "\xC3\x89t\xC3\x89@[`{"); // "ÉTÉ": É stays
    EXPECT_EQ(ToLowerAscii(""), "");
}

TEST(ByteStrings, TrimWhitespaceRemovesCSpacesAtBothEnds)
{
    const struct {
        // A std::string with an explicit length carries the NUL bytes of the last row, which a
        // const char* would cut off.
        std::string in;
        std::string out;
    } cases[] = {
        {" \tbytes=0-5 1\r\n", "bytes=0-5 1"},
        {"     ", ""},
        {"", ""},
        {"\v\fx\v\f", "x"},
        {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"}, // a UTF-8 non-breaking space is no white space
        {std::string("\0x\0", 3), std::string("\0x\0", 3)},
    };
    for (const auto& c : cases) {
        // TrimWhitespace edits its argument, so each row is copied first.
        std::string text = c.in;
        TrimWhitespace(text);
        EXPECT_EQ(text, c.out) << '"' << c.in << '"';
    }
}

TEST(ByteStrings, ReplaceAllTakesOccurrencesLeftToRightWithoutOverlap)
{
    // In "aaa" the first "aa" becomes "b" and the search goes on behind it, leaving one "a": "ba".
    // An empty pattern leaves the text unchanged.
    const struct {
        const char* text;
        const char* pattern;
        const char* replacement;
        const char* expected;
    } cases[] = {
        {"a\\b\\\\c\\", "\\", "/", "a/b//c/"},
        {"aaa", "aa", "b", "ba"},
        {"no separators", "/", "\\", "no separators"},
        {"abab", "ab", "abab", "abababab"}, // the replacement is not searched again
        {"", "/", "\\", ""},
        {"x", "", "y", "x"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceAll(c.text, c.pattern, c.replacement), c.expected) << c.text << " / " << c.pattern;
}

TEST(DpiArithmetic, ScalesAndRoundsUpAtCommonDpis)
{
    // The factor is dpi / 96. At 144 DPI, 7 gives 10.5 and becomes 11, while -7 gives -10.5 and
    // becomes -10, the larger neighbour. Products outside int32_t stop at its limits.
    const struct {
        int dpi;
        int32_t value;
        int32_t expected;
    } cases[] = {
        {96, 100, 100},
        {96, 7, 7},
        {96, -7, -7},
        {96, 0, 0},
        {120, 100, 125},
        {120, 7, 9},
        {120, 1024, 1280},
        {144, 7, 11},
        {144, -7, -10},
        {144, 768, 1152},
        {144, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()},
        {144, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScaleByDpiFactor(c.value, DpiScaleFactor(c.dpi)), c.expected) << c.value << " at " << c.dpi;
    EXPECT_EQ(DpiScaleFactor(0), 0.0f);
    // 120 / 96 is 1.25, which a float holds exactly, so plain equality works.
    EXPECT_EQ(DpiScaleFactor(120), 1.25f);
}

} // namespace
