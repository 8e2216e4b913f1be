#include "ExecutableUpdate.h"
#include "TestFolder.h"
#include "TextConversion.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// A settings file that this 32-bit process cannot hold in memory (the largest size that
// still reads as a size): the folder counts as not updated, nothing is thrown to the
// caller, which goes on with the next folder, and the file is not left open. Everything
// else would update the folder: an executable, its icon, and settings that parse up to
// their first NUL byte, so that a read of only part of the file shows.
TEST(FolderUpdate, SettingsTooLargeToHoldFailOnlyThatFolder)
{
    const std::string folder = MakeTestFolder();
    const std::string exe = folder + "Game.exe";
    ASSERT_TRUE(CopyFileW(Utf8ToWide(TestProgramFolder() + "finisher_fixture_no_icons.exe").c_str(),
                          Utf8ToWide(exe).c_str(), FALSE));
    WriteTestFile(folder + "icon.png", "icon bytes");
    const std::string text =
        R"({"bundle": {"type": "none"}, "vl-app-icons": [{"src": "icon.png", "width": 16, "height": 16}]})";
    const std::string settings = folder + "package.json";
    ASSERT_TRUE(MakeSparseFile(settings, 0x7FFFFFFF, text));

    std::string result = "nothing returned";
    EXPECT_NO_THROW(result = UpdateExecutableInFolder(folder, ""));
    EXPECT_EQ(result, "");
    EXPECT_TRUE(DeleteFileW(Utf8ToWide(settings).c_str())) << "the settings file is still open";

    // The same folder with settings it can hold is updated.
    WriteTestFile(settings, text);
    EXPECT_EQ(UpdateExecutableInFolder(folder, ""), "Game.exe");
}

} // namespace
