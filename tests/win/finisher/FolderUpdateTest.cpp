#include "ExecutableUpdate.h"
#include "TestFolder.h"
#include "TextConversion.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// A settings file that this 32-bit process cannot hold in memory (the largest size that
// still reads as a size): the folder counts as not updated, nothing is thrown to the
// caller, which goes on with the next folder, and the file is not left open.
TEST(FolderUpdate, SettingsTooLargeToHoldFailOnlyThatFolder)
{
    const std::string folder = MakeTestFolder();
    const std::string settings = folder + "package.json";
    ASSERT_TRUE(MakeSparseFile(settings, 0x7FFFFFFF));

    std::string result = "nothing returned";
    EXPECT_NO_THROW(result = UpdateExecutableInFolder(folder, ""));
    EXPECT_EQ(result, "");
    EXPECT_TRUE(DeleteFileW(Utf8ToWide(settings).c_str())) << "the settings file is still open";
}

} // namespace
