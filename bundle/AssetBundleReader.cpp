#include "AssetBundleReader.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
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

// The entry's bytes lie within the blob data; no sum can wrap.
bool InBlob(const AssetBundleFileEntry& entry, uint64_t blobLength)
{
    return entry.offset <= blobLength && entry.size <= blobLength - entry.offset;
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
    // Memory mode decodes each entry straight from the block when all its fixed fields
    // are there, and its name stays where it is. Otherwise (Stream mode, or the last
    // bytes before the limit) the fields are read one by one, so that a short entry
    // fails at the field that does not fit.
    const bool inBlock = readMode == AssetBundleReadMode::Memory;
    // Every entry takes at least its fixed bytes, so what the directory can hold bounds
    // the table, whatever the count claims.
    AssetBundleFileTable::Builder table(size_t(std::min<uint64_t>(count, (limit - position) / kEntryFixedSize)),
                                        inBlock);
    std::vector<uint8_t> names;
    for (uint32_t i = 0; i < count; ++i) {
        AssetBundleFileEntry entry;
        uint32_t nameLength = 0;
        if (inBlock && limit - position >= kEntryFixedSize) {
            const uint8_t* fields = data + size_t(position);
            // On a failed test the cursor stands where the field-by-field reads would
            // have left it.
            if (BigEndianAt<uint32_t>(fields) != 0 || BigEndianAt<uint32_t>(fields + 4) != 0) {
                position += 8;
                BadFileEntry();
            }
            entry.offset = BigEndianAt<uint64_t>(fields + 8);
            entry.size = BigEndianAt<uint64_t>(fields + 16);
            entry.extra = BigEndianAt<uint64_t>(fields + 24);
            if (!InBlob(entry, blobLength)) {
                position += 32;
                BadFileEntry();
            }
            if (fields[32] != 0) {
                position += 33;
                BadFileCompression();
            }
            nameLength = BigEndianAt<uint32_t>(fields + 33);
            position += kEntryFixedSize;
        } else {
            const uint32_t reserved0 = ReadUInt32BE();
            const uint32_t reserved1 = ReadUInt32BE();
            if (reserved0 != 0 || reserved1 != 0)
                BadFileEntry();
            entry.offset = ReadUInt64BE();
            entry.size = ReadUInt64BE();
            entry.extra = ReadUInt64BE();
            if (!InBlob(entry, blobLength))
                BadFileEntry();
            if (ReadUInt8() != 0)
                BadFileCompression();
            nameLength = ReadUInt32BE();
        }
        // Test the bound before the name is taken, so a huge length costs nothing.
        RequireBytes(nameLength);
        uint64_t nameAt = 0;
        const uint8_t* name = nullptr;
        if (inBlock) {
            nameAt = position;
            name = data + size_t(position);
            position += nameLength;
        } else {
            nameAt = names.size();
            names.resize(names.size() + nameLength);
            name = names.data() + nameAt;
            ReadBytes(names.data() + nameAt, nameLength);
        }
        entry.name = std::string_view(reinterpret_cast<const char*>(name), nameLength);
        table.Add(entry, nameAt);
    }

    if (inBlock)
        files.Build(std::move(table), data);
    else
        files.Build(std::move(table), std::move(names));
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
    return {it->offset, it->size, it->extra, it->compression, true};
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
using SortItem = AssetBundleFileTable::SortItem;

const uint8_t* Bytes(std::string_view text)
{
    return reinterpret_cast<const uint8_t*>(text.data());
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

bool operator<(const Key& a, const Key& b)
{
    return a.high < b.high || (a.high == b.high && a.low < b.low);
}

bool operator==(const Key& a, const Key& b)
{
    return a.high == b.high && a.low == b.low;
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

// How many leading bytes two names share, compared eight at a time.
size_t CommonPrefix(std::string_view a, std::string_view b)
{
    const size_t most = std::min(a.size(), b.size());
    size_t n = 0;
    for (; most - n >= 8; n += 8) {
        uint64_t differ = BigEndianAt<uint64_t>(Bytes(a) + n) ^ BigEndianAt<uint64_t>(Bytes(b) + n);
        if (differ != 0) {
            for (; (differ >> 56) == 0; differ <<= 8)
                ++n;
            return n;
        }
    }
    while (n < most && a[n] == b[n])
        ++n;
    return n;
}

// Byte `digit` (0 the most significant) of a 16-byte value held as two words.
unsigned DigitOf(uint64_t high, uint64_t low, unsigned digit)
{
    const uint64_t word = digit < 8 ? high : low;
    return unsigned(word >> (56 - 8 * (digit % 8))) & 0xFF;
}

// Below this many items a bucket is finished by insertion sort.
constexpr size_t kSmallBucket = 32;

// The bytes in which some keys of a set differ from its first key, as the bits that do.
struct KeyDifference {
    uint64_t high = 0;
    uint64_t low = 0;
    void Add(const Key& first, const Key& key)
    {
        high |= first.high ^ key.high;
        low |= first.low ^ key.low;
    }
    bool Differ(unsigned digit) const { return DigitOf(high, low, digit) != 0; }
};

// Stable sort of `count` items by key alone: a most-significant-digit radix sort over
// the key's bytes, from `digit` on. `differ` holds the bytes in which the keys of the
// whole sort differ, so the bytes that no key changes are never looked at. The buckets
// alternate between the two buffers; the sorted items end up in `items`, or in
// `scratch` when `intoScratch`. Every step keeps equal keys in the order they came in.
void SortByKey(SortItem* items, SortItem* scratch, size_t count, unsigned digit, bool intoScratch,
               const KeyDifference& differ)
{
    if (count <= kSmallBucket) {
        for (size_t i = 1; i < count; ++i) {
            const SortItem item = items[i];
            size_t j = i;
            for (; j > 0 && item.key < items[j - 1].key; --j)
                items[j] = items[j - 1];
            items[j] = item;
        }
        if (intoScratch)
            std::copy(items, items + count, scratch);
        return;
    }

    // The next byte in which these keys differ: one the whole sort varies in, and
    // more than one value of it here.
    // 32-bit counts: a directory holds fewer than 2^32 entries. Up to 16 frames of
    // these stand on the stack at once.
    uint32_t counts[256];
    unsigned lowest = 0, highest = 0;
    bool inHigh = true;
    unsigned shift = 0;
    for (;; ++digit) {
        while (digit < 16 && !differ.Differ(digit))
            ++digit;
        if (digit == 16) {  // every key equal
            if (intoScratch)
                std::copy(items, items + count, scratch);
            return;
        }
        inHigh = digit < 8;
        shift = 56 - 8 * (digit % 8);
        std::fill(counts, counts + 256, 0u);
        for (size_t i = 0; i < count; ++i)
            ++counts[unsigned((inHigh ? items[i].key.high : items[i].key.low) >> shift) & 0xFF];
        // Only the digits that occur are visited from here on: a bucket of decimal
        // digits uses ten of the 256.
        lowest = 0;
        highest = 255;
        while (counts[lowest] == 0)
            ++lowest;
        while (counts[highest] == 0)
            --highest;
        if (lowest != highest)
            break;
    }
    auto digitOf = [inHigh, shift](const SortItem& item) {
        return unsigned((inHigh ? item.key.high : item.key.low) >> shift) & 0xFF;
    };
    uint32_t next[256];
    uint32_t at = 0;
    for (unsigned b = lowest; b <= highest; ++b) {
        next[b] = at;
        at += counts[b];
    }
    for (size_t i = 0; i < count; ++i)
        scratch[next[digitOf(items[i])]++] = items[i];

    // Each bucket now lies in `scratch`; sorting it with the buffers' roles swapped
    // leaves it where the result belongs.
    size_t begin = 0;
    for (unsigned b = lowest; b <= highest; begin += counts[b], ++b) {
        const size_t size = counts[b];
        if (size > 1 && digit < 15)
            SortByKey(scratch + begin, items + begin, size, digit + 1, !intoScratch, differ);
        else if (size > 0 && !intoScratch)
            std::copy(scratch + begin, scratch + begin + size, items + begin);
    }
}

}  // namespace

AssetBundleFileTable::Builder::Builder(size_t expected, bool namesStay) : namesStay_(namesStay)
{
    rows_.reserve(expected);
    order_.reserve(expected);
    if (!namesStay)
        places_.reserve(expected);
}

void AssetBundleFileTable::Builder::Add(const AssetBundleFileEntry& entry, uint64_t nameAt)
{
    const std::string_view name = entry.name;
    if (rows_.empty()) {
        firstName_ = name;
        sharedPrefix_ = name.size();
    } else if (name.size() < sharedPrefix_ || !SamePrefix(name.data(), firstName_.data(), sharedPrefix_)) {
        // This name ends the prefix shared so far: the keys taken before it are too long.
        sharedPrefix_ = CommonPrefix(std::string_view(firstName_).substr(0, sharedPrefix_), name);
        rekeyBefore_ = rows_.size();
    }
    // Filled in place: a row built aside and copied in costs a stalled copy per entry.
    SortItem& item = order_.emplace_back();
    item.key = KeyOf(name, sharedPrefix_);
    item.name = name.data();
    item.length = uint32_t(name.size());
    item.row = uint32_t(rows_.size());
    AssetBundleFileEntry& row = rows_.emplace_back();
    row.offset = entry.offset;
    row.size = entry.size;
    row.extra = entry.extra;
    if (namesStay_)
        row.name = name;
    else
        places_.push_back({nameAt, name.size()});
}

void AssetBundleFileTable::Build(Builder&& builder, std::vector<uint8_t>&& names)
{
    names_ = std::move(names);
    Build(std::move(builder), names_.data());
}

void AssetBundleFileTable::Build(Builder&& builder, const uint8_t* bytes)
{
    rows_ = std::move(builder.rows_);
    order_ = std::move(builder.order_);
    sharedPrefix_ = builder.sharedPrefix_;
    for (size_t i = 0; i < builder.places_.size(); ++i) {
        rows_[i].name = std::string_view(reinterpret_cast<const char*>(bytes) + size_t(builder.places_[i].at),
                                         builder.places_[i].length);
        order_[i].name = rows_[i].name.data();
    }
    for (size_t i = 0; i < builder.rekeyBefore_; ++i)
        order_[i].key = KeyOf(rows_[i].name, sharedPrefix_);

    // A directory that is already in order needs no sort.
    auto nameBefore = [](const SortItem& a, const SortItem& b) { return a.Name() < b.Name(); };
    bool ordered = true;
    KeyDifference differ;
    for (size_t i = 1; i < order_.size(); ++i) {
        const Key& before = order_[i - 1].key;
        ordered = ordered &&
                  (before < order_[i].key || (before == order_[i].key && !nameBefore(order_[i], order_[i - 1])));
        differ.Add(order_[0].key, order_[i].key);
    }
    if (!ordered) {
        std::unique_ptr<SortItem[]> scratch(new SortItem[order_.size()]);
        SortByKey(order_.data(), scratch.get(), order_.size(), 0, false, differ);
    }

    // Names whose keys tie are ordered by their whole bytes, still stably (an ordered
    // directory has them so already); equal names then stand together, the first in
    // directory order in front: keep it. Most tables have no tie at all.
    SortItem* const items = order_.data();
    const size_t count = order_.size();
    size_t i = 1;
    while (i < count && !(items[i].key == items[i - 1].key))
        ++i;
    if (i >= count)
        return;
    size_t kept = i - 1;
    for (i = kept; i < count;) {
        size_t j = i + 1;
        while (j < count && items[j].key == items[i].key)
            ++j;
        if (j - i > 1 && !ordered)
            std::stable_sort(items + i, items + j, nameBefore);
        for (size_t k = i; k < j; ++k)
            if (k == i || items[k].Name() != items[kept - 1].Name())
                items[kept++] = items[k];
        i = j;
    }
    order_.resize(kept);
}

AssetBundleFileTable::const_iterator AssetBundleFileTable::find(std::string_view name) const
{
    if (order_.empty() || name.size() < sharedPrefix_ ||
        name.compare(0, sharedPrefix_, rows_[0].name.substr(0, sharedPrefix_)) != 0)
        return end();
    // The first place not before `name`: by key, and by the whole name where keys tie.
    const Key key = KeyOf(name, sharedPrefix_);
    size_t first = 0, count = order_.size();
    while (count > 0) {
        const size_t half = count / 2;
        const SortItem& middle = order_[first + half];
        const bool before = middle.key < key || (middle.key == key && middle.Name() < name);
        first = before ? first + half + 1 : first;
        count = before ? count - half - 1 : half;
    }
    if (first < order_.size() && order_[first].key == key && order_[first].Name() == name)
        return {rows_.data(), order_.data() + first};
    return end();
}

void AssetBundleFileTable::clear()
{
    rows_ = {};
    order_ = {};
    names_ = {};
    sharedPrefix_ = 0;
}
