#include "BundleWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A folder becomes entries named relative to it, '/' between levels, in byte order
// (so "B" before "a"), whatever order the file system lists them in; folders
// themselves, empty or not, are no entries.
TEST(BundleWriter, CollectsAFolderAsSortedRelativeNames)
{
    std::string pattern = (fs::temp_directory_path() / "bundle-folder-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path root = pattern;
    const std::vector<std::pair<std::string, std::string>> files = {
        {"b.txt", "bee"}, {"a/z.txt", "zed"}, {"a/b/c.txt", ""}, {"B.txt", "BEE"}, {"a.b", "dot"}};
    for (const auto& [name, contents] : files) {
        fs::create_directories((root / name).parent_path());
        std::ofstream(root / name, std::ios::binary) << contents;
    }
    fs::create_directories(root / "empty");

    const std::vector<bundlewriter::InputFile> collected = bundlewriter::CollectFolder(root);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& f : collected)
        got.emplace_back(f.name, f.contents);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"B.txt", "BEE"}, {"a.b", "dot"}, {"a/b/c.txt", ""}, {"a/z.txt", "zed"}, {"b.txt", "bee"}};
    EXPECT_EQ(got, expected);

    fs::remove_all(root);
    EXPECT_THROW(bundlewriter::CollectFolder(root), std::runtime_error);
}

}  // namespace
