// Benchmarks of the built plug-in, driven as a host drives it: dlopen of
// Orvane.so, its entry `main`, then processReplacing (or process) through the
// record. Each iteration runs 4096 stereo frames in blocks of the size given
// as the argument. Counters:
//   ns_per_frame  time per stereo frame (shown with an SI prefix: 3.1n = 3.1 ns)
//   rt_factor     seconds of 44.1 kHz audio processed per second
// Copy/N is a baseline that only copies the inputs to the outputs through a
// function of the same shape, so that results read as ratios on a busy machine.
// Variant<level>/N runs the default settings on an instance of the effect
// class linked in (not the loaded library), with the sample loop forced to
// one variant, to show what each SIMD level gives. <Case>OnAvx2/N runs a case
// the same way with the loop forced to the AVX2 variant (what machines
// without AVX-512 run).
//
// Call<Format>/N measures what one processing call costs in each plug-in
// format built from the engine, at the default settings: the VST 2 library's
// processReplacing, the LV2 bundle's run, the CLAP plug-in's process and the
// VST 3 plug-in's process, each
// loaded as its hosts load it and called in the same loop, on host buffers
// set up once (as a host keeps its buffers and its process record from call
// to call), so that the rows differ only in what the format's call does.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/format_calls.h"
#include "flanger/flanger_effect.h"
#include "flanger/flanger_parameter_index.h"
#include "flanger/sample_loop_dispatch.h"
#include "framework/vst2_abi.h"
#include "tests/support/plugin_loader.h"
#include "tests/support/signals.h"

namespace {

constexpr std::int32_t kFramesPerIteration = 4096;
constexpr std::int32_t kWarmUpFrames = 65536;
constexpr double kSampleRate = 44100.0;

intptr_t VST2_CALL host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

PluginEntryProc loadEntry() {
    std::string error;
    const PluginEntryProc entry = testhost::openPluginEntry(ORVANE_PLUGIN_PATH, error);
    if (entry == nullptr) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    return entry;
}

// The copy baseline, called through a pointer like a record entry.
void VST2_CALL copyBlock(AEffect*, float** inputs, float** outputs, int32_t frames) {
    std::memcpy(outputs[0], inputs[0], sizeof(float) * static_cast<std::size_t>(frames));
    std::memcpy(outputs[1], inputs[1], sizeof(float) * static_cast<std::size_t>(frames));
}

enum class Input { kNoise, kImpulseEvery4096 };

struct Scenario {
    const char* name;
    std::vector<std::pair<std::int32_t, float>> settings;  // parameter index, value
    Input input;
    bool accumulate;  // process instead of processReplacing
};

// The two input channels of one iteration.
std::vector<std::vector<float>> inputSignals(Input input) {
    if (input == Input::kNoise) {
        return {signals::noise(kFramesPerIteration, 1), signals::noise(kFramesPerIteration, 2)};
    }
    return {signals::impulse(kFramesPerIteration), signals::impulse(kFramesPerIteration)};
}

void runBlocks(benchmark::State& state, AEffect* effect, ProcessProc process, Input input) {
    const std::int32_t block = static_cast<std::int32_t>(state.range(0));
    std::vector<std::vector<float>> in = inputSignals(input);
    std::vector<float> out0(kFramesPerIteration, 0.0f), out1(kFramesPerIteration, 0.0f);
    auto runIteration = [&] {
        for (std::int32_t offset = 0; offset < kFramesPerIteration; offset += block) {
            float* ins[2] = {in[0].data() + offset, in[1].data() + offset};
            float* outs[2] = {out0.data() + offset, out1.data() + offset};
            process(effect, ins, outs, std::min(block, kFramesPerIteration - offset));
        }
    };
    // Untimed warm-up, so that the sweep has settled where the settings put it.
    for (std::int32_t frames = 0; frames < kWarmUpFrames; frames += kFramesPerIteration) {
        runIteration();
    }
    for (auto _ : state) {
        runIteration();
        benchmark::DoNotOptimize(out0.data());
        benchmark::DoNotOptimize(out1.data());
        benchmark::ClobberMemory();
    }
    using benchmark::Counter;
    state.counters["ns_per_frame"] =
        Counter(kFramesPerIteration, Counter::kIsIterationInvariantRate | Counter::kInvert);
    state.counters["rt_factor"] =
        Counter(kFramesPerIteration / kSampleRate, Counter::kIsIterationInvariantRate);
}

void benchFlanger(benchmark::State& state, const Scenario& scenario) {
    static const PluginEntryProc entry = loadEntry();
    AEffect* effect = entry(host);
    if (effect == nullptr) {
        state.SkipWithError("main returned no record");
        return;
    }
    for (const auto& setting : scenario.settings) {
        effect->setParameter(effect, setting.first, setting.second);
    }
    runBlocks(state, effect, scenario.accumulate ? effect->process : effect->processReplacing,
              scenario.input);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
}

void benchCopy(benchmark::State& state) { runBlocks(state, nullptr, copyBlock, Input::kNoise); }

// The effect class itself, behind functions of the record's shape.
void VST2_CALL classProcessReplacing(AEffect* effect, float** inputs, float** outputs,
                                     int32_t frames) {
    static_cast<EffectBase*>(effect->object)->processReplacing(inputs, outputs, frames);
}

void VST2_CALL classProcess(AEffect* effect, float** inputs, float** outputs, int32_t frames) {
    static_cast<EffectBase*>(effect->object)->process(inputs, outputs, frames);
}

// A case on an instance of the class linked in, with the loop forced to `level`.
void benchForced(benchmark::State& state, const Scenario& scenario, flanger::SimdLevel level) {
    if (level > flanger::supportedSimdLevel()) {
        state.SkipWithError("not supported by this CPU or build");
        return;
    }
    flanger::limitSimdLevel(level);
    FlangerEffect effect(nullptr);
    for (const auto& setting : scenario.settings)
        effect.setParameter(setting.first, setting.second);
    runBlocks(state, effect.getRecord(), scenario.accumulate ? classProcess : classProcessReplacing,
              scenario.input);
    flanger::limitSimdLevel(flanger::SimdLevel::kWidest);
}

// Calls of `frames` frames of one format, 4096 frames per iteration in calls
// of the block size given as the argument.
template <typename Format>
void runFormatCalls(Format& format, std::uint32_t block, std::int64_t frames) {
    const std::uint32_t perIteration = formatcalls::kMaxFrames;
    for (std::int64_t done = 0; done < frames; done += perIteration) {
        for (std::uint32_t offset = 0; offset < perIteration; offset += block) {
            format(std::min(block, perIteration - offset));
        }
    }
}

template <typename Format>
void benchFormatCall(benchmark::State& state) {
    formatcalls::HostBuffers buffers;
    Format format(buffers);
    if (!format.ready()) {
        state.SkipWithError("the plug-in did not load");
        return;
    }
    const auto block = static_cast<std::uint32_t>(state.range(0));
    runFormatCalls(format, block, kWarmUpFrames);
    for (auto _ : state) {
        runFormatCalls(format, block, formatcalls::kMaxFrames);
        benchmark::DoNotOptimize(buffers.out[0].data());
        benchmark::DoNotOptimize(buffers.out[1].data());
        benchmark::ClobberMemory();
    }
    using benchmark::Counter;
    state.counters["ns_per_frame"] =
        Counter(kFramesPerIteration, Counter::kIsIterationInvariantRate | Counter::kInvert);
    state.counters["rt_factor"] =
        Counter(kFramesPerIteration / kSampleRate, Counter::kIsIterationInvariantRate);
}

// The formats of the per-call rows: name, benchmark, profile run.
struct FormatRow {
    const char* name;
    void (*bench)(benchmark::State&);
    int (*profile)(std::uint32_t block, std::int64_t frames);
};

// Raises SIGUSR1 around the calls, as profile() below does.
template <typename Format>
int profileFormatCall(std::uint32_t block, std::int64_t frames) {
    formatcalls::HostBuffers buffers;
    Format format(buffers);
    if (!format.ready()) return 1;
    std::signal(SIGUSR1, SIG_IGN);
    std::raise(SIGUSR1);
    runFormatCalls(format, block, frames);
    std::raise(SIGUSR1);
    return 0;
}

template <typename Format>
constexpr FormatRow formatRow(const char* name) {
    return {name, benchFormatCall<Format>, profileFormatCall<Format>};
}

const std::vector<FormatRow>& formatRows() {
    static const std::vector<FormatRow> rows = {
        formatRow<formatcalls::Vst2Call>("CallVst2"),
#if defined(ORVANE_LV2_BINARY_PATH)
        formatRow<formatcalls::Lv2Call>("CallLv2"),
#endif
        formatRow<formatcalls::ClapCall>("CallClap"),
        formatRow<formatcalls::Vst3Call>("CallVst3"),
    };
    return rows;
}

using flanger::kFeedback, flanger::kMax, flanger::kMin, flanger::kPhase, flanger::kRate,
    flanger::kSwap;

const std::vector<Scenario>& scenarios() {
    static const std::vector<Scenario> all = {
        {"Defaults", {}, Input::kNoise, false},
        {"FeedbackPhaseSwap",
         {{kFeedback, 0.7f}, {kPhase, 0.5f}, {kSwap, 1.0f}},
         Input::kNoise,
         false},
        {"FastWideSweep", {{kRate, 1.0f}, {kMax, 1.0f}, {kMin, 0.0f}}, Input::kNoise, false},
        // Max 0.006: reads at most 3 samples behind the write position. Rate 1
        // brings the sweep down from where a new instance starts (Min 0.03)
        // within the warm-up.
        {"NearWritePosition", {{kMax, 0.006f}, {kMin, 0.0f}, {kRate, 1.0f}}, Input::kNoise, false},
        // The same with feedback: each sample reads what the previous few wrote.
        {"NearWriteFeedback",
         {{kMax, 0.006f}, {kMin, 0.0f}, {kRate, 1.0f}, {kFeedback, 0.7f}},
         Input::kNoise,
         false},
        {"Accumulating", {}, Input::kNoise, true},
        // Echoes of an impulse fed back at full strength decay through the
        // subnormal range before the next impulse arrives.
        {"DecayingTail", {{kFeedback, 1.0f}}, Input::kImpulseEvery4096, false},
    };
    return all;
}

// Case names in the order of registration, which the table follows.
std::vector<std::string>& caseOrder() {
    static std::vector<std::string> names;
    return names;
}

void registerAll() {
    // 100: a block that starts and ends off the loop's 16-entry grid.
    const std::int64_t blocks[] = {1, 16, 64, 100, 512, 4096};
    caseOrder().push_back("Copy");
    auto* copy = benchmark::RegisterBenchmark("Copy", benchCopy);
    for (std::int64_t block : blocks) copy->Arg(block);
    for (const Scenario& scenario : scenarios()) {
        caseOrder().push_back(scenario.name);
        auto* bench = benchmark::RegisterBenchmark(scenario.name, benchFlanger, scenario);
        for (std::int64_t block : blocks) bench->Arg(block);
        const std::string name = std::string(scenario.name) + "OnAvx2";
        caseOrder().push_back(name);
        auto* forced = benchmark::RegisterBenchmark(name.c_str(), benchForced, scenario,
                                                    flanger::SimdLevel::kAvx2);
        for (std::int64_t block : blocks) forced->Arg(block);
    }
    for (const FormatRow& row : formatRows()) {
        caseOrder().push_back(row.name);
        auto* bench = benchmark::RegisterBenchmark(row.name, row.bench);
        for (std::int64_t block : blocks) bench->Arg(block);
    }
    struct Forced {
        const char* name;
        flanger::SimdLevel level;
    };
    const Forced variants[] = {{"VariantScalar", flanger::SimdLevel::kScalar},
                               {"VariantSse2", flanger::SimdLevel::kSse2},
                               {"VariantAvx2", flanger::SimdLevel::kAvx2},
                               {"VariantAvx512", flanger::SimdLevel::kAvx512}};
    for (const Forced& variant : variants) {
        caseOrder().push_back(variant.name);
        benchmark::RegisterBenchmark(variant.name, benchForced, scenarios().front(), variant.level)
            ->Arg(16)
            ->Arg(512);
    }
}

// The console output, followed by a Markdown table of the results in the
// order of registration: the median of the repetitions where there are
// several, with the ratio to the copy baseline of the same block size.
class TableReporter : public benchmark::ConsoleReporter {
   public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto counter = run.counters.find("ns_per_frame");
            if (run.error_occurred || counter == run.counters.end()) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            const Key key{run.run_name.function_name, std::stoi(run.run_name.args)};
            Entry& entry = results[key];
            if (entry.fromMedian && !median) continue;
            entry.nanoseconds = counter->second.value * 1e9;
            entry.fromMedian = median;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::vector<Key> order;
        for (const auto& result : results) order.push_back(result.first);
        auto rank = [](const Key& key) {
            const auto& names = caseOrder();
            return std::find(names.begin(), names.end(), key.first) - names.begin();
        };
        std::sort(order.begin(), order.end(), [&](const Key& a, const Key& b) {
            return rank(a) != rank(b) ? rank(a) < rank(b) : a.second < b.second;
        });
        std::printf("\n| Case | Block | ns per frame | Real-time factor | Ratio to copy |\n");
        std::printf("|---|---:|---:|---:|---:|\n");
        for (const Key& key : order) {
            const double ns = results[key].nanoseconds;
            const auto copy = results.find(Key{"Copy", key.second});
            std::printf("| %s | %d | %.2f | %.0f |", key.first.c_str(), key.second, ns,
                        1e9 / (ns * kSampleRate));
            if (copy != results.end() && copy->second.nanoseconds > 0.0) {
                std::printf(" %.1f |\n", ns / copy->second.nanoseconds);
            } else {
                std::printf(" |\n");
            }
        }
    }

   private:
    using Key = std::pair<std::string, int>;  // case, block size
    struct Entry {
        double nanoseconds = 0.0;
        bool fromMedian = false;
    };
    std::map<Key, Entry> results;
};

}  // namespace

// `orvane_bench --profile CASE BLOCK FRAMES [sse2|avx2]` runs one case of the
// loaded plug-in (or, with sse2 or avx2, of the class linked in with the loop
// forced to that variant) for a fixed number of frames and nothing else, for
// counting instructions (see docs/performance.md). CASE Copy runs the copy
// baseline on the first case's input; CASE Call<Format> a per-call row.
int profile(const char* name, std::int32_t block, std::int64_t frames, const char* variant) {
    for (const FormatRow& row : formatRows()) {
        if (std::strcmp(row.name, name) == 0 && variant == nullptr && block > 0) {
            return row.profile(static_cast<std::uint32_t>(block), frames);
        }
    }
    const bool copy = std::strcmp(name, "Copy") == 0;
    for (const Scenario& scenario : scenarios()) {
        if (!copy && std::strcmp(scenario.name, name) != 0) continue;
        AEffect* effect = nullptr;
        std::unique_ptr<FlangerEffect> linked;
        ProcessProc process = copyBlock;
        if (copy) {
            // No effect: the baseline copies the input.
        } else if (variant == nullptr) {
            effect = loadEntry()(host);
            process = scenario.accumulate ? effect->process : effect->processReplacing;
        } else if (std::strcmp(variant, "sse2") == 0 || std::strcmp(variant, "avx2") == 0) {
            const bool sse2 = std::strcmp(variant, "sse2") == 0;
            flanger::limitSimdLevel(sse2 ? flanger::SimdLevel::kSse2 : flanger::SimdLevel::kAvx2);
            linked = std::make_unique<FlangerEffect>(nullptr);
            effect = linked->getRecord();
            process = scenario.accumulate ? classProcess : classProcessReplacing;
        } else {
            std::fprintf(stderr, "no variant named %s (only sse2 and avx2 can be forced)\n",
                         variant);
            return 1;
        }
        for (const auto& setting : scenario.settings) {
            if (effect != nullptr) effect->setParameter(effect, setting.first, setting.second);
        }
        std::vector<std::vector<float>> in = inputSignals(scenario.input);
        std::vector<float> out0(kFramesPerIteration), out1(kFramesPerIteration);
        // SIGUSR1, ignored, marks the start and the end of the processing for
        // a tracer that counts instructions between them (a traced process
        // still reports ignored signals to its tracer); see docs/performance.md.
        std::signal(SIGUSR1, SIG_IGN);
        std::raise(SIGUSR1);
        for (std::int64_t done = 0; done < frames; done += kFramesPerIteration) {
            for (std::int32_t offset = 0; offset < kFramesPerIteration; offset += block) {
                float* ins[2] = {in[0].data() + offset, in[1].data() + offset};
                float* outs[2] = {out0.data() + offset, out1.data() + offset};
                process(effect, ins, outs, std::min(block, kFramesPerIteration - offset));
            }
        }
        std::raise(SIGUSR1);
        if (!linked && effect != nullptr) effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
        return 0;
    }
    std::fprintf(stderr, "no case named %s\n", name);
    return 1;
}

int main(int argc, char** argv) {
    if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "--profile") == 0) {
        return profile(argv[2], std::atoi(argv[3]), std::atoll(argv[4]),
                       argc == 6 ? argv[5] : nullptr);
    }
    registerAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
