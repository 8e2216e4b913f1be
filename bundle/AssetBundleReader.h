#pragma once

// Reader of asset bundles: the read-only container in which an exported app stores its
// files. A bundle is a 16-byte header ("vlab", version 0, the offset of the first chunk
// record, flags 0) followed by chunk records (a four-character id, a 64-bit length and
// the data). The "blob" chunk holds the bytes of every file; the "fdir" chunk holds the
// directory that names them. All integers are unsigned and big-endian.
//
// The reader works on a memory block that the caller owns and keeps unchanged while
// the reader is used (Portico: a resource or a read-only file mapping), or on a file
// stream that the reader takes over (Emboss). Malformed bundles and failed reads are
// reported by std::range_error ("bundle read error") or std::runtime_error with a short
// lower-case text; nothing is caught inside.

#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

enum class AssetBundleReadMode : uint32_t {
    None = 0,    // not open
    Memory = 1,  // the bundle lies in a caller-owned memory block
    Stream = 2,  // the bundle is read through a file stream
};

// One row of the chunk table: the first record with that id.
struct AssetBundleChunk {
    uint32_t id = 0;      // the four-character id as read, big-endian
    uint64_t offset = 0;  // offset of the first data byte from the start of the bundle
    uint64_t length = 0;  // number of data bytes
};

// One row of the file table: the first directory entry with that name.
struct AssetBundleFileEntry {
    // The name's bytes, within the entry's directory record: in Memory mode those of the
    // bundle itself, in Stream mode those of the table's own copy of the records. Valid
    // while the table holds the row.
    std::string_view name;
    uint32_t compression = 0;  // always 0: stored as they are
    uint64_t offset = 0;       // from the start of the "blob" data
    uint64_t size = 0;
    uint64_t extra = 0;        // carried along, never interpreted
};

// The file table, ordered like a map from name to entry: one row per name, in the order
// of unsigned byte values with a name before every longer name that begins with it.
// It is built once, when the directory has been read, as one array sorted by name that
// holds for each row a key of its name and the place of its directory record; a row's
// fields and name are read from its record when asked for, so a lookup touches the
// array and then one record. Lookups are binary searches on the array.
class AssetBundleFileTable {
public:
    // A table points into the records it was built over, which in Stream mode it holds
    // itself: a copy would point into the original's, and read freed memory once that
    // is gone. Moving hands the records over with the rows.
    AssetBundleFileTable() = default;
    AssetBundleFileTable(const AssetBundleFileTable&) = delete;
    AssetBundleFileTable& operator=(const AssetBundleFileTable&) = delete;
    AssetBundleFileTable(AssetBundleFileTable&&) noexcept = default;
    AssetBundleFileTable& operator=(AssetBundleFileTable&&) noexcept = default;

    // The sixteen bytes of a name that follow the prefix shared by every name of the
    // table, as two big-endian numbers, zeros past the name's end. Keys never order two
    // names against their byte order, so sorting and searching compare names only where
    // keys tie.
    struct Key {
        uint64_t high;
        uint64_t low;
    };
    // One row: its name's key and the offset of its directory record in the bytes the
    // table is built over.
    struct Item {
        Key key;
        size_t record;
    };

    // Visits the rows in name order.
    class const_iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = AssetBundleFileEntry;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = AssetBundleFileEntry;

        const_iterator() = default;
        AssetBundleFileEntry operator*() const { return EntryAt(records_ + item_->record); }
        const_iterator& operator++()
        {
            ++item_;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++item_;
            return before;
        }
        bool operator==(const const_iterator& other) const { return item_ == other.item_; }
        bool operator!=(const const_iterator& other) const { return item_ != other.item_; }

    private:
        friend class AssetBundleFileTable;
        const_iterator(const uint8_t* records, const Item* item) : records_(records), item_(item) {}
        const uint8_t* records_ = nullptr;
        const Item* item_ = nullptr;
    };

    const_iterator begin() const { return {records_, items_.data()}; }
    const_iterator end() const { return {records_, items_.data() + items_.size()}; }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    // The row whose name is exactly `name`, or end().
    const_iterator find(std::string_view name) const;
    // Empties the table and releases its storage.
    void clear();

    // Collects the directory's records in the order read. Each name's key is taken
    // while its bytes are at hand; the few taken before the shared prefix was known are
    // taken again when the table is built.
    class Builder {
    public:
        explicit Builder(size_t expected);
        // `record` is readable during the call; `at` is its offset in the bytes the
        // table will be built over.
        void Add(const uint8_t* record, size_t at);

    private:
        friend class AssetBundleFileTable;
        std::vector<Item> items_;
        std::string firstName_;
        size_t sharedPrefix_ = 0;
        size_t rekeyBefore_ = 0;  // items before this one were keyed at a longer prefix
    };

    // Replaces the table with the builder's rows; the first row of a repeated name is
    // the one kept. The records lie in `records`, which stays unchanged while the table
    // is used.
    void Build(Builder&& builder, const uint8_t* records);
    // The same, for records read into `records`: the table keeps that buffer.
    void Build(Builder&& builder, std::vector<uint8_t>&& records);

private:
    // The entry of a directory record that has passed the reader's tests: its 37 fixed
    // bytes, then its name.
    static AssetBundleFileEntry EntryAt(const uint8_t* record);

    std::vector<Item> items_;           // one per name, in name order
    const uint8_t* records_ = nullptr;  // what the items' record offsets count from
    std::vector<uint8_t> ownRecords_;   // the records in Stream mode
    size_t sharedPrefix_ = 0;           // length of the prefix shared by every name
};

// The result of a lookup. When found is false every other field is 0.
struct AssetBundleFileInfo {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t extra = 0;
    uint32_t compression = 0;
    bool found = false;
};

class AssetBundleReader {
public:
    AssetBundleReader() = default;
    ~AssetBundleReader();
    AssetBundleReader(const AssetBundleReader&) = delete;
    AssetBundleReader& operator=(const AssetBundleReader&) = delete;

    // Opens the bundle held in data[0, size). The block stays the caller's.
    void OpenFromMemory(const uint8_t* data, uint64_t size);
    // Opens the bundle read through `file`, a stream opened in mode "rb" at its start,
    // whose size is `size` bytes. The reader owns the stream from this call on, also
    // when loading throws: Clear or destruction closes it.
    void OpenFromFile(FILE* file, uint64_t size);

    // Reads the header, the chunk records and the directory; leaves `limit` at the end
    // of the "fdir" data.
    void Load();
    // Parses the directory held in [offset, offset + length) into `files`.
    void ReadFileDirectory(uint64_t offset, uint64_t length);

    // Moves the cursor to an absolute offset. Not range-tested: a later read fails.
    void Seek(uint64_t offset);
    void ReadBytes(void* buffer, uint32_t count);
    uint8_t ReadUInt8();
    uint32_t ReadUInt32BE();
    uint64_t ReadUInt64BE();

    // Exact, case-sensitive lookup of a name.
    AssetBundleFileInfo FindFile(const std::string& name) const;
    // Every name once, in ascending unsigned byte order.
    std::vector<std::string> GetFileNames() const;
    // The first byte of an entry in Memory mode: data + blobOffset + offset, where
    // `offset` is that of an entry FindFile found. Throws "wrong read mode" otherwise.
    const uint8_t* GetFileDataPointer(uint64_t offset) const;

    // Closes the stream if the reader owns it.
    void CloseFile();
    // Empties both tables and closes an owned stream; every other field keeps its value.
    void Clear();

    std::map<uint32_t, AssetBundleChunk> chunks;
    AssetBundleFileTable files;
    uint64_t blobOffset = 0;
    uint64_t blobLength = 0;
    AssetBundleReadMode readMode = AssetBundleReadMode::None;
    uint64_t position = 0;  // next byte to read, from the start of the bundle
    uint64_t limit = 0;     // no read passes this offset
    FILE* file = nullptr;
    bool ownsFile = false;
    const uint8_t* data = nullptr;

private:
    // Throws "bundle read error" unless `count` bytes lie between position and limit.
    void RequireBytes(uint64_t count) const;
    // Bound test, then copies `count` bytes at the cursor and advances it. In Stream
    // mode `asOneItem` reads them as one item of `count` bytes instead of `count` items.
    void ReadAtCursor(void* buffer, uint32_t count, bool asOneItem);
    // Reads a directory entry's 37 fixed bytes into `fields` field by field, each test
    // made as soon as its fields are read.
    void ReadFields(uint8_t* fields);
    // One unsigned integer of sizeof(T) bytes at the cursor, the first byte most
    // significant, read as one item.
    template <typename T>
    T ReadBigEndian();
};
