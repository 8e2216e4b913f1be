// What the page-host message path costs per message, against the JSON library doing the
// same work bare, as ratios measured in the same run:
//   - reading a "set-window-position" page message down to its typed fields, against
//     the library's parse of the same text;
//   - making a "pointer-lock-movement" host message's UTF-16 text (the object built,
//     serialised and decoded into UTF-16 as the web view takes it), against the
//     library's build and dump of the same object.
// Each benchmark runs both sides in alternating batches, so that both meet the same
// machine, and reports the ratio as its counter "ratio"; the median over the
// repetitions is printed at the end.

#include "core/HostMessages.h"
#include "core/PageMessage.h"
#include "core/Utf8.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

using Clock = std::chrono::steady_clock;

// Messages per batch: enough that the clock's own cost does not count.
constexpr int Batch = 256;

// Runs `ours` and `bare` over `Batch` messages each, in alternating order, and reports
// ours / bare.
void Paired(benchmark::State& state, std::function<void(int)> ours, std::function<void(int)> bare)
{
    double seconds[2] = {};
    int first = 0;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            const int which = first ^ k;
            const std::function<void(int)>& side = which == 0 ? ours : bare;
            const Clock::time_point start = Clock::now();
            for (int i = 0; i < Batch; ++i)
                side(i);
            seconds[which] += std::chrono::duration<double>(Clock::now() - start).count();
        }
        first ^= 1;
    }
    if (seconds[1] > 0)
        state.counters["ratio"] = seconds[0] / seconds[1];
    state.SetItemsProcessed(int64_t(state.iterations()) * Batch);
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const auto ratio = run.counters.find("ratio");
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!run.error_occurred && ratio != run.counters.end() && median)
                ratios[run.run_name.function_name] = ratio->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> ratios;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);

    // A few texts as a page posts them, so that nothing is read from a cache of one.
    std::vector<std::string> positions;
    for (int i = 0; i < Batch; ++i)
        positions.push_back(nlohmann::json{{"type", "set-window-position"}, {"windowX", 100 + i}, {"windowY", -33 - i}}
                                .dump());

    benchmark::RegisterBenchmark(
        "read/set-window-position", Paired,
        [&](int i) {
            const PageMessage message = ReadPageMessage(positions[size_t(i)]);
            benchmark::DoNotOptimize(message);
        },
        [&](int i) {
            nlohmann::json value = nlohmann::json::parse(positions[size_t(i)]);
            benchmark::DoNotOptimize(value);
        })
        ->Repetitions(9)
        ->ReportAggregatesOnly(true);

    benchmark::RegisterBenchmark(
        "make/pointer-lock-movement", Paired,
        [](int i) {
            std::u16string text = Utf8ToUtf16(PointerLockMovementMessage(i - 128, 7 * i));
            benchmark::DoNotOptimize(text);
        },
        [](int i) {
            std::string text = nlohmann::json{{"movementX", i - 128}, {"movementY", 7 * i}, {"type", "pointer-lock-movement"}}
                                   .dump();
            benchmark::DoNotOptimize(text);
        })
        ->Repetitions(9)
        ->ReportAggregatesOnly(true);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nRatios (same run, median of the repetitions; target at most 1.3):\n");
    const std::pair<const char*, const char*> rows[] = {
        {"read/set-window-position", "read set-window-position to its fields / bare parse"},
        {"make/pointer-lock-movement", "pointer-lock-movement as UTF-16 text / bare build and dump"},
    };
    for (const auto& [name, label] : rows)
        if (reporter.ratios.count(name))
            std::printf("  %-60s %6.2f\n", label, reporter.ratios[name]);
    return 0;
}
