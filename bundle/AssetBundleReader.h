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
#include <cstdio>
#include <map>
#include <string>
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
    std::string name;
    uint32_t compression = 0;  // always 0: stored as they are
    uint64_t offset = 0;       // from the start of the "blob" data
    uint64_t size = 0;
    uint64_t extra = 0;        // carried along, never interpreted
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
    // std::string orders by unsigned byte value, a prefix before its extensions.
    std::map<std::string, AssetBundleFileEntry> files;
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
