/*
 * Puts small files into a test folder and checks which name FindExecutableInFolder returns, and
 * that the list of names to skip decides the choice.
 */
#include "ExecutableUpdate.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FindExecutable, SkipsHelperAndToolExecutablesInAnyCase)
{
    const std::string folder = MakeTestFolder();
    // Five names are on the skip list whatever their case; game.exe.bak has .exe only in its
    // middle.
    for (const char* name : {"Notification_Helper.exe", "DXWEBSETUP.EXE", "emboss.exe", "Tinct.Exe", "bullion.exe",
                             "readme.txt", "game.exe.bak"})
        WriteTestFile(folder + name, "x");
    EXPECT_EQ(FindExecutableInFolder(folder, kSkippedExecutables), "");

    // The one acceptable name comes back as listed, not lower-cased.
    WriteTestFile(folder + "My G\xC3\xA4me.EXE", "x");
    EXPECT_EQ(FindExecutableInFolder(folder, kSkippedExecutables), "My G\xC3\xA4me.EXE");
    // With the list given by the caller.
    EXPECT_EQ(FindExecutableInFolder(folder, {"my g\xC3\xA4me.exe", "notification_helper.exe", "dxwebsetup.exe",
                                              "tinct.exe", "bullion.exe"}),
              "emboss.exe");
}

TEST(FindExecutable, MissingOrEmptyFolderGivesNothing)
{
    const std::string folder = MakeTestFolder();
    // An empty string means no match, and equally no such folder, without an error.
    EXPECT_EQ(FindExecutableInFolder(folder, kSkippedExecutables), "");
    EXPECT_EQ(FindExecutableInFolder(folder + "absent\\", kSkippedExecutables), "");
}

} // namespace
