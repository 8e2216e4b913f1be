#include "AssetBundleReader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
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

// An entry's fixed bytes before its name.
constexpr uint64_t kEntryFixedSize = 37;

[[noreturn]] void FileReadError()
{
    throw std::runtime_error("file read error");
}

[[noreturn]] void BadFileEntry()
{
    throw std::runtime_error("bad file entry");
}

[[noreturn]] void BadFileCompression()
{
    throw std::runtime_error("bad file compression");
}

// One unsigned integer of sizeof(T) bytes, the first byte most significant. Directory
// entries are decoded by the hundred thousand, so where the compiler offers a byte
// swap the value is loaded at once and swapped on little-endian machines.
template <typename T>
T BigEndianAt(const uint8_t* bytes)
{
    static_assert(sizeof(T) == 1 || sizeof(T) == 4 || sizeof(T) == 8, "the widths of the format");
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    if constexpr (sizeof(T) == 8)
        return T(__builtin_bswap64(value));
    else if constexpr (sizeof(T) == 4)
        return T(__builtin_bswap32(value));
    else
        return value;
#else
    T value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value = T(value << 8 | bytes[i]);
    return value;
#endif
}

// The entry's bytes, by the offset and size among its fixed fields, lie within the blob
// data; no sum can wrap.
bool InBlob(const uint8_t* fields, uint64_t blobLength)
{
    const uint64_t offset = BigEndianAt<uint64_t>(fields + 8);
    const uint64_t size = BigEndianAt<uint64_t>(fields + 16);
    return offset <= blobLength && size <= blobLength - offset;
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
    // In Memory mode each record stays where it is in the block, and is tested there
    // when all its fixed fields are. Otherwise the fields are read one by one, so that a
    // short entry fails at the field that does not fit; Stream mode reads each record,
    // fields and name, into the table's own copy of the records.
    const bool inBlock = readMode == AssetBundleReadMode::Memory;
    // Every entry takes at least its fixed bytes, so what the directory can hold bounds
    // the table, whatever the count claims. Only in Memory mode: there the directory is
    // already in memory, while a stream's directory may be far larger than what the
    // reader can hold, and the table grows as its records are read.
    AssetBundleFileTable::Builder table(
        inBlock ? size_t(std::min<uint64_t>(count, (limit - position) / kEntryFixedSize)) : 0);
    std::vector<uint8_t> records;
    for (uint32_t i = 0; i < count; ++i) {
        // Where the record lies in the bytes the table is built over.
        const size_t at = inBlock ? size_t(position) : records.size();
        const uint8_t* fields = nullptr;  // its fixed fields, once tested
        uint8_t copy[kEntryFixedSize];
        if (inBlock && limit - position >= kEntryFixedSize) {
            fields = data + at;
            // On a failed test the cursor stands where the field-by-field reads would
            // have left it.
            if (BigEndianAt<uint32_t>(fields) != 0 || BigEndianAt<uint32_t>(fields + 4) != 0) {
                position += 8;
                BadFileEntry();
            }
            if (!InBlob(fields, blobLength)) {
                position += 32;
                BadFileEntry();
            }
            if (fields[32] != 0) {
                position += 33;
                BadFileCompression();
            }
            position += kEntryFixedSize;
        } else {
            // In Memory mode into a copy (fewer bytes than the fields remain, so one of
            // the reads fails), in Stream mode into the table's records.
            uint8_t* into = copy;
            if (!inBlock) {
                records.resize(at + kEntryFixedSize);
                into = records.data() + at;
            }
            ReadFields(into);
            fields = into;
        }
        const uint32_t nameLength = BigEndianAt<uint32_t>(fields + 33);
        // Test the bound before the name is taken, so a huge length costs nothing.
        RequireBytes(nameLength);
        if (inBlock) {
            position += nameLength;
            table.Add(data + at, at);
        } else {
            // A stream may hold more than a 32-bit process can: a record that would not
            // fit its address space is refused, never wrapped into a shorter buffer.
            const uint64_t recordsEnd = uint64_t(at) + kEntryFixedSize + nameLength;
            if (recordsEnd > records.max_size())
                throw std::bad_alloc();
            records.resize(size_t(recordsEnd));
            ReadBytes(records.data() + at + kEntryFixedSize, nameLength);
            table.Add(records.data() + at, at);
        }
    }

    if (inBlock)
        files.Build(std::move(table), data);
    else
        files.Build(std::move(table), std::move(records));
}

void AssetBundleReader::ReadFields(uint8_t* fields)
{
    ReadAtCursor(fields, 4, true);
    ReadAtCursor(fields + 4, 4, true);
    if (BigEndianAt<uint32_t>(fields) != 0 || BigEndianAt<uint32_t>(fields + 4) != 0)
        BadFileEntry();
    ReadAtCursor(fields + 8, 8, true);
    ReadAtCursor(fields + 16, 8, true);
    ReadAtCursor(fields + 24, 8, true);
    if (!InBlob(fields, blobLength))
        BadFileEntry();
    ReadAtCursor(fields + 32, 1, true);
    if (fields[32] != 0)
        BadFileCompression();
    ReadAtCursor(fields + 33, 4, true);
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
    return BigEndianAt<T>(bytes);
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
    const AssetBundleFileEntry entry = *it;
    return {entry.offset, entry.size, entry.extra, entry.compression, true};
}

std::vector<std::string> AssetBundleReader::GetFileNames() const
{
    std::vector<std::string> names;
    names.reserve(files.size());
    for (const AssetBundleFileEntry& row : files)
        names.emplace_back(row.name);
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

// The file table.

namespace {

using Key = AssetBundleFileTable::Key;
using Item = AssetBundleFileTable::Item;

const uint8_t* Bytes(std::string_view text)
{
    return reinterpret_cast<const uint8_t*>(text.data());
}

std::string_view NameOf(const uint8_t* record)
{
    return {reinterpret_cast<const char*>(record + kEntryFixedSize), BigEndianAt<uint32_t>(record + 33)};
}

// Eight bytes of a name from `depth` on as one big-endian number, zeros past its end.
uint64_t KeyWord(std::string_view name, size_t depth)
{
    if (depth < name.size() && name.size() - depth >= 8)
        return BigEndianAt<uint64_t>(Bytes(name) + depth);
    uint64_t word = 0;
    for (size_t i = depth; i < depth + 8; ++i)
        word = word << 8 | (i < name.size() ? uint8_t(name[i]) : 0);
    return word;
}

Key KeyOf(std::string_view name, size_t sharedPrefix)
{
    if (sharedPrefix <= name.size() && name.size() - sharedPrefix >= 16)
        return {BigEndianAt<uint64_t>(Bytes(name) + sharedPrefix), BigEndianAt<uint64_t>(Bytes(name) + sharedPrefix + 8)};
    return {KeyWord(name, sharedPrefix), KeyWord(name, sharedPrefix + 8)};
}

// The order of two keys: negative, 0 or positive.
int CompareKeys(const Key& a, const Key& b)
{
    if (a.high != b.high)
        return a.high < b.high ? -1 : 1;
    if (a.low != b.low)
        return a.low < b.low ? -1 : 1;
    return 0;
}

// Whether the first `n` bytes of a and b, both at least that long, are equal; eight
// bytes at a time, the last eight overlapping.
bool SamePrefix(const char* a, const char* b, size_t n)
{
    if (n < 8) {
        for (size_t i = 0; i < n; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
    auto word = [](const char* p) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        return w;
    };
    for (size_t i = 0; i + 8 < n; i += 8)
        if (word(a + i) != word(b + i))
            return false;
    return word(a + n - 8) == word(b + n - 8);
}

}  // namespace

AssetBundleFileEntry AssetBundleFileTable::EntryAt(const uint8_t* record)
{
    AssetBundleFileEntry entry;
    entry.name = NameOf(record);
    entry.offset = BigEndianAt<uint64_t>(record + 8);
    entry.size = BigEndianAt<uint64_t>(record + 16);
    entry.extra = BigEndianAt<uint64_t>(record + 24);
    return entry;
}

AssetBundleFileTable::Builder::Builder(size_t expected)
{
    items_.reserve(expected);
}

void AssetBundleFileTable::Builder::Add(const uint8_t* record, size_t at)
{
    const std::string_view name = NameOf(record);
    if (items_.empty()) {
        firstName_ = name;
        sharedPrefix_ = name.size();
    } else if (name.size() < sharedPrefix_ || !SamePrefix(name.data(), firstName_.data(), sharedPrefix_)) {
        // This name ends the prefix shared so far: the keys taken before it are too long.
        sharedPrefix_ = size_t(std::mismatch(name.begin(), name.begin() + std::min(name.size(), sharedPrefix_),
                                             firstName_.begin()).first - name.begin());
        rekeyBefore_ = items_.size();
    }
    items_.push_back({KeyOf(name, sharedPrefix_), at});
}

void AssetBundleFileTable::Build(Builder&& builder, std::vector<uint8_t>&& records)
{
    ownRecords_ = std::move(records);
    Build(std::move(builder), ownRecords_.data());
}

void AssetBundleFileTable::Build(Builder&& builder, const uint8_t* records)
{
    items_ = std::move(builder.items_);
    records_ = records;
    sharedPrefix_ = builder.sharedPrefix_;
    auto name = [records](const Item& item) { return NameOf(records + item.record); };
    for (size_t i = 0; i < builder.rekeyBefore_; ++i)
        items_[i].key = KeyOf(name(items_[i]), sharedPrefix_);

    // Stable, so that of equal names the first in directory order comes first and is the
    // one kept. Keys order most names; only names whose keys tie are compared whole. A
    // directory that is already in order is not sorted again.
    auto before = [&](const Item& a, const Item& b) {
        const int order = CompareKeys(a.key, b.key);
        return order != 0 ? order < 0 : name(a) < name(b);
    };
    if (!std::is_sorted(items_.begin(), items_.end(), before))
        std::stable_sort(items_.begin(), items_.end(), before);
    auto same = [&](const Item& a, const Item& b) { return CompareKeys(a.key, b.key) == 0 && name(a) == name(b); };
    items_.erase(std::unique(items_.begin(), items_.end(), same), items_.end());
}

AssetBundleFileTable::const_iterator AssetBundleFileTable::find(std::string_view name) const
{
    if (items_.empty() || name.size() < sharedPrefix_ ||
        name.compare(0, sharedPrefix_, NameOf(records_ + items_[0].record).substr(0, sharedPrefix_)) != 0)
        return end();
    // The first place not before `name`: by key, and by the whole name where keys tie.
    const Key key = KeyOf(name, sharedPrefix_);
    size_t first = 0, count = items_.size();
    while (count > 0) {
        const size_t half = count / 2;
        const Item& middle = items_[first + half];
        const int order = CompareKeys(middle.key, key);
        const bool before = order < 0 || (order == 0 && NameOf(records_ + middle.record) < name);
        first = before ? first + half + 1 : first;
        count = before ? count - half - 1 : half;
    }
    if (first < items_.size() && CompareKeys(items_[first].key, key) == 0 &&
        NameOf(records_ + items_[first].record) == name)
        return {records_, items_.data() + first};
    return end();
}

void AssetBundleFileTable::clear()
{
    items_ = {};
    ownRecords_ = {};
    records_ = nullptr;
    sharedPrefix_ = 0;
}
