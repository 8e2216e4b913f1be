// What opening and reading a bundle costs, and how that cost grows. Absolute times on a
// shared machine are noise, so each question is answered by a ratio of two figures
// measured in the same run:
//   - opening: time per entry at 10k and 100k entries against 1k (grows with the count
//     of entries, by the ordered table's log factor at most), and the time of opening
//     against a bare pass that decodes the same directory records and builds nothing
//     (the floor of any reader that looks at every entry), for a directory in no order
//     and for one already in name order;
//   - blob size: the same 10k entries behind a 1 MiB and a 1 GiB blob, in Memory mode
//     (a read-only mapping) and Stream mode: equal, since the blob is skipped. The two
//     are opened in alternation inside one benchmark, so both sides of the ratio meet
//     the same machine;
//   - FindFile among 100k names against 1k;
//   - serving a whole 64 KiB entry and a 2 MiB range from memory against a plain memcpy
//     of the same bytes.
// It also prints the reader's own heap memory per entry after opening 100k entries in
// each mode (glibc's count of bytes in use, taken before and after the open).

#include "AssetBundleReader.h"
#include "BundleWriter.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string EntryName(size_t i)
{
    char name[64];
    std::snprintf(name, sizeof name, "assets/folder-%03zu/file-%06zu.png", i % 997, i);
    return name;
}

struct Directory {
    std::vector<bundlewriter::DirectoryEntry> entries;
    std::vector<std::string> names;
};

// `count` entries of 64 bytes spread evenly over a blob of `blobLength` bytes. Their
// names come in no order, or, `inNameOrder`, in the table's order.
Directory MakeDirectory(size_t count, uint64_t blobLength, bool inNameOrder = false)
{
    Directory d;
    const uint64_t stride = blobLength / count;
    for (size_t i = 0; i < count; ++i)
        d.names.push_back(EntryName(i));
    if (inNameOrder)
        std::sort(d.names.begin(), d.names.end());
    for (size_t i = 0; i < count; ++i)
        d.entries.push_back({d.names[i], i * stride, 64, i});
    return d;
}

// A whole bundle in memory, blob bytes included.
std::vector<uint8_t> MemoryBundle(size_t count, uint64_t blobLength, bool inNameOrder = false)
{
    const Directory d = MakeDirectory(count, blobLength, inNameOrder);
    std::string bytes = bundlewriter::EncodeHeader() + bundlewriter::EncodeChunk("blob", std::string(blobLength, 'x')) +
                        bundlewriter::EncodeChunk("fdir", bundlewriter::EncodeDirectory(d.entries));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// A bundle file whose blob is a hole: a 1 GiB blob costs no disk space.
void WriteSparseBundle(const fs::path& path, size_t count, uint64_t blobLength)
{
    const std::string head = bundlewriter::EncodeHeader() + bundlewriter::EncodeChunkHead("blob", blobLength);
    const std::string directory =
        bundlewriter::EncodeChunk("fdir", bundlewriter::EncodeDirectory(MakeDirectory(count, blobLength).entries));
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        throw std::runtime_error("cannot create " + path.string());
    const bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size() &&
                    fseeko(f, off_t(blobLength), SEEK_CUR) == 0 &&
                    std::fwrite(directory.data(), 1, directory.size(), f) == directory.size();
    if (std::fclose(f) != 0 || !ok)
        throw std::runtime_error("cannot write " + path.string());
}

// A read-only mapping of a whole file, as Portico maps a bundle file.
class Mapping {
public:
    explicit Mapping(const fs::path& path) : size_(fs::file_size(path))
    {
        const int fd = open(path.c_str(), O_RDONLY);
        if (fd < 0)
            throw std::runtime_error("cannot open " + path.string());
        void* p = mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
        close(fd);
        if (p == MAP_FAILED)
            throw std::runtime_error("cannot map " + path.string());
        data_ = static_cast<const uint8_t*>(p);
    }
    ~Mapping() { munmap(const_cast<uint8_t*>(data_), size_); }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    const uint8_t* data() const { return data_; }
    uint64_t size() const { return size_; }

private:
    uint64_t size_;
    const uint8_t* data_ = nullptr;
};

class TempFolder {
public:
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "bundle-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder");
        path_ = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// Keeps each benchmark's fastest repetition (real time per iteration, in seconds) for
// the ratios: other work on the machine only ever adds time, so the minimum over
// repetitions is the steadiest estimate of the code's own cost.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const bool fastest = run.run_type == Run::RT_Aggregate && run.aggregate_name == "min";
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            if (!run.error_occurred && (fastest || single))
                seconds[run.run_name.function_name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const auto ratio = run.counters.find("ratio");
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!run.error_occurred && ratio != run.counters.end() && (median || single))
                ratios[run.run_name.function_name] = ratio->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> seconds;
    std::map<std::string, double> ratios;  // paired benchmarks: median of their ratios
};

void OpenMemory(benchmark::State& state, const std::vector<uint8_t>* bundle, size_t entries)
{
    for (auto _ : state) {
        AssetBundleReader reader;
        reader.OpenFromMemory(bundle->data(), bundle->size());
        benchmark::DoNotOptimize(reader.files.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(entries));
}

// The directory records of an opened bundle's "fdir" chunk.
struct DirectorySpan {
    const uint8_t* first = nullptr;
    uint64_t length = 0;
    uint64_t blobLength = 0;
};

DirectorySpan FindDirectory(const std::vector<uint8_t>& bundle)
{
    AssetBundleReader reader;
    reader.OpenFromMemory(bundle.data(), bundle.size());
    const AssetBundleChunk& fdir = reader.chunks.at(uint32_t('f') << 24 | uint32_t('d') << 16 | uint32_t('i') << 8 | 'r');
    return {bundle.data() + fdir.offset, fdir.length, reader.blobLength};
}

// Written so that the compiler reads each field with one load and one byte swap, as the
// reader does.
uint64_t BigEndian(const uint8_t* bytes, int width)
{
    uint64_t value = 0;
    for (int i = 0; i < width; ++i)
        value |= uint64_t(bytes[i]) << (8 * (width - 1 - i));
    return value;
}

// One pass over the records with the reader's tests (bounds, reserved words, the entry
// inside the blob, compression), each name taken as a view of the bytes: what opening
// costs at the least, with no table built.
void DecodeOnly(benchmark::State& state, DirectorySpan directory, size_t entries)
{
    for (auto _ : state) {
        const uint8_t* p = directory.first;
        const uint8_t* end = p + directory.length;
        if (end - p < 4)
            throw std::range_error("bundle read error");
        const uint32_t count = uint32_t(BigEndian(p, 4));
        p += 4;
        uint64_t sum = 0;
        for (uint32_t i = 0; i < count; ++i) {
            if (end - p < 37)
                throw std::range_error("bundle read error");
            if (BigEndian(p, 4) != 0 || BigEndian(p + 4, 4) != 0)
                throw std::runtime_error("bad file entry");
            const uint64_t offset = BigEndian(p + 8, 8), size = BigEndian(p + 16, 8), extra = BigEndian(p + 24, 8);
            if (offset > directory.blobLength || size > directory.blobLength - offset)
                throw std::runtime_error("bad file entry");
            if (p[32] != 0)
                throw std::runtime_error("bad file compression");
            const uint64_t nameLength = BigEndian(p + 33, 4);
            p += 37;
            if (uint64_t(end - p) < nameLength)
                throw std::range_error("bundle read error");
            const std::string_view name(reinterpret_cast<const char*>(p), size_t(nameLength));
            benchmark::DoNotOptimize(name);
            sum += offset ^ size ^ extra;
            p += nameLength;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(entries));
}

// Heap bytes in use, those of large blocks that the allocator maps on their own included.
size_t HeapBytesInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Heap bytes in use that an opened reader keeps, per entry; the reader stays open while
// the count is taken.
double HeapBytesPerEntry(const std::function<void(AssetBundleReader&)>& open, size_t entries)
{
    const size_t before = HeapBytesInUse();
    AssetBundleReader reader;
    open(reader);
    const size_t after = HeapBytesInUse();
    return double(after - before) / double(entries);
}

using Clock = std::chrono::steady_clock;

// Opens the small-blob and the large-blob bundle in alternation, the order swapped on
// every iteration, and reports large / small as the counter "ratio".
void OpenPair(benchmark::State& state, std::function<void(AssetBundleReader&, int)> open)
{
    double seconds[2] = {};
    int first = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            const int which = first ^ k;
            const Clock::time_point start = Clock::now();
            {
                AssetBundleReader reader;
                open(reader, which);
                benchmark::DoNotOptimize(reader.files.size());
            }
            seconds[which] += std::chrono::duration<double>(Clock::now() - start).count();
        }
        first ^= 1;
    }
    if (seconds[0] > 0)
        state.counters["ratio"] = seconds[1] / seconds[0];
}

void Find(benchmark::State& state, const AssetBundleReader* reader, const std::vector<std::string>* probes)
{
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(reader->FindFile((*probes)[i]));
        i = (i + 1) % probes->size();
    }
}

// Looks the entry up and copies `length` bytes from `skip` on, as a response body is
// filled from the bundle.
void Serve(benchmark::State& state, const AssetBundleReader* reader, std::string name, uint64_t skip, size_t length)
{
    std::vector<uint8_t> body(length);
    for (auto _ : state) {
        const AssetBundleFileInfo info = reader->FindFile(name);
        std::memcpy(body.data(), reader->GetFileDataPointer(info.offset) + skip, length);
        benchmark::DoNotOptimize(body.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(length));
}

void Copy(benchmark::State& state, const uint8_t* source, size_t length)
{
    std::vector<uint8_t> body(length);
    for (auto _ : state) {
        std::memcpy(body.data(), source, length);
        benchmark::DoNotOptimize(body.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(length));
}

// Every benchmark runs in repetitions; the ratios use the fastest of them.
template <class... Args>
void Register(const std::string& name, Args&&... args)
{
    benchmark::RegisterBenchmark(name.c_str(), std::forward<Args>(args)...)
        ->Repetitions(7)
        ->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ReportAggregatesOnly(true)
        ->MinTime(0.1);
}

int Run(int argc, char** argv)
{
    // Repetitions of different benchmarks run interleaved in random order, so that a
    // passing burst of load on the machine does not fall on one side of a ratio alone.
    // A flag given on the command line comes later and wins.
    std::vector<char*> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int argCount = int(args.size());
    benchmark::Initialize(&argCount, args.data());
    TempFolder temp;

    // Opening at 1k, 10k and 100k entries.
    const size_t counts[] = {1000, 10000, 100000};
    std::map<size_t, std::vector<uint8_t>> bundles;
    for (size_t count : counts) {
        bundles[count] = MemoryBundle(count, count * 64);
        Register("open/memory/entries:" + std::to_string(count), OpenMemory, &bundles[count], count);
    }
    for (size_t count : {size_t(1000), size_t(100000)})
        Register("decode/memory/entries:" + std::to_string(count), DecodeOnly, FindDirectory(bundles[count]), count);
    // The same 100k names with the directory already in name order, as a writer that
    // sorts them lays it out: its records decode at the same cost.
    const std::vector<uint8_t> inNameOrder = MemoryBundle(100000, 100000 * 64, true);
    Register("open/memory/in-name-order:100000", OpenMemory, &inNameOrder, size_t(100000));

    // The same 10k entries behind a 1 MiB and a 1 GiB blob, from sparse files.
    const size_t blobEntries = 10000;
    const fs::path files[2] = {temp.path() / "blob-1MiB.vlab", temp.path() / "blob-1GiB.vlab"};
    WriteSparseBundle(files[0], blobEntries, uint64_t(1) << 20);
    WriteSparseBundle(files[1], blobEntries, uint64_t(1) << 30);
    const Mapping mappings[2] = {Mapping(files[0]), Mapping(files[1])};
    Register("open/mapped/blob:1GiB-vs-1MiB", OpenPair, [&](AssetBundleReader& reader, int which) {
        reader.OpenFromMemory(mappings[which].data(), mappings[which].size());
    });
    const uint64_t fileSizes[2] = {fs::file_size(files[0]), fs::file_size(files[1])};
    Register("open/stream/blob:1GiB-vs-1MiB", OpenPair, [&](AssetBundleReader& reader, int which) {
        FILE* f = std::fopen(files[which].c_str(), "rb");
        if (f == nullptr)
            throw std::runtime_error("cannot open " + files[which].string());
        reader.OpenFromFile(f, fileSizes[which]);
    });

    // FindFile of existing names in a shuffled order, among 1k and 100k.
    std::map<size_t, AssetBundleReader> readers;
    std::map<size_t, std::vector<std::string>> probes;
    for (size_t count : {size_t(1000), size_t(100000)}) {
        readers[count].OpenFromMemory(bundles[count].data(), bundles[count].size());
        std::vector<std::string> names = readers[count].GetFileNames();
        std::shuffle(names.begin(), names.end(), std::mt19937(12345));
        names.resize(std::min<size_t>(names.size(), 4096));
        probes[count] = names;
        Register("find/entries:" + std::to_string(count), Find, &readers[count], &probes[count]);
    }

    // Serving from a bundle in memory against memcpy of the same bytes.
    const size_t small = size_t(64) << 10, range = size_t(2) << 20;
    std::string smallBytes(small, 's'), bigBytes(size_t(4) << 20, 'b');
    const std::string serveBytes = bundlewriter::BuildBundle({{"small.bin", smallBytes}, {"big.bin", bigBytes}});
    const std::vector<uint8_t> serveBundle(serveBytes.begin(), serveBytes.end());
    AssetBundleReader server;
    server.OpenFromMemory(serveBundle.data(), serveBundle.size());
    const uint8_t* bigData = server.GetFileDataPointer(server.FindFile("big.bin").offset);
    const uint8_t* smallData = server.GetFileDataPointer(server.FindFile("small.bin").offset);
    Register("serve/whole:64KiB", Serve, &server, "small.bin", 0, small);
    Register("memcpy/64KiB", Copy, smallData, small);
    Register("serve/range:2MiB", Serve, &server, "big.bin", uint64_t(1) << 20, range);
    Register("memcpy/2MiB", Copy, bigData + (size_t(1) << 20), range);

    // The reader's own memory once 100k entries are open, in each mode.
    const size_t memoryEntries = 100000;
    const fs::path memoryFile = temp.path() / "entries-100k.vlab";
    WriteSparseBundle(memoryFile, memoryEntries, memoryEntries * 64);
    const double memoryBytes = HeapBytesPerEntry(
        [&](AssetBundleReader& reader) {
            reader.OpenFromMemory(bundles[memoryEntries].data(), bundles[memoryEntries].size());
        },
        memoryEntries);
    const double streamBytes = HeapBytesPerEntry(
        [&](AssetBundleReader& reader) {
            FILE* f = std::fopen(memoryFile.c_str(), "rb");
            if (f == nullptr)
                throw std::runtime_error("cannot open " + memoryFile.string());
            reader.OpenFromFile(f, fs::file_size(memoryFile));
        },
        memoryEntries);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    auto& s = reporter.seconds;
    auto ratio = [&](const char* label, const std::string& a, double perA, const std::string& b, double perB) {
        if (s.count(a) == 0 || s.count(b) == 0)
            return;
        std::printf("  %-52s %8.2f\n", label, (s[a] / perA) / (s[b] / perB));
    };
    std::printf("\nRatios (same run):\n");
    ratio("open, per entry: 10k / 1k entries", "open/memory/entries:10000", 10000, "open/memory/entries:1000", 1000);
    ratio("open, per entry: 100k / 1k entries", "open/memory/entries:100000", 100000, "open/memory/entries:1000", 1000);
    ratio("open / bare directory decode, 1k entries", "open/memory/entries:1000", 1, "decode/memory/entries:1000", 1);
    ratio("open / bare directory decode, 100k entries", "open/memory/entries:100000", 1, "decode/memory/entries:100000", 1);
    ratio("the same, directory in name order", "open/memory/in-name-order:100000", 1, "decode/memory/entries:100000", 1);
    for (const auto& [name, label] : {std::pair<std::string, const char*>{"open/mapped/blob:1GiB-vs-1MiB",
                                                                          "open 10k entries, memory mode: 1 GiB / 1 MiB blob"},
                                      {"open/stream/blob:1GiB-vs-1MiB",
                                       "open 10k entries, stream mode: 1 GiB / 1 MiB blob"}})
        if (reporter.ratios.count(name))
            std::printf("  %-52s %8.2f\n", label, reporter.ratios[name]);
    ratio("FindFile: among 100k / among 1k names", "find/entries:100000", 1, "find/entries:1000", 1);
    ratio("whole 64 KiB entry: served / memcpy", "serve/whole:64KiB", 1, "memcpy/64KiB", 1);
    ratio("2 MiB range: served / memcpy", "serve/range:2MiB", 1, "memcpy/2MiB", 1);
    if (s.count("find/entries:100000"))
        std::printf("  %-52s %8.1f ns\n", "FindFile among 100k names", s["find/entries:100000"] * 1e9);
    std::printf("\nReader's heap memory per entry, 100k entries open:\n");
    std::printf("  %-52s %8.1f bytes\n", "memory mode", memoryBytes);
    std::printf("  %-52s %8.1f bytes\n", "stream mode (stream buffer included)", streamBytes);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Unwinding on failure removes the temporary folder with the sparse files.
    try {
        return Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bundle_bench: %s\n", e.what());
        return 1;
    }
}
