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
    // The name's bytes: in Memory mode those of the bundle itself, in Stream mode those of
    // the table's own name buffer. Valid while the table holds the row.
    std::string_view name;
    uint32_t compression = 0;  // always 0: stored as they are
    uint64_t offset = 0;       // from the start of the "blob" data
    uint64_t size = 0;
    uint64_t extra = 0;        // carried along, never interpreted
};

// The file table, ordered like a map from name to entry: one row per name, in the order
// of unsigned byte values with a name before every longer name that begins with it.
// It is built once, when the directory has been read: the rows stay in one array in the
// order read, and one array of name keys, sorted once, gives their order; lookups are
// binary searches on that array.
class AssetBundleFileTable {
public:
    // The sixteen bytes of a name that follow the prefix shared by every name of the
    // table, as two big-endian numbers, zeros past the name's end. Keys never order two
    // names against their byte order, so sorting and searching compare names only where
    // keys tie.
    struct Key {
        uint64_t high;
        uint64_t low;
    };
    // One place in the order: a row's key, its name and the row. The name is at hand
    // here so that a lookup reads the name and the row at once, not one after the other.
    struct SortItem {
        Key key;
        const char* name;
        uint32_t length;
        uint32_t row;
        std::string_view Name() const { return {name, length}; }
    };

    // Visits the rows in name order.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = AssetBundleFileEntry;
        using difference_type = std::ptrdiff_t;
        using pointer = const AssetBundleFileEntry*;
        using reference = const AssetBundleFileEntry&;

        const_iterator() = default;
        reference operator*() const { return rows_[item_->row]; }
        pointer operator->() const { return &rows_[item_->row]; }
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
        const_iterator(const AssetBundleFileEntry* rows, const SortItem* item) : rows_(rows), item_(item) {}
        const AssetBundleFileEntry* rows_ = nullptr;
        const SortItem* item_ = nullptr;
    };

    const_iterator begin() const { return {rows_.data(), order_.data()}; }
    const_iterator end() const { return {rows_.data(), order_.data() + order_.size()}; }
    size_t size() const { return order_.size(); }
    bool empty() const { return order_.empty(); }
    // The row whose name is exactly `name`, or end().
    const_iterator find(std::string_view name) const;
    // Empties the table and releases its storage.
    void clear();

    // Collects the directory's entries in the order read. Each name's key is taken
    // while its bytes are at hand; the few taken before the shared prefix was known are
    // taken again when the table is built.
    class Builder {
    public:
        // `namesStay`: each name stays where Add sees it (Memory mode). Otherwise the
        // names are found again, by their offset, in the buffer handed to Build.
        Builder(size_t expected, bool namesStay);
        // `entry.name` is readable during the call; `nameAt` is its offset in the
        // bytes the table will be built over.
        void Add(const AssetBundleFileEntry& entry, uint64_t nameAt);

    private:
        friend class AssetBundleFileTable;
        struct NamePlace {
            uint64_t at;
            size_t length;
        };
        bool namesStay_;
        std::vector<AssetBundleFileEntry> rows_;
        std::vector<NamePlace> places_;  // when the names move
        std::vector<SortItem> order_;
        std::string firstName_;
        size_t sharedPrefix_ = 0;
        size_t rekeyBefore_ = 0;  // rows before this one were keyed at a longer prefix
    };

    // Replaces the table with the builder's rows; the first row of a repeated name is
    // the one kept. The names lie in `bytes`, which stays unchanged while the table is
    // used.
    void Build(Builder&& builder, const uint8_t* bytes);
    // The same, for names read into `names`: the table keeps that buffer.
    void Build(Builder&& builder, std::vector<uint8_t>&& names);

private:
    std::vector<AssetBundleFileEntry> rows_;  // in directory order
    std::vector<SortItem> order_;             // one per name, in name order
    std::vector<uint8_t> names_;              // the names in Stream mode
    size_t sharedPrefix_ = 0;                 // length of the prefix shared by every name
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
    // One unsigned integer of sizeof(T) bytes at the cursor, the first byte most
    // significant, read as one item.
    template <typename T>
    T ReadBigEndian();
};
