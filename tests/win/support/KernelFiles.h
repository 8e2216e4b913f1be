#pragma once

// Files of the running kernel, reached through Wine's Z: drive, whose size on disk is not
// what a read gives: real short reads and read errors for the whole-file readers of both
// programs. Header-only, for the test programs of either bitness.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

struct KernelFile {
    const char* path;
    bool readFails; // the read fails; otherwise it gives fewer bytes than the size on disk
};

// The size on disk of both is 4096 bytes.
inline const KernelFile kKernelFiles[] = {
    {"Z:\\sys\\kernel\\mm\\transparent_hugepage\\enabled", false},
    {"Z:\\sys\\devices\\software\\power\\autosuspend_delay_ms", true},
};

// What the file gives when read in pieces with the system's own call until it ends or
// fails; `failed` tells which. False when the file cannot be opened.
inline bool ReadInPieces(const char* path, std::string& held, bool& failed)
{
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    held.clear();
    failed = false;
    for (;;) {
        char piece[512];
        DWORD read = 0;
        if (!ReadFile(file, piece, sizeof piece, &read, nullptr)) {
            failed = true;
            break;
        }
        if (read == 0)
            break;
        held.append(piece, read);
    }
    CloseHandle(file);
    return true;
}

// The check both programs' readers pass: for each kernel file, `readWhole(path)` is what
// the file holds, or nothing when the read fails, never the size on disk padded with
// zeros; `sizeOf(path)` is the size on disk. Skips what this machine's kernel lacks.
template <typename ReadWhole, typename SizeOf>
void ExpectWholeReadsOfKernelFiles(ReadWhole readWhole, SizeOf sizeOf)
{
    std::string missing;
    for (const KernelFile& file : kKernelFiles) {
        std::string held;
        bool failed = false;
        const int64_t size = static_cast<int64_t>(sizeOf(file.path));
        if (size == 0 || !ReadInPieces(file.path, held, failed)) {
            missing += std::string(" ") + file.path;
            continue;
        }
        ASSERT_EQ(failed, file.readFails) << file.path;
        ASSERT_LT(static_cast<int64_t>(held.size()), size) << file.path;
        EXPECT_EQ(readWhole(file.path), file.readFails ? "" : held) << file.path;
    }
    if (!missing.empty())
        GTEST_SKIP() << "this machine's kernel has no such file:" << missing;
}
