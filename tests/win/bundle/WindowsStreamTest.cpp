// The reader as built for Windows: Stream mode on files opened with _wfopen_s, the way
// Emboss opens the bundle of an export folder, under names that are not ASCII.

#include "AssetBundleReader.h"
#include "BundleWriter.h"

#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

std::wstring TempPath(const std::wstring& name)
{
    wchar_t folder[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
    return std::wstring(folder, n) + std::to_wstring(GetCurrentProcessId()) + L"-" + name;
}

void WriteBundleFile(const std::wstring& path, const std::string& bytes)
{
    FILE* f = nullptr;
    ASSERT_EQ(_wfopen_s(&f, path.c_str(), L"wb"), 0);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    ASSERT_EQ(std::fclose(f), 0);
}

FILE* OpenForReading(const std::wstring& path)
{
    FILE* f = nullptr;
    if (_wfopen_s(&f, path.c_str(), L"rb") != 0)
        return nullptr;
    return f;
}

std::string ReadEntry(AssetBundleReader& reader, const std::string& name)
{
    const AssetBundleFileInfo info = reader.FindFile(name);
    if (!info.found)
        return "<not found>";
    std::string bytes(size_t(info.size), '\0');
    reader.Seek(reader.blobOffset + info.offset);
    reader.ReadBytes(bytes.data(), uint32_t(info.size));
    return bytes;
}

// Opened, read entry by entry, cleared: after Clear the file can be deleted, which
// Windows refuses while the stream is still open.
TEST(AssetBundleReaderWindows, ReadsAndReleasesAFileWithAWideName)
{
    const std::string png = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(300, '\x7F');
    const std::string bytes = bundlewriter::BuildBundle(
        {{"icons/icon-16.png", png}, {u8"donn\u00E9es/\u20AC.txt", "euro"}});
    const std::wstring path = TempPath(L"b\u00FCndel-\u20AC-\u30C6\u30B9\u30C8.vlab");
    WriteBundleFile(path, bytes);

    {
        AssetBundleReader reader;
        reader.OpenFromFile(OpenForReading(path), bytes.size());
        ASSERT_NE(reader.file, nullptr);
        EXPECT_EQ(reader.GetFileNames(),
                  (std::vector<std::string>{u8"donn\u00E9es/\u20AC.txt", "icons/icon-16.png"}));
        EXPECT_EQ(ReadEntry(reader, "icons/icon-16.png"), png);
        EXPECT_EQ(ReadEntry(reader, u8"donn\u00E9es/\u20AC.txt"), "euro");
        EXPECT_THROW(reader.GetFileDataPointer(0), std::runtime_error);

        EXPECT_FALSE(DeleteFileW(path.c_str()));
        reader.Clear();
        EXPECT_EQ(reader.file, nullptr);
        EXPECT_TRUE(DeleteFileW(path.c_str())) << GetLastError();
    }
}

// Entries beyond 4 GiB in a sparse file: seeks are 64-bit in the 32-bit build too.
TEST(AssetBundleReaderWindows, SeeksPastFourGiB)
{
    const uint64_t blobLength = (uint64_t(5) << 30) + 7;
    const uint64_t tailOffset = blobLength - 4;
    const std::string head = bundlewriter::EncodeHeader() + bundlewriter::EncodeChunkHead("blob", blobLength);
    const std::string directory = bundlewriter::EncodeChunk(
        "fdir", bundlewriter::EncodeDirectory({{"head", 0, 4}, {"tail", tailOffset, 4, 42}}));
    const std::wstring path = TempPath(L"gro\u00DF.vlab");

    // Mark the file sparse so that the gap costs no disk space on Windows; Wine leaves
    // a hole in any case.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD ignored = 0;
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    auto writeAt = [&](uint64_t at, const std::string& bytes) {
        LARGE_INTEGER to;
        to.QuadPart = LONGLONG(at);
        DWORD written = 0;
        return SetFilePointerEx(h, to, nullptr, FILE_BEGIN) &&
               ::WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    };
    const uint64_t blobData = head.size();
    const bool written = writeAt(0, head + "HEAD") && writeAt(blobData + tailOffset, "TAIL") &&
                         writeAt(blobData + blobLength, directory);
    CloseHandle(h);
    ASSERT_TRUE(written);

    {
        AssetBundleReader reader;
        reader.OpenFromFile(OpenForReading(path), blobData + blobLength + directory.size());
        EXPECT_EQ(reader.blobLength, blobLength);
        EXPECT_EQ(reader.FindFile("tail").extra, 42u);
        EXPECT_EQ(ReadEntry(reader, "tail"), "TAIL");
        EXPECT_EQ(ReadEntry(reader, "head"), "HEAD");
    }
    EXPECT_TRUE(DeleteFileW(path.c_str()));
}

// A directory entry whose name is nearly 4 GiB long, in a sparse file of more than 4 GiB
// opened with its whole size: a 32-bit process cannot hold the name, and its table is
// never made shorter than the bytes read into it.
TEST(AssetBundleReaderWindows, NameBeyondTheAddressSpaceIsRefused)
{
    if (sizeof(void*) > 4)
        GTEST_SKIP() << "a 64-bit process reads the whole name";
    const uint32_t nameLength = 0xFFFFFFF0u;
    std::string directory = bundlewriter::EncodeDirectory({{"", 0, 0}});
    directory.resize(directory.size() - 4);
    bundlewriter::AppendUInt32BE(directory, nameLength);
    const std::string head = bundlewriter::EncodeHeader() + bundlewriter::EncodeChunk("blob", "") +
                             bundlewriter::EncodeChunkHead("fdir", uint64_t(directory.size()) + nameLength) + directory;
    const uint64_t size = head.size() + uint64_t(nameLength);
    const std::wstring path = TempPath(L"näme.vlab");

    // The head, then a hole up to the end of the name.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD ignored = 0;
    DeviceIoControl(h, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = LONGLONG(size);
    const bool written = ::WriteFile(h, head.data(), DWORD(head.size()), &ignored, nullptr) &&
                         ignored == head.size() && SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    CloseHandle(h);
    ASSERT_TRUE(written);

    {
        AssetBundleReader reader;
        EXPECT_THROW(reader.OpenFromFile(OpenForReading(path), size), std::bad_alloc);
    }
    EXPECT_TRUE(DeleteFileW(path.c_str()));
}

// A file that ends before the size given: a plain runtime_error, not a range_error.
TEST(AssetBundleReaderWindows, ShortFileIsAFileReadError)
{
    const std::string bytes = bundlewriter::BuildBundle({{"index.html", "<!DOCTYPE html>"}});
    const std::wstring path = TempPath(L"k\u00FCrzer.vlab");
    WriteBundleFile(path, bytes.substr(0, bytes.size() - 3));
    {
        AssetBundleReader reader;
        try {
            reader.OpenFromFile(OpenForReading(path), bytes.size());
            ADD_FAILURE() << "opened a cut-off bundle";
        } catch (const std::exception& e) {
            EXPECT_TRUE(typeid(e) == typeid(std::runtime_error)) << typeid(e).name();
            EXPECT_STREQ(e.what(), "file read error");
        }
    }
    EXPECT_TRUE(DeleteFileW(path.c_str()));
}

}  // namespace
