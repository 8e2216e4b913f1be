/*
 * Gives a finisher test an empty folder below the test program's own and puts small or very large
 * files in it. The folder text ends with a backslash, so file names are simply appended. The two
 * writers create no folders, so the folder has to come first.
 */
#include "TestFolder.h"

#include "TextConversion.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>

std::string TestProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    const std::string text = WideToUtf8(path);
    // The + 1 keeps the backslash: C:\t\a.exe gives C:\t\.
    return text.substr(0, text.rfind('\\') + 1);
}

std::string MakeTestFolder()
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string folder = TestProgramFolder() + "finisher_tests.work\\" + info->test_suite_name() + "." +
                               info->name() + "\\";
    const std::filesystem::path path(Utf8ToWide(folder));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return folder;
}

void WriteTestFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(std::filesystem::path(Utf8ToWide(path)), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool MakeSparseFile(const std::string& path, int64_t size, const std::string& head)
{
    HANDLE file = CreateFileW(Utf8ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    const bool headWritten = head.empty() || (WriteFile(file, head.data(), static_cast<DWORD>(head.size()),
                                                        &written, nullptr) &&
                                              written == head.size());
    LARGE_INTEGER end;
    end.QuadPart = size;
    // Moving the pointer past the end changes nothing by itself; SetEndOfFile then makes that
    // position the file's length. A size below the head's length would cut the head short.
    const bool sized = headWritten && SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    return sized;
}
