// mkbundle: writes an asset bundle, or lists one through the reader.
//
//   mkbundle -o BUNDLE [FOLDER]... [--file NAME PATH]...
//       Every file below each FOLDER (named relative to it, '/'-separated, sorted)
//       and each PATH under the given NAME, in the order of the arguments.
//   mkbundle --list BUNDLE
//       One line per entry: offset in the blob, size and name, in name order.

#include "AssetBundleReader.h"
#include "BundleWriter.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: mkbundle -o BUNDLE [FOLDER]... [--file NAME PATH]...\n"
                 "       mkbundle --list BUNDLE\n");
    return 2;
}

int List(const char* path)
{
    const uint64_t size = std::filesystem::file_size(path);
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr)
        throw std::runtime_error(std::string("cannot open ") + path);
    AssetBundleReader reader;
    reader.OpenFromFile(file, size);
    const std::vector<std::string> names = reader.GetFileNames();
    std::printf("%zu files, blob at %" PRIu64 " (%" PRIu64 " bytes)\n", names.size(),
                reader.blobOffset, reader.blobLength);
    for (const std::string& name : names) {
        const AssetBundleFileInfo info = reader.FindFile(name);
        std::printf("%10" PRIu64 " %10" PRIu64 " %s\n", info.offset, info.size, name.c_str());
    }
    return 0;
}

int Write(const std::string& output, const std::vector<bundlewriter::InputFile>& files)
{
    const std::string bytes = bundlewriter::BuildBundle(files);
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + output);
    std::printf("%s: %zu files, %zu bytes\n", output.c_str(), files.size(), bytes.size());
    return 0;
}

int Run(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--list") == 0)
        return List(argv[2]);

    std::string output;
    std::vector<bundlewriter::InputFile> files;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-o") == 0 && i + 1 < argc) {
            output = argv[++i];
        } else if (std::strcmp(argv[i], "--file") == 0 && i + 2 < argc) {
            const std::string name = argv[i + 1];
            files.push_back({name, bundlewriter::ReadFileBytes(argv[i + 2]), 0});
            i += 2;
        } else if (argv[i][0] == '-') {
            return Usage();
        } else {
            for (auto& file : bundlewriter::CollectFolder(argv[i]))
                files.push_back(std::move(file));
        }
    }
    if (output.empty())
        return Usage();
    return Write(output, files);
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkbundle: %s\n", e.what());
        return 1;
    }
}
