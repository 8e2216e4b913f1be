/*
 * Checks the rules for answering a file request: the media type chosen from a path, the byte range
 * read from a header value against a file size, the unescaping of a request path, and the search
 * for ".." segments. Range parsing and unescaping return an empty optional when they refuse their
 * input, which the tests keep apart from an empty or zero result. The ".." search works on plain
 * text, so a path has to be unescaped before it is searched.
 */
#include "core/ByteRange.h"
#include "core/MimeTypes.h"
#include "core/RequestPath.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(MimeTypes, TypeComesFromTheTextAfterTheLastDot)
{
    // The lookup ignores ASCII case and falls back to application/octet-stream. The last dot
    // counts even inside a directory name: "media/old.files/clip" yields "files/clip", which
    // matches no type. A query is not cut off either, so "js?v=3" is not "js".
    const struct {
        const char* path;
        const char* type;
    } cases[] = {
        {"index.html", "text/html; charset=utf-8"},
        {"STYLE.CSS", "text/css; charset=utf-8"},
        {"js/app.JS", "application/javascript; charset=utf-8"},
        {"data.json", "application/json; charset=utf-8"},
        {"data.scon", "application/json"},
        {"scene.scml", "text/xml"},
        {"song.opus", "audio/ogg; codecs=opus"},
        {"song.ogg", "audio/ogg"},
        {"font.woff", "application/font-woff"},
        {"font.woff2", "font/woff2"},
        {"f.otf", "application/font-sfnt"},
        {"m.kar", "audio/midi"},
        {"icon.ico", "image/x-icon"},
        {"module.wasm", "application/wasm"},
        {"archive.tar.gz", "application/octet-stream"},
        {"media/old.files/clip", "application/octet-stream"},
        {"README", "application/octet-stream"},
        {"", "application/octet-stream"},
        {"file.", "application/octet-stream"},
        {"script.js?v=3", "application/octet-stream"},
        {"x.\xC3\x89XE", "application/octet-stream"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetMimeType(c.path), c.type) << '"' << c.path << '"';
}

TEST(MimeTypes, MapIsFilledBeforeMainAndRefillingChangesNothing)
{
    // The map is already full although nothing in this test has filled it yet. The count is exact,
    // so adding or removing a type means changing it here and below.
    ASSERT_EQ(MimeTypeMap.size(), 50u);
    // Using count leaves the map as it is, whereas operator[] would insert an entry and disturb
    // the size checked below.
    EXPECT_EQ(MimeTypeMap.count(""), 0u);
    InitMimeTypeMap();
    EXPECT_EQ(MimeTypeMap.size(), 50u);
    EXPECT_EQ(MimeTypeMap.at(".htm"), "text/html; charset=utf-8");
}

TEST(ByteRanges, SingleRangesAgainstAFile)
{
    const std::optional<ByteRange> none;
    // Both ends are inclusive. "bytes=-3" asks for the last three bytes, so for a size of 10 it
    // starts at 10 - 3 = 7 and ends at 9. Ranges reaching past the file are refused, not
    // shortened: "bytes=3-10" and "bytes=-11" both give nothing for 10 bytes.
    const struct {
        // A number may have leading white space or a plus sign, and text after its digits is
        // ignored. So "0-10,20-30" yields just its first range, while "5-,10-20" is refused
        // because the text after the dash is neither empty nor a number.
        const char* value;
        // The size needs 64 bits: an open range may end beyond the limit on written numbers, as
        // "bytes=2147483647-" of 4294967296 bytes ends at 4294967295.
        uint64_t total;
        std::optional<ByteRange> expected;
    } cases[] = {
        {"bytes=0-", 10, ByteRange{0, 9}},
        {"bytes=9-", 10, ByteRange{9, 9}},
        {"bytes=10-", 10, none},
        {"bytes=-3", 10, ByteRange{7, 9}},
        {"bytes=-10", 10, ByteRange{0, 9}},
        {"bytes=-11", 10, none},
        {"bytes=-0", 10, none},
        {"bytes=0-0", 10, ByteRange{0, 0}},
        {"bytes=2-4", 10, ByteRange{2, 4}},
        {"bytes=4-2", 10, none},
        {"bytes=3-10", 10, none},
        {"bytes=3-9", 10, ByteRange{3, 9}},
        {"bytes=", 10, none},
        {"bytes=5", 10, none},
        {"bytes=-", 10, none},
        {"Bytes=0-1", 10, none},
        {"items=0-1", 10, none},
        {"bytes 0-1", 10, none},
        {"", 10, none},
        {"bytes=x-5", 10, none},
        {"bytes=0-y", 10, none},
        {"bytes=--5", 10, none},
        {"bytes=2--4", 10, none},
        {"bytes=+-2", 10, none},
        {"bytes=+2-4", 10, ByteRange{2, 4}},
        {"bytes= 2-4", 10, ByteRange{2, 4}},
        {"bytes=2-\t4", 10, ByteRange{2, 4}},
        {"bytes=2x-4", 10, ByteRange{2, 4}},
        {"bytes=2-4x", 10, ByteRange{2, 4}},
        {"bytes=0-", 0, none},
        {"bytes=-1", 0, none},
        {"bytes=0-0", 0, none},
        {"bytes=0-", 1, ByteRange{0, 0}},
        {"bytes=-1", 1, ByteRange{0, 0}},
        {"bytes=0-0", 1, ByteRange{0, 0}},
        {"bytes=0-10,20-30", 100, ByteRange{0, 10}},
        {"bytes=-5,10-20", 100, ByteRange{95, 99}},
        {"bytes=5-,10-20", 100, none},
        // Numbers are limited to a signed 32-bit value, however large the file.
        {"bytes=2147483647-", 4294967296, ByteRange{2147483647, 4294967295}},
        {"bytes=2147483648-", 4294967296, none},
        {"bytes=0-2147483648", 4294967296, none},
        {"bytes=-2147483648", 4294967296, none},
        {"bytes=-99999999999999999999", 4294967296, none},
        {"bytes=-2147483647", 2147483647, ByteRange{0, 2147483646}},
    };
    for (const auto& c : cases) {
        const std::optional<ByteRange> got = ParseByteRange(c.value, c.total);
        // ASSERT leaves the test on a mismatch, so from here on a filled result means a filled
        // expectation and both can be dereferenced. Later rows do not run after such a failure.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << '"' << c.value << "\" of " << c.total;
        if (got) {
            EXPECT_EQ(got->start, c.expected->start) << c.value << " of " << c.total;
            EXPECT_EQ(got->end, c.expected->end) << c.value << " of " << c.total;
        }
    }
}

// Builds the inputs around the length limit. The result has piece.size() * count units, and a
// count of 0 gives an empty string.
std::u16string Repeat(const std::u16string& piece, size_t count)
{
    std::u16string text;
    for (size_t i = 0; i < count; ++i)
        text += piece;
    return text;
}

TEST(RequestPaths, UnescapeReadsEscapedBytesAsUtf8)
{
    const std::optional<std::u16string> fails;
    // A percent sign without two hex digits stays as it is, and scanning goes on at the next
    // character: in "%%41" the first % is kept and %41 becomes A. Output is not scanned again, so
    // "%2541" stops at "%41".
    const struct {
        const char* label;
        // A full string object is needed for the row with an embedded NUL: its six units include
        // "%41" after the NUL, which must not reach the result.
        std::u16string input;
        // Only neighbouring escapes join into one character. In "%C3x%A9" the literal x separates
        // the two bytes, so each becomes its own U+FFFD instead of both forming é.
        std::optional<std::u16string> expected;
    } cases[] = {
        {"plain", u"css/site.css", u"css/site.css"},
        {"space", u"my%20file.png", u"my file.png"},
        {"euro sign", u"price%E2%82%AC.png", u"price\u20AC.png"},
        {"lower-case hex", u"price%e2%82%ac.png", u"price\u20AC.png"},
        {"character outside the BMP", u"%F0%9F%98%80", u"\U0001F600"},
        {"literal non-ASCII kept", u"caf\u00E9/%C3%A9", u"caf\u00E9/\u00E9"},
        {"invalid escape", u"100%zz.txt", u"100%zz.txt"},
        {"half-hex escape", u"%4g%g4", u"%4g%g4"},
        {"truncated escape", u"file%2", u"file%2"},
        {"lone percent at the end", u"file%", u"file%"},
        {"percent before an escape", u"%%41", u"%A"},
        {"plus untouched", u"a+b%2Bc", u"a+b+c"},
        {"one pass only", u"%2541", u"%41"},
        {"query and fragment unescaped too", u"index.html?v=%31#%41", u"index.html?v=1#A"},
        {"escaped separators", u"..%2Fpackage.json%5Cx", u"../package.json\\x"},
        {"escaped NUL stays in the result", u"a%00b", std::u16string(u"a\0b", 3)},
        {"input ends at its NUL", std::u16string(u"ab\0%41", 6), u"ab"},
        // Ill-formed UTF-8: each maximal ill-formed part becomes one U+FFFD.
        {"lone lead byte", u"%C3", u"\uFFFD"},
        {"lead byte cut by a literal", u"%C3x%A9", u"\uFFFDx\uFFFD"},
        {"byte that starts nothing", u"%FF%41", u"\uFFFDA"},
        {"sequence cut short", u"%E2%82.", u"\uFFFD."},
        {"overlong slash", u"%C0%AF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", u"%ED%A0%80", u"\uFFFD\uFFFD\uFFFD"},
        {"above U+10FFFF", u"%F4%90%80%80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        // The output buffer holds 2,048 units with the terminating NUL.
        {"2,047 plain units", Repeat(u"a", 2047), Repeat(u"a", 2047)},
        {"2,048 plain units", Repeat(u"a", 2048), fails},
        {"2,047 unescaped units", Repeat(u"%E2%82%AC", 2047), Repeat(u"\u20AC", 2047)},
        {"2,048 unescaped units", Repeat(u"%E2%82%AC", 2048), fails},
        {"surrogate pairs count twice", Repeat(u"%F0%9F%98%80", 1024), fails},
        {"long input, short result", Repeat(u"%41", 2047), Repeat(u"A", 2047)},
        {"empty", u"", u""},
    };
    for (const auto& c : cases) {
        // The limit applies to the result, not the input: 2,047 times "%41" is 6,141 units long
        // but fits, while 1,024 surrogate pairs need 2,048 units and fail. An overlong result is
        // refused whole, not cut.
        const std::optional<std::u16string> got = UrlUnescapeUtf8(c.input, RequestPathUnescapeUnits);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.label;
        // A mismatch prints the label, not the UTF-16 texts.
        if (got)
            EXPECT_TRUE(*got == *c.expected) << c.label;
    }
}

TEST(RequestPaths, DotDotSegmentsAreFound)
{
    // A segment counts only if it is exactly two dots between separators or the ends of the text,
    // and both slashes separate, even mixed as in "a/..\b". Depth is not weighed: "a\.." leads
    // back only to its starting point and is still reported.
    const struct {
        const char* path;
        bool expected;
    } cases[] = {
        {"..", true},
        {"../package.json", true},
        {"..\\package.json", true},
        {"css/../../package.json", true},
        {"a\\..", true},
        {"a/..\\b", true},
        {"/../", true},
        {"", false},
        {"index.html", false},
        {"...", false},
        {"..a/b", false},
        {"a/b..", false},
        {"a..b/c", false},
        {"./a/.", false},
        {". ./a", false},
        {"%2e%2e/a", false}, // still escaped: the unescape comes first
    };
    for (const auto& c : cases)
        EXPECT_EQ(HasDotDotSegment(c.path), c.expected) << '"' << c.path << '"';
}

} // namespace
