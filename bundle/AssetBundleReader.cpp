#include "AssetBundleReader.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) |
           (uint32_t(uint8_t(c)) << 8) | uint32_t(uint8_t(d));
}

constexpr uint32_t kMagic = FourCC('v', 'l', 'a', 'b');
constexpr uint32_t kBlobId = FourCC('b', 'l', 'o', 'b');
constexpr uint32_t kDirectoryId = FourCC('f', 'd', 'i', 'r');

[[noreturn]] void FileReadError()
{
    throw std::runtime_error("file read error");
}

// 64-bit seek on the runtime library's stream; offsets beyond the signed range fail
// like any other seek that the stream refuses.
bool SeekStream(FILE* file, uint64_t offset, int origin)
{
    if (offset > uint64_t(std::numeric_limits<int64_t>::max()))
        return false;
#if defined(_WIN32)
    return _fseeki64(file, int64_t(offset), origin) == 0;
#else
    return fseeko(file, off_t(offset), origin) == 0;
#endif
}

}  // namespace

AssetBundleReader::~AssetBundleReader()
{
    CloseFile();
}

void AssetBundleReader::OpenFromMemory(const uint8_t* block, uint64_t size)
{
    readMode = AssetBundleReadMode::Memory;
    file = nullptr;
    data = block;
    position = 0;
    limit = size;
    Load();
    limit = size;
}

void AssetBundleReader::OpenFromFile(FILE* stream, uint64_t size)
{
    file = stream;
    ownsFile = true;
    readMode = AssetBundleReadMode::Stream;
    position = 0;
    data = nullptr;
    limit = size;
    Load();
    limit = size;
}

void AssetBundleReader::Load()
{
    chunks.clear();
    files.clear();
    blobOffset = 0;
    blobLength = 0;

    if (ReadUInt32BE() != kMagic)
        throw std::runtime_error("bad format");
    if (ReadUInt32BE() != 0)
        throw std::runtime_error("unsupported version");
    const uint32_t chunksOffset = ReadUInt32BE();
    if (ReadUInt32BE() != 0)
        throw std::runtime_error("invalid flags");

    // Only the 12-byte head of each record is read; the data, above all the blob, is
    // skipped, so opening costs the same however large the bundle is.
    Seek(chunksOffset);
    while (position < limit) {
        const uint32_t id = ReadUInt32BE();
        const uint64_t length = ReadUInt64BE();
        const uint64_t start = position;
        if (length > limit - start)
            throw std::runtime_error("bad chunk");
        chunks.emplace(id, AssetBundleChunk{id, start, length});
        position = start + length;
        if (readMode == AssetBundleReadMode::Stream && !SeekStream(file, length, SEEK_CUR))
            FileReadError();
    }

    const auto blob = chunks.find(kBlobId);
    if (blob == chunks.end())
        throw std::runtime_error("missing blob chunk");
    blobOffset = blob->second.offset;
    blobLength = blob->second.length;

    const auto directory = chunks.find(kDirectoryId);
    if (directory == chunks.end())
        throw std::runtime_error("missing fdir chunk");
    ReadFileDirectory(directory->second.offset, directory->second.length);
}

void AssetBundleReader::ReadFileDirectory(uint64_t offset, uint64_t length)
{
    Seek(offset);
    // Load passes a chunk that lies within the bundle. A range that does not is held to
    // the bundle's end, so that no read can leave the block.
    if (offset <= limit && length <= limit - offset)
        limit = offset + length;

    const uint32_t count = ReadUInt32BE();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t reserved0 = ReadUInt32BE();
        const uint32_t reserved1 = ReadUInt32BE();
        if (reserved0 != 0 || reserved1 != 0)
            throw std::runtime_error("bad file entry");
        const uint64_t fileOffset = ReadUInt64BE();
        const uint64_t size = ReadUInt64BE();
        const uint64_t extra = ReadUInt64BE();
        if (fileOffset > blobLength || size > blobLength - fileOffset)
            throw std::runtime_error("bad file entry");
        if (ReadUInt8() != 0)
            throw std::runtime_error("bad file compression");
        const uint32_t nameLength = ReadUInt32BE();
        // Test the bound before the name's buffer is allocated, so a huge length costs
        // nothing.
        RequireBytes(nameLength);
        std::string name(nameLength, '\0');
        ReadBytes(name.data(), nameLength);
        auto it = files.find(name);
        if (it == files.end())
            files.emplace_hint(it, name, AssetBundleFileEntry{name, 0, fileOffset, size, extra});
    }
}

void AssetBundleReader::Seek(uint64_t offset)
{
    position = offset;
    if (readMode == AssetBundleReadMode::Stream && !SeekStream(file, offset, SEEK_SET))
        FileReadError();
}

void AssetBundleReader::RequireBytes(uint64_t count) const
{
    if (position > limit || limit - position < count)
        throw std::range_error("bundle read error");
}

void AssetBundleReader::ReadAtCursor(void* buffer, uint32_t count, bool asOneItem)
{
    RequireBytes(count);
    switch (readMode) {
    case AssetBundleReadMode::Memory:
        if (count != 0)
            std::memcpy(buffer, data + size_t(position), count);
        break;
    case AssetBundleReadMode::Stream:
        if (count != 0) {
            const size_t items = asOneItem ? std::fread(buffer, count, 1, file)
                                           : std::fread(buffer, 1, count, file);
            if (items < (asOneItem ? 1u : size_t(count)))
                FileReadError();
        }
        break;
    default:
        throw std::runtime_error("invalid read mode");
    }
    position += count;
}

void AssetBundleReader::ReadBytes(void* buffer, uint32_t count)
{
    ReadAtCursor(buffer, count, false);
}

template <typename T>
T AssetBundleReader::ReadBigEndian()
{
    uint8_t bytes[sizeof(T)] = {};
    ReadAtCursor(bytes, sizeof(T), true);
    T value = 0;
    for (uint8_t b : bytes)
        value = T(value << 8 | b);
    return value;
}

uint8_t AssetBundleReader::ReadUInt8()
{
    return ReadBigEndian<uint8_t>();
}

uint32_t AssetBundleReader::ReadUInt32BE()
{
    return ReadBigEndian<uint32_t>();
}

uint64_t AssetBundleReader::ReadUInt64BE()
{
    return ReadBigEndian<uint64_t>();
}

AssetBundleFileInfo AssetBundleReader::FindFile(const std::string& name) const
{
    const auto it = files.find(name);
    if (it == files.end())
        return {};
    const AssetBundleFileEntry& entry = it->second;
    return {entry.offset, entry.size, entry.extra, entry.compression, true};
}

std::vector<std::string> AssetBundleReader::GetFileNames() const
{
    std::vector<std::string> names;
    names.reserve(files.size());
    for (const auto& row : files)
        names.push_back(row.first);
    return names;
}

const uint8_t* AssetBundleReader::GetFileDataPointer(uint64_t offset) const
{
    if (readMode != AssetBundleReadMode::Memory)
        throw std::runtime_error("wrong read mode");
    return data + size_t(blobOffset + offset);
}

void AssetBundleReader::CloseFile()
{
    if (ownsFile && file != nullptr) {
        std::fclose(file);
        file = nullptr;
    }
}

void AssetBundleReader::Clear()
{
    chunks.clear();
    files.clear();
    CloseFile();
}
