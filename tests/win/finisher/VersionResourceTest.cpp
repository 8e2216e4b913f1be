#include "VersionResource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using nlohmann::json;

// Expected bytes, written out field by field with their padding, so each case below
// shows the layout it expects.
struct Bytes {
    VersionBuffer v;
    Bytes& u16(uint16_t x)
    {
        v.push_back(static_cast<uint8_t>(x & 0xFF));
        v.push_back(static_cast<uint8_t>(x >> 8));
        return *this;
    }
    Bytes& u32(uint32_t x) { return u16(static_cast<uint16_t>(x & 0xFFFF)).u16(static_cast<uint16_t>(x >> 16)); }
    Bytes& text(const std::wstring& s)
    {
        for (wchar_t c : s)
            u16(static_cast<uint16_t>(c));
        return u16(0);
    }
    Bytes& zeros(size_t n)
    {
        v.insert(v.end(), n, 0);
        return *this;
    }
    Bytes& header(uint16_t length, uint16_t valueLength, uint16_t type, const std::wstring& key)
    {
        return u16(length).u16(valueLength).u16(type).text(key);
    }
};

// Bytes 0 to 151: the root with its fixed file info, and the headers of StringFileInfo
// and of the string table, whose lengths differ per case.
Bytes Head(uint16_t rootLength, uint16_t stringFileInfoLength, uint16_t tableLength)
{
    Bytes b;
    b.header(rootLength, 52, 0, L"VS_VERSION_INFO").zeros(2);                  // 0..39
    b.u32(0xFEEF04BD).u32(0x00010000).u32(0x00010000).u32(0).u32(0).u32(0);    // 40..63
    b.u32(0).u32(0).u32(0).u32(1).u32(0).u32(0).u32(0);                        // 64..91
    b.header(stringFileInfoLength, 0, 1, L"StringFileInfo");                    // 92..127
    b.header(tableLength, 0, 1, L"040904B0");                                   // 128..151
    return b;
}

// The 68-byte VarFileInfo block with its translation.
Bytes& Tail(Bytes& b)
{
    b.header(68, 0, 1, L"VarFileInfo").zeros(2);
    b.header(36, 4, 0, L"Translation").zeros(2).u32(0x04B00409);
    return b;
}

VersionBuffer Build(const std::string& settings)
{
    return BuildVersionResource(json::parse(settings));
}

// An independent walk over the block's tree: every block's key, value and children,
// with lengths checked against their parents.
struct Block {
    uint16_t length = 0;
    uint16_t valueLength = 0;
    uint16_t type = 0;
    std::wstring key;
    size_t valueOffset = 0;
    std::vector<Block> children;
};

uint16_t U16(const VersionBuffer& b, size_t at)
{
    return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

Block ReadBlock(const VersionBuffer& b, size_t at)
{
    Block block;
    block.length = U16(b, at);
    block.valueLength = U16(b, at + 2);
    block.type = U16(b, at + 4);
    size_t p = at + 6;
    while (U16(b, p) != 0) {
        block.key += static_cast<wchar_t>(U16(b, p));
        p += 2;
    }
    p = (p + 2 + 3) & ~size_t(3);
    block.valueOffset = p;
    p += block.type == 1 ? block.valueLength * 2u : block.valueLength;
    const size_t end = at + block.length;
    for (p = (p + 3) & ~size_t(3); p < end; p = (p + 3) & ~size_t(3)) {
        block.children.push_back(ReadBlock(b, p));
        p += block.children.back().length;
    }
    EXPECT_EQ(p, (end + 3) & ~size_t(3)) << "a child overruns its block";
    return block;
}

std::wstring StringValue(const VersionBuffer& b, const Block& s)
{
    std::wstring value;
    for (size_t i = 0; i + 1 < s.valueLength; ++i)
        value += static_cast<wchar_t>(U16(b, s.valueOffset + 2 * i));
    return value;
}

// (key, value) of every String block, in the order written.
std::vector<std::pair<std::wstring, std::wstring>> Strings(const VersionBuffer& b)
{
    const Block root = ReadBlock(b, 0);
    EXPECT_EQ(root.length, b.size());
    std::vector<std::pair<std::wstring, std::wstring>> result;
    const Block& table = root.children.at(0).children.at(0);
    for (const Block& s : table.children)
        result.emplace_back(s.key, StringValue(b, s));
    return result;
}

TEST(VersionResource, NoTextGivesNoBlock)
{
    const char* cases[] = {
        R"({})",
        R"({"project-details": "abc"})",
        R"({"project-details": ["abc"]})",
        R"({"project-details": null})",
        R"({"project-details": {}})",
        R"({"project-details": {"name": "", "version": "", "author": "", "description": ""}})",
        R"({"project-details": {"name": 1, "version": 2, "author": ["a"], "description": {"x": "y"}}})",
        R"({"Project-Details": {"name": "abc"}})",
        R"({"project-details": {"Name": "abc"}})",
    };
    for (const char* settings : cases)
        EXPECT_TRUE(Build(settings).empty()) << settings;
}

TEST(VersionResource, SettingsThatAreNotAnObjectThrowTheLibraryTypeError)
{
    for (const char* settings : {"[1]", "\"text\"", "5", "null"})
        EXPECT_THROW(Build(settings), json::type_error) << settings;
}

TEST(VersionResource, NameOfThreeLettersGivesThe260ByteBlock)
{
    Bytes expected = Head(260, 100, 64);
    expected.header(40, 4, 1, L"ProductName").zeros(2).text(L"abc"); // 152..191
    Tail(expected);                                                 // 192..259
    EXPECT_EQ(Build(R"({"project-details": {"name": "abc"}})"), expected.v);
}

// A member of "project-details" nested far deeper than a copy of the value could recurse
// on this program's stack: only the four texts are read, and the block is built.
TEST(VersionResource, DeeplyNestedDetailsAreReadWhereTheyLie)
{
    const size_t depth = 200000;
    const std::string nested = std::string(depth, '[') + std::string(depth, ']');
    Bytes expected = Head(260, 100, 64);
    expected.header(40, 4, 1, L"ProductName").zeros(2).text(L"abc");
    Tail(expected);
    EXPECT_EQ(Build(R"({"project-details": {"deep": )" + nested + R"(, "name": "abc"}, "other": )" + nested + "}"),
              expected.v);
}

TEST(VersionResource, NameOfTwoLettersIsPaddedOnlyUnderTheRoot)
{
    Bytes expected = Head(260, 98, 62);
    expected.header(38, 3, 1, L"ProductName").zeros(2).text(L"ab"); // 152..189
    expected.zeros(2);                                              // 190, 191
    Tail(expected);                                                 // 192..259
    EXPECT_EQ(Build(R"({"project-details": {"name": "ab"}})"), expected.v);
}

TEST(VersionResource, NameAndVersionGiveThe304ByteBlock)
{
    Bytes expected = Head(304, 144, 108);
    expected.header(40, 4, 1, L"ProductName").zeros(2).text(L"abc"); // 152..191
    expected.header(44, 4, 1, L"ProductVersion").text(L"1.2");      // 192..235
    Tail(expected);                                                 // 236..303
    EXPECT_EQ(Build(R"({"project-details": {"version": "1.2", "name": "abc"}})"), expected.v);
}

// Whatever the member order, the strings come in table order; members that are not
// strings and unknown members are left out; the version text never reaches the numbers.
TEST(VersionResource, StringsInTableOrderAndFixedVersions)
{
    const VersionBuffer block = Build(R"({"project-details": {
        "description": "A game", "copyright": "2024 Studio", "author": "Studio",
        "version": "2.5.1", "name": "Game", "fileVersion": "9.9"}})");
    const std::vector<std::pair<std::wstring, std::wstring>> expected = {
        {L"ProductName", L"Game"},
        {L"ProductVersion", L"2.5.1"},
        {L"CompanyName", L"Studio"},
        {L"FileDescription", L"A game"},
    };
    EXPECT_EQ(Strings(block), expected);
    const Block root = ReadBlock(block, 0);
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(root.children[1].key, L"VarFileInfo");
    EXPECT_EQ(U16(block, 48), 0x0000); // file version 1.0.0.0
    EXPECT_EQ(U16(block, 50), 0x0001);
    for (size_t at = 52; at < 64; at += 2)
        EXPECT_EQ(U16(block, at), 0) << at; // file version low part, product version 0.0.0.0

    const VersionBuffer onlyDescription = Build(R"({"project-details": {"version": 2, "description": "d"}})");
    const std::vector<std::pair<std::wstring, std::wstring>> justOne = {{L"FileDescription", L"d"}};
    EXPECT_EQ(Strings(onlyDescription), justOne);
}

TEST(VersionResource, CharacterOutsideTheBasicPlaneCountsTwoUnits)
{
    const VersionBuffer block = Build(R"({"project-details": {"author": "\ud83d\ude00x"}})");
    const Block string = ReadBlock(block, 0).children.at(0).children.at(0).children.at(0);
    EXPECT_EQ(string.key, L"CompanyName");
    EXPECT_EQ(string.valueLength, 4); // two surrogates, 'x', zero unit
    EXPECT_EQ(StringValue(block, string), std::wstring(L"\xD83D\xDE00x"));
}

// The root's wLength covers the whole block; a block that would pass 65535 bytes cannot
// be described and is not built at all, so no length is ever written wrapped.
TEST(VersionResource, DetailsTooLongForSixteenBitLengthsGiveNoBlock)
{
    struct Case {
        size_t nameLength;
        size_t expectedSize;
    } cases[] = {
        {32639, 65532}, // the longest name that fits
        {32640, 0},     // 65536 bytes: the root's length would wrap to 0
        {40000, 0},
        {70000, 0},     // the name's own wValueLength would wrap too
    };
    for (const Case& c : cases) {
        json settings = {{"project-details", {{"name", std::string(c.nameLength, 'n')}}}};
        const VersionBuffer block = BuildVersionResource(settings);
        EXPECT_EQ(block.size(), c.expectedSize) << c.nameLength;
        if (!block.empty()) {
            EXPECT_EQ(U16(block, 0), block.size());
            EXPECT_EQ(Strings(block).at(0).second.size(), c.nameLength);
        }
    }
    // Many short texts add up the same way.
    const std::string quarter(16400, 'q');
    json four = {{"project-details", {{"name", quarter}, {"version", quarter}, {"author", quarter}, {"description", quarter}}}};
    EXPECT_TRUE(BuildVersionResource(four).empty());
}

TEST(VersionResource, GetJsonStringGivesOnlyStringMembers)
{
    const json object = json::parse(R"({"s": "text", "n": 5, "b": true, "o": {}, "z": null})");
    EXPECT_EQ(GetJsonString(object, "s"), "text");
    for (const char* key : {"n", "b", "o", "z", "missing", "S"})
        EXPECT_EQ(GetJsonString(object, key), "") << key;
    EXPECT_EQ(GetJsonString(json::array({"s"}), "s"), "");
    EXPECT_EQ(GetJsonString(json(), "s"), "");
}

} // namespace
