#pragma once

// Writes asset bundles: a 16-byte header, then a "blob" chunk holding the contents of
// every file back to back, then an "fdir" chunk with one directory entry per file. The
// pieces are exposed too, so that tests can put together bundles of any shape.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bundlewriter {

constexpr uint64_t kHeaderSize = 16;
constexpr uint64_t kChunkHeadSize = 12;
constexpr uint64_t kEntryFixedSize = 37;  // an entry's bytes before its name

void AppendUInt8(std::string& out, uint8_t value);
void AppendUInt32BE(std::string& out, uint32_t value);
void AppendUInt64BE(std::string& out, uint64_t value);

// "vlab", version 0, chunksOffset, flags 0.
std::string EncodeHeader(uint32_t chunksOffset = uint32_t(kHeaderSize));
// The 12-byte head of a chunk record; `id` has exactly four characters.
std::string EncodeChunkHead(std::string_view id, uint64_t length);
std::string EncodeChunk(std::string_view id, std::string_view data);

struct DirectoryEntry {
    std::string name;
    uint64_t offset = 0;  // from the start of the blob data
    uint64_t size = 0;
    uint64_t extra = 0;
};
// The data of an "fdir" chunk: the count, then each entry (stored, reserved words 0).
std::string EncodeDirectory(const std::vector<DirectoryEntry>& entries);

struct InputFile {
    std::string name;
    std::string contents;
    uint64_t extra = 0;
};

// Where the parts of a built bundle lie, counted from its first byte.
struct Layout {
    uint64_t blobData = 0;
    uint64_t directoryData = 0;
    std::vector<uint64_t> entries;  // the first byte of each directory entry
};

// A whole bundle holding `files` in the given order.
std::string BuildBundle(const std::vector<InputFile>& files, Layout* layout = nullptr);

// Every regular file below `folder`, named by its path relative to the folder with '/'
// between levels, sorted by name so that the same folder always gives the same bundle.
// Throws std::runtime_error when the folder or a file cannot be read.
std::vector<InputFile> CollectFolder(const std::filesystem::path& folder);
// The whole contents of one file; throws std::runtime_error when it cannot be read.
std::string ReadFileBytes(const std::filesystem::path& path);

}  // namespace bundlewriter
