#include "BundleTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

using namespace bundletest;
using namespace bundlewriter;

namespace {

const Mode kModes[] = {Mode::Memory, Mode::Stream};

// Two files, "a.txt" then "b/c.txt", with the layout known for byte edits.
std::string TwoFiles(Layout* layout = nullptr)
{
    return BuildBundle({{"a.txt", "hello", 7}, {"b/c.txt", "world!", 0}}, layout);
}

std::string Blob(std::string_view contents)
{
    return EncodeChunk("blob", contents);
}

std::string Fdir(const std::vector<DirectoryEntry>& entries)
{
    return EncodeChunk("fdir", EncodeDirectory(entries));
}

struct FileExpectation {
    std::string name;
    std::string contents;
    uint64_t extra = 0;
};

struct WellFormedCase {
    std::string label;
    std::string bytes;
    std::vector<FileExpectation> files;  // in the order GetFileNames must give
    std::vector<std::string> absent;     // names that must not be found
};

// A bundle of the given entries in the given directory order, each with contents of its
// own and its position as `extra`, and what an ordered map keyed by name, keeping the
// first entry of each name, makes of them: the names in its order, and the first
// entry's contents.
WellFormedCase FromDirectory(std::string label, const std::vector<std::string>& names,
                             std::vector<std::string> absent)
{
    std::string blob;
    std::vector<DirectoryEntry> entries;
    std::map<std::string, FileExpectation> firsts;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string contents = "#" + std::to_string(i);
        entries.push_back({names[i], blob.size(), contents.size(), i});
        blob += contents;
        firsts.emplace(names[i], FileExpectation{names[i], contents, i});
    }
    WellFormedCase c{std::move(label), EncodeHeader() + Blob(blob) + Fdir(entries), {}, std::move(absent)};
    for (const auto& [name, first] : firsts)
        c.files.push_back(first);
    return c;
}

std::vector<WellFormedCase> WellFormedCases()
{
    std::vector<WellFormedCase> cases;

    cases.push_back({"written by the writer", TwoFiles(),
                     {{"a.txt", "hello", 7}, {"b/c.txt", "world!"}},
                     {"A.txt", "a.TXT", "b", "b/", "c.txt", "/a.txt"}});

    cases.push_back({"no files", EncodeHeader() + Blob("") + Fdir({}), {}, {""}});

    // The header's offset is taken as it is: here four filler bytes follow the header.
    cases.push_back({"chunks start after a gap",
                     EncodeHeader(20) + "????" + Blob("xyz") + Fdir({{"x", 0, 3}}),
                     {{"x", "xyz"}}, {}});

    // Unknown chunks anywhere are skipped, and a chunk whose data ends exactly at the
    // end of the bundle is accepted; 12 bytes left over form one more (empty) chunk.
    cases.push_back({"unknown chunks",
                     EncodeHeader() + EncodeChunk("meta", "abc") + Blob("data") +
                         EncodeChunk("zzzz", "") + Fdir({{"d", 0, 4}}) + EncodeChunk("tail", "end"),
                     {{"d", "data"}}, {}});
    cases.push_back({"an empty chunk head at the end",
                     TwoFiles() + EncodeChunkHead("pad ", 0),
                     {{"a.txt", "hello", 7}, {"b/c.txt", "world!"}}, {}});

    cases.push_back({"directory before the blob",
                     EncodeHeader() + Fdir({{"k", 1, 2}}) + Blob("okay"),
                     {{"k", "ka"}}, {}});

    // Repeated ids: the first record counts; later ones only have to fit.
    cases.push_back({"two blob chunks",
                     EncodeHeader() + Blob("first") + Fdir({{"f", 0, 5}}) + Blob("SECOND!"),
                     {{"f", "first"}}, {}});
    cases.push_back({"two fdir chunks",
                     EncodeHeader() + Blob("first") + Fdir({{"one", 0, 5}}) + Fdir({{"two", 0, 1}}),
                     {{"one", "first"}}, {"two"}});

    // Entries may end exactly at the blob's end, be empty there, overlap, and carry any
    // extra value; an empty name is a name like any other.
    cases.push_back({"entries at the edge of the blob",
                     EncodeHeader() + Blob("0123456789") +
                         Fdir({{"whole", 0, 10, UINT64_MAX}, {"end", 10, 0}, {"tail", 7, 3},
                               {"", 2, 4}, {"shared", 2, 4}}),
                     {{"", "2345"}, {"end", ""}, {"shared", "2345"}, {"tail", "789"},
                      {"whole", "0123456789", UINT64_MAX}},
                     {" ", std::string("whole\0", 6)}});

    // The first entry of a name is the one found; the second must still be well formed.
    cases.push_back({"a name twice",
                     EncodeHeader() + Blob("firstsecond") + Fdir({{"n", 0, 5, 1}, {"n", 5, 6, 2}}),
                     {{"n", "first", 1}}, {"N"}});

    // Unsigned byte order, and a prefix before every longer name that begins with it.
    {
        const std::vector<std::string> names = {"z", "\xC3\xA9", "ab", "a", "B", "a/b", "\x7F"};
        std::vector<DirectoryEntry> entries;
        for (const std::string& name : names)
            entries.push_back({name, 0, 1});
        std::vector<FileExpectation> sorted;
        for (const char* name : {"B", "a", "a/b", "ab", "z", "\x7F", "\xC3\xA9"})
            sorted.push_back({name, "#"});
        cases.push_back({"byte order of names", EncodeHeader() + Blob("#") + Fdir(entries), sorted,
                         {"b", "A", "\xC3\x89"}});
    }

    // A repeated name whose second entry sorts between other names: still the first
    // entry is found, and the name is listed once.
    cases.push_back(FromDirectory("a repeated name among others",
                                  {"lib/b.js", "lib/d.js", "lib/a.js", "lib/c.js", "lib/b.js", "lib/ba.js", "lib/b.js"},
                                  {"lib/", "lib/b", "lib/bb.js"}));

    // Names that differ only after a long shared prefix, by one byte, by a trailing zero
    // byte or by their length; once all of them share the prefix and once with a name
    // that does not, in an order that is not the sorted one.
    {
        const std::string p = "assets/images/characters/hero/walk/frame-";
        const std::vector<std::string> sharing = {p + "10.png", p + "1.png", p, p + std::string(1, '\0'),
                                                  p + "01.png", p + "1.png" + std::string(1, '\0'),
                                                  p + "1.pnh", p + "\xFF", p + "0"};
        const std::vector<std::string> absent = {p.substr(0, p.size() - 1), p + "1", p + std::string("1.png\0\0", 7), "",
                                                 "assets/images/characters/hero/walk/frame_1.png"};
        cases.push_back(FromDirectory("names differing after a shared prefix", sharing, absent));
        std::vector<std::string> mixed = sharing;
        mixed.insert(mixed.begin() + 4, "index.html");
        mixed.push_back("assets/a");
        cases.push_back(FromDirectory("names differing after a shared prefix, and others", mixed, absent));
        cases.push_back(FromDirectory("in order but for two long names that differ near their end",
                                      {p + "0.png", p + "1.png", p + "2/shadow-of-the-hero-b.png", p + "2/shadow-of-the-hero-a.png"}, {}));
    }

    // Hundreds of names in no order, from a small alphabet so that prefixes, repeats
    // and names that end where another goes on are common.
    {
        std::mt19937 random(20240611);
        const std::string alphabet = std::string("ab/.\0\x7F\x80\xFF", 8);
        std::vector<std::string> names;
        for (int i = 0; i < 600; ++i) {
            std::string name = i % 3 == 0 ? "data/levels/" : "";
            for (size_t n = random() % 24; n > 0; --n)
                name += alphabet[random() % alphabet.size()];
            names.push_back(name);
            if (random() % 8 == 0)
                names.push_back(names[random() % names.size()]);
        }
        // A crowd of names alike up to one late byte.
        for (int i = 0; i < 40; ++i)
            names.insert(names.begin() + ptrdiff_t(random() % names.size()),
                         "data/levels/aaa" + std::string(1, alphabet[random() % alphabet.size()]) + "/" +
                             std::to_string(random() % 4));
        cases.push_back(FromDirectory("many names in no order", names, {"data/levels/c", "zz"}));
    }

    // Bytes after the last entry, up to the end of the directory data, are not read.
    {
        std::string directory = EncodeDirectory({{"q", 0, 1}}) + "\xFF\xFF\xFF\xFF garbage";
        cases.push_back({"filler after the last entry",
                         EncodeHeader() + Blob("Q") + EncodeChunk("fdir", directory),
                         {{"q", "Q"}}, {}});
    }
    return cases;
}

TEST(AssetBundleReader, OpensWellFormedBundlesInBothModes)
{
    for (const WellFormedCase& c : WellFormedCases()) {
        for (Mode mode : kModes) {
            SCOPED_TRACE(c.label + " / " + ModeName(mode));
            OpenedBundle opened(c.bytes, mode);
            ASSERT_EQ(opened.outcome, "ok");
            AssetBundleReader& reader = opened.reader;
            EXPECT_EQ(reader.limit, c.bytes.size());
            EXPECT_EQ(reader.readMode, mode == Mode::Memory ? AssetBundleReadMode::Memory
                                                            : AssetBundleReadMode::Stream);

            std::vector<std::string> expectedNames;
            for (const FileExpectation& f : c.files)
                expectedNames.push_back(f.name);
            EXPECT_EQ(reader.GetFileNames(), expectedNames);

            for (const FileExpectation& f : c.files) {
                const AssetBundleFileInfo info = reader.FindFile(f.name);
                ASSERT_TRUE(info.found) << f.name;
                EXPECT_EQ(info.size, f.contents.size()) << f.name;
                EXPECT_EQ(info.extra, f.extra) << f.name;
                EXPECT_EQ(info.compression, 0u) << f.name;
                EXPECT_EQ(opened.Contents(info), f.contents) << f.name;
            }
            for (const std::string& name : c.absent) {
                const AssetBundleFileInfo info = reader.FindFile(name);
                EXPECT_FALSE(info.found) << name;
                EXPECT_EQ(info.offset | info.size | info.extra | info.compression, 0u) << name;
            }
        }
    }
}

struct MalformedCase {
    std::string label;
    std::string bytes;
    std::string expected;
};

std::vector<MalformedCase> MalformedCases()
{
    const std::string readError = RangeError("bundle read error");
    std::vector<MalformedCase> cases;

    // Too short for the header, even when every field present so far is valid.
    const std::string header = EncodeHeader();
    for (size_t n = 0; n < header.size(); ++n)
        cases.push_back({"header of " + std::to_string(n) + " bytes", header.substr(0, n), readError});

    // The header's fields are tested in order; chunksOffset is read before flags.
    cases.push_back({"bad magic", "VLAB" + TwoFiles().substr(4), RuntimeError("bad format")});
    cases.push_back({"bad magic, nothing after it", "xxxx", RuntimeError("bad format")});
    {
        std::string b = TwoFiles();
        Put(b, 4, 1, 4);
        Put(b, 12, 1, 4);
        cases.push_back({"version 1 and bad flags", b, RuntimeError("unsupported version")});
    }
    {
        std::string b = TwoFiles();
        Put(b, 8, 0xFFFFFFFF, 4);
        Put(b, 12, 0x80000000, 4);
        cases.push_back({"bad flags and a wild chunksOffset", b, RuntimeError("invalid flags")});
    }

    // No chunk records at all.
    cases.push_back({"header only", header, RuntimeError("missing blob chunk")});
    {
        std::string b = TwoFiles();
        Put(b, 8, b.size(), 4);
        cases.push_back({"chunksOffset at the end", b, RuntimeError("missing blob chunk")});
        Put(b, 8, 0xFFFFFFFF, 4);
        cases.push_back({"chunksOffset past the end", b, RuntimeError("missing blob chunk")});
    }

    // A partial record head after the last chunk.
    cases.push_back({"1 byte left over", TwoFiles() + "x", readError});
    cases.push_back({"11 bytes left over", TwoFiles() + EncodeChunkHead("pad ", 0).substr(0, 11), readError});

    // Chunk lengths that reach past the end, also where start + length would wrap.
    {
        const std::string tail = "abc";
        const uint64_t start = kHeaderSize + kChunkHeadSize;
        cases.push_back({"chunk one byte too long",
                         header + EncodeChunkHead("blob", tail.size() + 1) + tail, RuntimeError("bad chunk")});
        cases.push_back({"chunk length that wraps to 0",
                         header + EncodeChunkHead("blob", UINT64_MAX - start + 1) + tail,
                         RuntimeError("bad chunk")});
        cases.push_back({"chunk length 2^64-1", header + EncodeChunkHead("blob", UINT64_MAX) + tail,
                         RuntimeError("bad chunk")});
        cases.push_back({"a later blob that does not fit",
                         TwoFiles() + EncodeChunkHead("blob", 4) + tail, RuntimeError("bad chunk")});
    }

    // The two chunks that must exist; blob is looked for first.
    cases.push_back({"directory without blob", header + Fdir({}), RuntimeError("missing blob chunk")});
    cases.push_back({"neither blob nor fdir", header + EncodeChunk("misc", "12"), RuntimeError("missing blob chunk")});
    cases.push_back({"blob without directory", header + Blob("abc"), RuntimeError("missing fdir chunk")});

    // The directory is read inside the fdir data only, even when the bundle goes on.
    {
        std::string b = header + Blob("abc") + Fdir({{"a", 0, 3}});
        std::string more = b;
        Put(more, b.size() - (kEntryFixedSize + 1) - 4, 2, 4);
        cases.push_back({"count beyond the directory", more, readError});
        cases.push_back({"count beyond the directory, bundle goes on",
                         more + EncodeChunk("misc", std::string(64, '\0')), readError});
        std::string name = b;
        Put(name, b.size() - 1 - 4, 2, 4);
        cases.push_back({"name beyond the directory", name + EncodeChunk("misc", "zz"), readError});
        Put(name, b.size() - 1 - 4, 0xFFFFFFFF, 4);
        cases.push_back({"name length 2^32-1", name, readError});
        std::string cut = header + Blob("abc") +
                          EncodeChunk("fdir", EncodeDirectory({{"a", 0, 3}}).substr(0, 20));
        cases.push_back({"entry cut short", cut + EncodeChunk("misc", std::string(40, '\0')), readError});
    }

    // Entry tests in field order, as byte edits of a valid bundle. Its first entry is
    // "a.txt", 5 bytes at offset 0 of an 11-byte blob.
    Layout layout;
    const std::string valid = TwoFiles(&layout);
    const uint64_t entry = layout.entries.at(0);
    const struct {
        const char* label;
        std::vector<std::pair<uint64_t, uint64_t>> puts;  // (field offset in entry, value)
        int width;
        const char* text;
    } edits[] = {
        {"reserved0 set", {{0, 1}}, 4, "bad file entry"},
        {"reserved1 set", {{4, 0x80000000}}, 4, "bad file entry"},
        {"size one past the blob", {{16, 12}}, 8, "bad file entry"},
        {"offset one past the blob", {{8, 12}}, 8, "bad file entry"},
        {"offset + size wraps", {{8, 1}, {16, UINT64_MAX}}, 8, "bad file entry"},
        {"offset 2^64-1", {{8, UINT64_MAX}, {16, 2}}, 8, "bad file entry"},
        {"compression 1", {{32, 1}}, 1, "bad file compression"},
    };
    for (const auto& e : edits) {
        std::string b = valid;
        for (const auto& [field, value] : e.puts)
            Put(b, entry + field, value, e.width);
        cases.push_back({e.label, b, RuntimeError(e.text)});
    }
    {
        // Reserved words are tested before compression.
        std::string b = valid;
        Put(b, entry + 4, 1, 4);
        Put(b, entry + 32, 1, 1);
        cases.push_back({"reserved word and compression set", b, RuntimeError("bad file entry")});
    }

    // A repeated name is ignored only once it has passed every test.
    {
        Layout dup;
        std::string b = BuildBundle({{"same", "x"}, {"same", "y"}}, &dup);
        Put(b, dup.entries.at(1) + 32, 0xFF, 1);
        cases.push_back({"second entry of a name, bad compression", b, RuntimeError("bad file compression")});
        cases.push_back({"second entry of a name past the blob",
                         header + Blob("xy") + Fdir({{"same", 0, 1}, {"same", 1, 2}}),
                         RuntimeError("bad file entry")});
    }
    return cases;
}

TEST(AssetBundleReader, RejectsMalformedBundlesWithTheFirstFailingTest)
{
    for (const MalformedCase& c : MalformedCases()) {
        for (Mode mode : kModes) {
            SCOPED_TRACE(c.label + " / " + ModeName(mode));
            OpenedBundle opened(c.bytes, mode);
            EXPECT_EQ(opened.outcome, c.expected);
        }
    }
}

// A file shorter than the size the caller gave: the first read that reaches its real
// end fails, wherever that is (skipping chunk data itself does not read).
TEST(AssetBundleReader, StreamShorterThanItsSizeIsAFileReadError)
{
    Layout layout;
    const std::string full = TwoFiles(&layout);
    const struct {
        const char* label;
        uint64_t keep;
    } cuts[] = {
        {"inside the header", 10},
        {"inside the blob data", layout.blobData + 3},
        {"inside the fdir head", layout.directoryData - 5},
        {"inside an entry", layout.entries.at(1) + 20},
        {"one byte short", full.size() - 1},
    };
    for (const auto& cut : cuts) {
        SCOPED_TRACE(cut.label);
        OpenedBundle opened(full.substr(0, cut.keep), Mode::Stream, full.size());
        EXPECT_EQ(opened.outcome, RuntimeError("file read error"));
    }
}

TEST(AssetBundleReader, CursorReadsAreBoundedByLimit)
{
    const std::string bytes = TwoFiles();
    for (Mode mode : kModes) {
        SCOPED_TRACE(ModeName(mode));
        OpenedBundle opened(bytes, mode);
        ASSERT_EQ(opened.outcome, "ok");
        AssetBundleReader& r = opened.reader;

        r.Seek(0);
        EXPECT_EQ(r.ReadUInt32BE(), 0x766C6162u);  // "vlab", first byte most significant
        r.Seek(16 + 4);
        EXPECT_EQ(r.ReadUInt64BE(), 11u);  // the blob's length
        r.Seek(16);
        EXPECT_EQ(r.ReadUInt8(), uint8_t('b'));
        if (mode == Mode::Stream)
            EXPECT_EQ(uint64_t(ftello(r.file)), r.position);

        // Up to the limit exactly; a zero-byte read at the limit succeeds.
        char last[4] = {};
        r.Seek(r.limit - 4);
        r.ReadBytes(last, 4);
        EXPECT_EQ(std::string(last, 4), bytes.substr(bytes.size() - 4));
        EXPECT_EQ(Outcome([&] { r.ReadBytes(last, 0); }), "ok");
        EXPECT_EQ(Outcome([&] { r.ReadUInt8(); }), RangeError("bundle read error"));

        // A seek past the limit succeeds; the next read fails and the cursor stays.
        const uint64_t beyond = r.limit + 100;
        EXPECT_EQ(Outcome([&] { r.Seek(beyond); }), "ok");
        EXPECT_EQ(Outcome([&] { r.ReadBytes(last, 0); }), RangeError("bundle read error"));
        EXPECT_EQ(Outcome([&] { r.ReadUInt32BE(); }), RangeError("bundle read error"));
        EXPECT_EQ(r.position, beyond);

        // A read that would straddle the limit fails as a whole and reads nothing.
        r.Seek(r.limit - 3);
        EXPECT_EQ(Outcome([&] { r.ReadUInt64BE(); }), RangeError("bundle read error"));
        EXPECT_EQ(r.position, r.limit - 3);
        if (mode == Mode::Stream) {
            EXPECT_EQ(uint64_t(ftello(r.file)), r.position);
            // Offsets beyond what a stream can seek to are a file read error.
            EXPECT_EQ(Outcome([&] { r.Seek(UINT64_MAX); }), RuntimeError("file read error"));
        } else {
            // position + count would wrap past 2^64 here.
            r.Seek(UINT64_MAX - 1);
            EXPECT_EQ(Outcome([&] { r.ReadUInt32BE(); }), RangeError("bundle read error"));
        }
    }
}

// Called directly with a range that reaches past the bundle, the directory read stays
// inside the bundle instead of running off the end of the block.
TEST(AssetBundleReader, DirectoryReadNeverPassesTheBundleEnd)
{
    Layout layout;
    const std::string bytes = TwoFiles(&layout);
    OpenedBundle opened(bytes, Mode::Memory);
    ASSERT_EQ(opened.outcome, "ok");
    AssetBundleReader& r = opened.reader;

    // Claim one more entry than the directory holds: its read must stop at the end.
    opened.block[layout.directoryData + 3] = 3;
    for (uint64_t length : {uint64_t(UINT64_MAX), uint64_t(bytes.size())}) {
        r.limit = bytes.size();
        EXPECT_EQ(Outcome([&] { r.ReadFileDirectory(layout.directoryData, length); }),
                  RangeError("bundle read error"));
        EXPECT_LE(r.limit, bytes.size());
    }
}

TEST(AssetBundleReader, NeverOpenedReaderFindsNothing)
{
    AssetBundleReader r;
    EXPECT_EQ(r.readMode, AssetBundleReadMode::None);
    EXPECT_EQ(r.file, nullptr);
    EXPECT_FALSE(r.ownsFile);
    EXPECT_EQ(r.data, nullptr);
    EXPECT_EQ(r.position | r.limit | r.blobOffset | r.blobLength, 0u);
    EXPECT_TRUE(r.GetFileNames().empty());
    EXPECT_FALSE(r.FindFile("").found);
    EXPECT_FALSE(r.FindFile("index.html").found);

    // The bound test comes first; only a read that passes it meets the missing mode.
    char byte = 0;
    EXPECT_EQ(Outcome([&] { r.ReadUInt8(); }), RangeError("bundle read error"));
    EXPECT_EQ(Outcome([&] { r.ReadBytes(&byte, 0); }), RuntimeError("invalid read mode"));
    r.limit = 8;
    EXPECT_EQ(Outcome([&] { r.ReadUInt32BE(); }), RuntimeError("invalid read mode"));
    EXPECT_EQ(r.position, 0u);
    EXPECT_EQ(Outcome([&] { r.GetFileDataPointer(0); }), RuntimeError("wrong read mode"));
}

TEST(AssetBundleReader, DataPointerOnlyInMemoryMode)
{
    const std::string bytes = TwoFiles();
    OpenedBundle memory(bytes, Mode::Memory);
    ASSERT_EQ(memory.outcome, "ok");
    const AssetBundleFileInfo info = memory.reader.FindFile("b/c.txt");
    EXPECT_EQ(memory.reader.GetFileDataPointer(info.offset),
              memory.block.data() + memory.reader.blobOffset + info.offset);

    OpenedBundle stream(bytes, Mode::Stream);
    ASSERT_EQ(stream.outcome, "ok");
    EXPECT_EQ(Outcome([&] { stream.reader.GetFileDataPointer(info.offset); }),
              RuntimeError("wrong read mode"));
}

// A Stream-mode table holds the directory records it points into, so it can be moved
// but not copied: a copy that outlived its reader would read the freed records.
static_assert(!std::is_copy_constructible_v<AssetBundleFileTable> && !std::is_copy_assignable_v<AssetBundleFileTable>);
static_assert(std::is_nothrow_move_constructible_v<AssetBundleFileTable> &&
              std::is_nothrow_move_assignable_v<AssetBundleFileTable>);

TEST(AssetBundleReader, AMovedStreamTableOutlivesItsReader)
{
    const std::string bytes = TwoFiles();
    AssetBundleFileTable moved;
    AssetBundleFileTable assigned;
    {
        OpenedBundle first(bytes, Mode::Stream);
        OpenedBundle second(bytes, Mode::Stream);
        ASSERT_EQ(first.outcome, "ok");
        ASSERT_EQ(second.outcome, "ok");
        AssetBundleFileTable constructed(std::move(first.reader.files));
        moved = std::move(constructed);
        assigned = std::move(second.reader.files);
    }
    // Under AddressSanitizer a table still pointing into a reader's records fails here.
    for (const AssetBundleFileTable* table : {&moved, &assigned}) {
        ASSERT_EQ(table->size(), 2u);
        const auto found = table->find("b/c.txt");
        ASSERT_NE(found, table->end());
        EXPECT_EQ((*found).name, "b/c.txt");
        EXPECT_EQ((*found).size, 6u);
    }
}

}  // namespace
