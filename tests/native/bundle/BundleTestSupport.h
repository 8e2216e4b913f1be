#pragma once

// Shared helpers of the bundle tests: byte edits, exact exception descriptions, and
// opening a bundle in either read mode (Stream mode through a real temporary file).

#include "AssetBundleReader.h"
#include "BundleWriter.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <unistd.h>
#include <vector>

namespace bundletest {

enum class Mode { Memory, Stream };

inline const char* ModeName(Mode mode)
{
    return mode == Mode::Memory ? "memory" : "stream";
}

// Overwrites bytes in place with a big-endian value.
inline void Put(std::string& bytes, uint64_t at, uint64_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes.at(at + i) = char(uint8_t(value >> (8 * (width - 1 - i))));
}

// The exception's exact class and text: a range_error must not pass for a plain
// runtime_error or the other way round.
inline std::string Describe(const std::exception& e)
{
    if (typeid(e) == typeid(std::range_error))
        return std::string("range_error: ") + e.what();
    if (typeid(e) == typeid(std::runtime_error))
        return std::string("runtime_error: ") + e.what();
    return std::string("unexpected ") + typeid(e).name() + ": " + e.what();
}

inline std::string Outcome(const std::function<void()>& action)
{
    try {
        action();
        return "ok";
    } catch (const std::exception& e) {
        return Describe(e);
    }
}

inline std::string RangeError(const std::string& text)
{
    return "range_error: " + text;
}

inline std::string RuntimeError(const std::string& text)
{
    return "runtime_error: " + text;
}

// A file in a private temporary folder, removed with the object.
class TempFile {
public:
    explicit TempFile(const std::string& bytes)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "bundle-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        if (fd < 0)
            throw std::runtime_error("mkstemp failed");
        close(fd);
        path_ = pattern;
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    ~TempFile()
    {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A reader opened on one bundle in one mode. Memory mode reads from a block of exactly
// the bundle's size, so AddressSanitizer sees any read past its end.
struct OpenedBundle {
    OpenedBundle(const std::string& bytes, Mode mode) : OpenedBundle(bytes, mode, bytes.size()) {}

    // `size` is the size handed to the reader; in Stream mode the file holds `bytes`.
    OpenedBundle(const std::string& bytes, Mode mode, uint64_t size)
        : mode(mode), block(bytes.begin(), bytes.end())
    {
        if (mode == Mode::Memory) {
            outcome = Outcome([&] { reader.OpenFromMemory(block.data(), size); });
        } else {
            file = std::make_unique<TempFile>(bytes);
            FILE* stream = std::fopen(file->path().c_str(), "rb");
            if (stream == nullptr)
                throw std::runtime_error("cannot open the temporary bundle");
            outcome = Outcome([&] { reader.OpenFromFile(stream, size); });
        }
    }

    // The bytes of a found entry, read the way this mode's users read them.
    std::string Contents(const AssetBundleFileInfo& info)
    {
        if (mode == Mode::Memory) {
            const uint8_t* first = reader.GetFileDataPointer(info.offset);
            return std::string(reinterpret_cast<const char*>(first), size_t(info.size));
        }
        std::string bytes(size_t(info.size), '\0');
        reader.Seek(reader.blobOffset + info.offset);
        reader.ReadBytes(bytes.data(), uint32_t(info.size));
        return bytes;
    }

    Mode mode;
    std::vector<uint8_t> block;
    std::unique_ptr<TempFile> file;
    AssetBundleReader reader;
    std::string outcome;
};

}  // namespace bundletest
