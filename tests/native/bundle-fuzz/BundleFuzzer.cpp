// Fuzzes opening a bundle from memory. Whatever the input, opening either succeeds or
// throws exactly std::range_error or std::runtime_error with one of the reader's
// texts; after a successful open every entry lies inside the block, and reading every
// byte of every entry stays there (AddressSanitizer watches the exact-size input).

#include "AssetBundleReader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace {

[[noreturn]] void Fail(const char* what, const char* detail)
{
    std::fprintf(stderr, "bundle fuzz failure: %s: %s\n", what, detail);
    std::abort();
}

bool IsReaderText(const char* text)
{
    static const char* const texts[] = {
        "bundle read error", "bad format",         "unsupported version",
        "invalid flags",     "bad chunk",          "missing blob chunk",
        "missing fdir chunk", "bad file entry",    "bad file compression",
    };
    for (const char* t : texts)
        if (std::strcmp(text, t) == 0)
            return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    AssetBundleReader reader;
    try {
        reader.OpenFromMemory(bytes, size);
    } catch (const std::exception& e) {
        const bool range = typeid(e) == typeid(std::range_error);
        const bool runtime = typeid(e) == typeid(std::runtime_error);
        if (!range && !runtime)
            Fail("unexpected exception class", typeid(e).name());
        if (range != (std::strcmp(e.what(), "bundle read error") == 0) || !IsReaderText(e.what()))
            Fail("unexpected exception text", e.what());
        return 0;
    } catch (...) {
        Fail("exception of no standard class", "");
    }

    if (reader.limit != size || reader.readMode != AssetBundleReadMode::Memory)
        Fail("open left the reader in a wrong state", "");
    if (reader.blobOffset > size || reader.blobLength > size - reader.blobOffset)
        Fail("blob outside the block", "");

    uint8_t sum = 0;
    for (const std::string& name : reader.GetFileNames()) {
        const AssetBundleFileInfo info = reader.FindFile(name);
        if (!info.found)
            Fail("listed name not found", name.c_str());
        if (info.offset > reader.blobLength || info.size > reader.blobLength - info.offset)
            Fail("entry outside the blob", name.c_str());
        const uint8_t* first = reader.GetFileDataPointer(info.offset);
        for (uint64_t i = 0; i < info.size; ++i)
            sum = uint8_t(sum + first[i]);
    }
    // Keep the reads from being optimised away.
    volatile uint8_t sink = sum;
    (void)sink;
    return 0;
}
