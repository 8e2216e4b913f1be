// The extensions folder of single-file mode is emptied at every start by the shell's
// folder deletion, which takes a list of NUL-separated paths. Checked on real folders of
// the temporary folder; this test program holds no "Extensions" resource.
#include <gtest/gtest.h>

#include <windows.h>

#include <stdexcept>
#include <string>

#include "TextConversion.h"
#include "app/ExtensionManager.h"

namespace {

std::string TempFolder(const std::string& name)
{
    wchar_t temp[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, temp);
    return WideToUtf8(std::wstring(temp, length)) + "portico_ext_" + std::to_string(GetCurrentProcessId()) + "_" +
           name;
}

bool Exists(const std::string& path)
{
    return GetFileAttributesW(Utf8ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void Write(const std::string& path)
{
    HANDLE file = CreateFileW(Utf8ToWide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
    CloseHandle(file);
}

// An app "name" holding a NUL gives a per-app data folder whose text holds one: handed to
// the shell, the NUL would end the list at the folder named before it, and that folder
// would go with all it holds. Nothing is deleted or written, and the extraction fails.
TEST(ExtensionFolder, AFolderTextHoldingANulDeletesNothing)
{
    const std::string victim = TempFolder("victim");
    CreateDirectoryW(Utf8ToWide(victim).c_str(), nullptr);
    Write(victim + "\\keep.txt");
    const std::string appData = victim + std::string(1, '\0');
    ExtensionManager manager("C:\\app\\", "www\\", appData, appData + "\\vlext\\", "{}");

    EXPECT_THROW(manager.ExtractExtensions(), std::runtime_error);
    EXPECT_TRUE(Exists(victim + "\\keep.txt"));
    manager.LoadExtensionLibrary();
    EXPECT_EQ(manager.module, nullptr);

    DeleteFileW(Utf8ToWide(victim + "\\keep.txt").c_str());
    RemoveDirectoryW(Utf8ToWide(victim).c_str());
}

}  // namespace
