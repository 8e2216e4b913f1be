/*
 * Builds an asset bundle in memory by appending big-endian fields to strings. BuildBundle joins
 * the file contents into one blob, notes where each file starts in it, then emits header, blob
 * chunk and directory chunk in that order; CollectFolder and ReadFileBytes can supply its input.
 * No state is kept between calls, but the encoders must write exactly the sizes from which
 * BuildBundle computes the layout.
 */
#include "BundleWriter.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace bundlewriter {

void AppendUInt8(std::string& out, uint8_t value)
{
    out.push_back(char(value));
}

void AppendUInt32BE(std::string& out, uint32_t value)
{
    // Most significant byte first, whatever the machine's byte order: 0x0102 becomes 00 00 01 02.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(char(uint8_t(value >> shift)));
}

void AppendUInt64BE(std::string& out, uint64_t value)
{
    for (int shift = 56; shift >= 0; shift -= 8)
        out.push_back(char(uint8_t(value >> shift)));
}

std::string EncodeHeader(uint32_t chunksOffset)
{
    std::string out = "vlab";
    AppendUInt32BE(out, 0);
    AppendUInt32BE(out, chunksOffset);
    AppendUInt32BE(out, 0);
    return out;
}

std::string EncodeChunkHead(std::string_view id, uint64_t length)
{
    // The head must come to 4 + 8 = kChunkHeadSize bytes; another id length would shift everything
    // after it.
    if (id.size() != 4)
        throw std::invalid_argument("a chunk id has four characters");
    std::string out(id);
    AppendUInt64BE(out, length);
    return out;
}

std::string EncodeChunk(std::string_view id, std::string_view data)
{
    std::string out = EncodeChunkHead(id, data.size());
    out.append(data);
    return out;
}

std::string EncodeDirectory(const std::vector<DirectoryEntry>& entries)
{
    if (entries.size() > UINT32_MAX)
        throw std::length_error("too many directory entries");
    std::string out;
    AppendUInt32BE(out, uint32_t(entries.size()));
    for (const DirectoryEntry& entry : entries) {
        if (entry.name.size() > UINT32_MAX)
            throw std::length_error("name too long");
        // The fields before the name take 4 + 4 + 8 + 8 + 8 + 1 + 4 = 37 bytes, which
        // kEntryFixedSize must match.
        AppendUInt32BE(out, 0);
        AppendUInt32BE(out, 0);
        AppendUInt64BE(out, entry.offset);
        AppendUInt64BE(out, entry.size);
        AppendUInt64BE(out, entry.extra);
        AppendUInt8(out, 0);
        AppendUInt32BE(out, uint32_t(entry.name.size()));
        out += entry.name;
    }
    return out;
}

std::string BuildBundle(const std::vector<InputFile>& files, Layout* layout)
{
    std::string blob;
    std::vector<DirectoryEntry> entries;
    entries.reserve(files.size());
    for (const InputFile& file : files) {
        // The offset is the blob's size before the append: contents of 2, 0 and 3 bytes start at
        // 0, 2 and 2.
        entries.push_back({file.name, blob.size(), file.contents.size(), file.extra});
        blob += file.contents;
    }

    std::string out = EncodeHeader();
    out += EncodeChunk("blob", blob);
    out += EncodeChunk("fdir", EncodeDirectory(entries));

    if (layout != nullptr) {
        layout->blobData = kHeaderSize + kChunkHeadSize;
        layout->directoryData = layout->blobData + blob.size() + kChunkHeadSize;
        layout->entries.clear();
        // Skips the 4-byte count. With a 10-byte blob the directory data starts at 16 + 12 + 10 +
        // 12 = 50, so the first entry is at 54.
        uint64_t at = layout->directoryData + 4;
        for (const DirectoryEntry& entry : entries) {
            layout->entries.push_back(at);
            at += kEntryFixedSize + entry.name.size();
        }
    }
    return out;
}

std::string ReadFileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot open " + path.string());
    // Stream-buffer iterators skip no white space, and an empty file gives an empty string.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

std::vector<InputFile> CollectFolder(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_directory(folder, error))
        throw std::runtime_error("not a folder: " + folder.string());

    std::vector<InputFile> files;
    fs::recursive_directory_iterator it(folder, error), end;
    for (; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file())
            continue;
        const fs::path relative = it->path().lexically_relative(folder);
        files.push_back({relative.generic_u8string(), ReadFileBytes(it->path()), 0});
    }
    // A failed step also ends the loop, so without this check a partial list would pass for a
    // complete one.
    if (error)
        throw std::runtime_error("cannot list " + folder.string() + ": " + error.message());

    std::sort(files.begin(), files.end(),
              [](const InputFile& a, const InputFile& b) { return a.name < b.name; });
    return files;
}

}  // namespace bundlewriter
