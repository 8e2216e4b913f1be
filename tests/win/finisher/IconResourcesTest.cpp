#include "IconResources.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

// (type, isIntegerId, id, name, language) of every scanned record, in list order.
using Record = std::tuple<int32_t, bool, int32_t, std::wstring, uint16_t>;

std::vector<Record> Records()
{
    std::vector<Record> records;
    for (const ExistingResource& r : g_existingResources)
        records.emplace_back(r.type, r.isIntegerId, r.id, r.name, r.language);
    return records;
}

std::string Fixture(const char* name)
{
    return TestProgramFolder() + "finisher_fixture_" + name + ".exe";
}

// Images first, then groups; within a type text names before ids in ascending order, and
// each name's languages in ascending order, as the system enumerates them. Text names
// come back upper-cased.
TEST(IconResources, ScanListsEveryIconNameAndLanguage)
{
    ScanIconResources(Fixture("icons_mixed"));
    const std::vector<Record> expected = {
        {3, false, 0, L"NAMED", 0x0409},
        {3, true, 1, L"", 0x0000},
        {3, true, 1, L"", 0x0409},
        {3, true, 2, L"", 0x0809},
        {3, true, 7, L"", 0x0409},
        {14, false, 0, L"MAINICON", 0x0000},
        {14, true, 1, L"", 0x0409},
    };
    EXPECT_EQ(Records(), expected);
}

TEST(IconResources, EnglishImageTest)
{
    ScanIconResources(Fixture("icons_mixed"));
    const struct {
        LPCWSTR name;
        bool expected;
        const char* label;
    } cases[] = {
        {MAKEINTRESOURCEW(1), true, "1: neutral and US English"},
        {MAKEINTRESOURCEW(7), true, "7: US English only"},
        {MAKEINTRESOURCEW(2), false, "2: British English only"},
        {MAKEINTRESOURCEW(3), false, "3: absent"},
        {L"NAMED", true, "text name"},
        {L"named", false, "text name, other case"},
        {L"NAME", false, "text prefix"},
        {L"MAINICON", false, "a group, not an image"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HasEnglishIconResource(c.name), c.expected) << c.label;
}

// Each scan starts from an empty list, whether the next file has resources of other
// kinds only or cannot be loaded at all.
TEST(IconResources, RescanLeavesNothingOfThePreviousFile)
{
    const std::string folder = MakeTestFolder();
    WriteTestFile(folder + "not-a-program.exe", "MZ but nothing more");
    for (const std::string& path : {Fixture("no_icons"), folder + "missing.exe", folder + "not-a-program.exe"}) {
        ScanIconResources(Fixture("icons_mixed"));
        ASSERT_FALSE(g_existingResources.empty());
        ScanIconResources(path);
        EXPECT_TRUE(g_existingResources.empty()) << path;
        EXPECT_FALSE(HasEnglishIconResource(MAKEINTRESOURCEW(1))) << path;
    }
}

} // namespace
