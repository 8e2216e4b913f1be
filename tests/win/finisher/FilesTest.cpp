#include "Files.h"
#include "KernelFiles.h"
#include "TestFolder.h"
#include "TextConversion.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

namespace {

TEST(Files, FolderOfPath)
{
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"C:\\Games\\Export\\Emboss.exe", "C:\\Games\\Export\\"},
        {"C:\\Games\\Export\\", "C:\\Games\\Export\\"},
        {"C:\\Emboss.exe", "C:\\"},
        {"Emboss.exe", "Emboss.exe"},
        {"C:/Games/Emboss.exe", "C:/Games/Emboss.exe"}, // only '\' separates
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetFolderOfPath(c.path), c.folder) << c.path;
}

TEST(Files, ExecutablePathIsTheRunningProgram)
{
    const std::string path = GetExecutablePath();
    EXPECT_EQ(path.substr(path.size() - std::string("\\finisher_tests.exe").size()), "\\finisher_tests.exe");
    EXPECT_EQ(path.substr(1, 2), ":\\");
    EXPECT_EQ(GetExecutablePath(), path);
}

// The system hands a process its module path already canonical, here as on Windows, so
// the canonical form is shown on paths that need it.
TEST(Files, CanonicalPathDropsDotSegments)
{
    const struct {
        const wchar_t* path;
        const char* canonical;
    } cases[] = {
        {L"C:\\Games\\.\\Export\\Emboss.exe", "C:\\Games\\Export\\Emboss.exe"},
        {L"C:\\Games\\Old\\..\\Export\\.\\Emboss.exe", "C:\\Games\\Export\\Emboss.exe"},
        {L"C:\\Sp\u00e4le\\x64\\..\\Emboss.exe", "C:\\Sp\xC3\xA4le\\Emboss.exe"},
        {L"\\\\server\\share\\a\\..\\Emboss.exe", "\\\\server\\share\\Emboss.exe"},
        {L"C:\\Games\\Emboss.exe", "C:\\Games\\Emboss.exe"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CanonicalPath(c.path), c.canonical) << WideToUtf8(c.path);
}

TEST(Files, SmallFilesReadWhole)
{
    const std::string folder = MakeTestFolder();
    WriteTestFile(folder + "empty.bin", "");
    WriteTestFile(folder + "ten.bin", std::string("0123\0\r\n\x1a\xff" "9", 10));
    WriteTestFile(folder + "n\xC3\xA4me.json", "{}");

    EXPECT_EQ(ReadWholeFile(folder + "ten.bin"), std::string("0123\0\r\n\x1a\xff" "9", 10));
    EXPECT_EQ(GetFileSize32(folder + "ten.bin"), 10);
    EXPECT_EQ(ReadWholeFile(folder + "n\xC3\xA4me.json"), "{}");
    for (const char* name : {"empty.bin", "missing.bin", ""}) {
        EXPECT_EQ(ReadWholeFile(folder + name), "") << name;
        EXPECT_EQ(GetFileSize32(folder + name), 0) << name;
    }
    const std::string folderItself = folder.substr(0, folder.size() - 1);
    EXPECT_EQ(GetFileSize32(folderItself), 0);
    EXPECT_EQ(ReadWholeFile(folderItself), "");
}

// A NUL in a path (a settings text can hold "\u0000") would end it early at the system
// call, which would reach the file named before the NUL: such a path names no file, so
// nothing is read from it, and it is neither inside a folder nor the same as a path.
TEST(Files, PathsHoldingANulNameNoFile)
{
    const std::string folder = MakeTestFolder();
    WriteTestFile(folder + "app.vlab", "bundle");
    const std::string nul(1, '\0');
    for (const std::string& path : {folder + "app.vlab" + nul + ".old", folder + "app.vlab" + nul,
                                    folder.substr(0, folder.size() - 1) + nul + "\\app.vlab"}) {
        EXPECT_EQ(OpenFileToRead(path, L"rb"), nullptr) << path.size();
        EXPECT_EQ(GetFileSize32(path), 0) << path.size();
        EXPECT_EQ(ReadWholeFile(path), "") << path.size();
        EXPECT_FALSE(IsPathInsideFolder(path, folder)) << path.size();
        EXPECT_FALSE(IsSamePath(path, folder + "app.vlab")) << path.size();
        EXPECT_FALSE(IsSamePath(path, path)) << path.size();
    }
    FILE* file = OpenFileToRead(folder + "app.vlab", L"rb");
    ASSERT_NE(file, nullptr);
    fclose(file);
}

// Kernel files whose size on disk is not what a read gives: a whole read is what the file
// holds, or nothing when the read fails, never the size on disk padded with zeros.
TEST(Files, WholeReadsGiveWhatTheFileHolds)
{
    ExpectWholeReadsOfKernelFiles([](const char* path) { return ReadWholeFile(path); },
                                  [](const char* path) { return GetFileSize32(path); });
}

// Resolved as the file functions resolve paths, and without touching the disk, so the
// drives and servers here need not exist.
TEST(Files, PathInsideFolder)
{
    const std::string deep = "C:\\exp\\" + std::string(150, 'd') + "\\" + std::string(150, 'e') + "\\x.bin";
    const struct {
        const char* folder;
        std::string path;
        bool inside;
    } cases[] = {
        {"C:\\exp\\", "C:\\exp\\app.vlab", true},
        {"C:\\exp\\", "C:\\exp\\data\\app.vlab", true},
        {"C:\\exp\\", "C:\\exp\\sub/../x", true},
        {"C:\\exp\\", "C:\\exp\\sub\\..\\..\\exp\\x", true}, // out and back in
        {"C:\\exp\\", "C:\\exp/data/./x", true},
        {"C:\\exp", "C:\\exp\\x", true},
        {"C:\\exp\\", "c:\\EXP\\X.vlab", true}, // names compare as Windows does
        {"C:\\Sp\xC3\xA4le\\", "C:\\SP\xC3\x84LE\\x", true},
        {"C:\\exp\\", deep, true}, // longer than MAX_PATH
        {"\\\\server\\share\\exp\\", "\\\\server\\share\\exp\\x", true},
        {"C:\\exp\\", "C:\\exp\\..\\x", false},
        {"C:\\exp\\", "C:\\exp\\../x", false},
        {"C:\\exp\\", "C:\\exp\\x/../../y", false},
        {"C:\\exp\\", "C:\\export2\\x", false}, // a sibling sharing the name's start
        {"C:\\exp", "C:\\export2\\x", false},
        {"C:\\exp\\", "C:\\other\\x", false},
        {"C:\\exp\\", "D:\\exp\\x", false},
        {"C:\\exp\\", "\\\\server\\share\\exp\\x", false},
        {"\\\\server\\share\\exp\\", "\\\\server\\share\\exp\\..\\x", false},
        {"C:\\exp\\", "C:\\exp\\", false}, // the folder itself
        {"C:\\exp\\", "C:\\exp\\.", false},
        {"C:\\exp\\", "C:\\exp\\sub\\..", false},
        {"C:\\exp\\", "\\\\?\\C:\\exp\\..\\x", false}, // not resolved by the system
        {"C:\\exp\\", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPathInsideFolder(c.path, c.folder), c.inside) << c.folder << " / " << c.path;
}

// Resolved as for the test above: one file however the settings spell it, and no file for
// a path the system would not resolve.
TEST(Files, SamePath)
{
    const struct {
        const char* path;
        const char* other;
        bool same;
    } cases[] = {
        {"C:\\exp\\Game.exe", "C:\\exp\\Game.exe", true},
        {"C:\\exp\\GAME.EXE", "C:\\exp\\Game.exe", true},
        {"C:\\exp\\./Game.exe", "C:\\exp\\Game.exe", true},
        {"C:\\exp\\sub/../Game.exe", "C:\\exp\\Game.exe", true},
        {"\\\\server\\share\\Game.exe", "\\\\SERVER\\share\\game.exe", true},
        {"C:\\exp\\Game.exe.vlab", "C:\\exp\\Game.exe", false}, // the name's start alone
        {"C:\\exp\\Game.ex", "C:\\exp\\Game.exe", false},
        {"C:\\exp\\sub\\Game.exe", "C:\\exp\\Game.exe", false},
        {"D:\\exp\\Game.exe", "C:\\exp\\Game.exe", false},
        {"\\\\?\\C:\\exp\\Game.exe", "\\\\?\\C:\\exp\\Game.exe", false}, // not resolved by the system
        {"", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSamePath(c.path, c.other), c.same) << c.path << " / " << c.other;
}

// Sparse files at and around the 32-bit limits: a size that does not fit a signed 32-bit
// value reads as 0, never as a wrapped size.
TEST(Files, SizesFrom2GiBUpReadAsZero)
{
    const std::string folder = MakeTestFolder();
    const struct {
        int64_t size;
        int32_t expected;
    } cases[] = {
        {0x7FFFFFFFLL, 0x7FFFFFFF},
        {0x80000000LL, 0},
        {0x100000000LL + 10, 0},
        {0x180000000LL, 0},
    };
    for (const auto& c : cases) {
        const std::string path = folder + std::to_string(c.size) + ".bin";
        ASSERT_TRUE(MakeSparseFile(path, c.size));
        EXPECT_EQ(GetFileSize32(path), c.expected) << c.size;
        DeleteFileW(Utf8ToWide(path).c_str());
    }
}

} // namespace
