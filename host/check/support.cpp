/*
 * Shared support for the checks: fail and skip throw Failure and Skip, while warnings and steps go
 * out as lines through sendLine. Subject loads the library once and opens, starts, stops and
 * closes instances through its entry and dispatcher. runThrough drives an instance block by block
 * through guarded Buffers and fails on any write past a block. The remaining functions make seeded
 * noise and random values and compare or measure the channels that come back.
 */
#include "host/check/support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "host/common/text.h"
#include "host/common/xorshift.h"

namespace orvane::check {

namespace {

// Each channel gets this many kMarker samples past its frames, so damagedAfter can see writes
// beyond a block.
constexpr int32_t kGuard = 64;  // samples after each channel

}  // namespace

// Both throw, so a caller never continues after fail or skip.
void fail(const std::string& reason) { throw Failure(reason); }
void skip(const std::string& reason) { throw Skip(reason); }
void warn(const std::string& text) { sendLine(LineKind::kWarning, text); }

namespace {
// Set by setRunOptions and read through runOptions by reference, so a later setRunOptions shows
// through references already taken.
RunOptions gRunOptions;
}  // namespace

const RunOptions& runOptions() { return gRunOptions; }
void setRunOptions(const RunOptions& options) { gRunOptions = options; }

// In strict mode fail throws, so warn is reached only when strict is off.
void warnOrFailWhenStrict(const std::string& text) {
    if (runOptions().strict) fail(text);
    warn(text);
}
void step(const std::string& text) { sendLine(LineKind::kStep, text); }

// count_ grows with every finding, but only the first kExamples are kept as text; line() then adds
// ", ..." for the rest.
void Findings::add(const std::string& example) {
    if (count_++ < kExamples) examples_ += (examples_.empty() ? "" : ", ") + example;
}

std::string Findings::line() const {
    return format("%zu %s: %s%s", count_, what_.c_str(), examples_.c_str(),
                  count_ > kExamples ? ", ..." : "");
}

namespace {

// Names loading the library as the step, before its constructors run, so a
// hang or crash inside them is told as such.
const std::string& announceLoading(const std::string& path) {
    // Called as library_'s constructor argument, so this step goes out before library_ is built.
    step("loading the library (dlopen and the library's own constructors)");
    return path;
}

}  // namespace

// One instance is opened and closed only to record the input and output counts and the flags that
// processable and requireProcessable use later.
Subject::Subject(const std::string& path) : library_(announceLoading(path)) {
    AEffect* effect = open();
    inputs_ = effect->numInputs;
    outputs_ = effect->numOutputs;
    flags_ = effect->flags;
    close(effect);
}

// The record is checked for null, magic and dispatcher before effOpen, and each failure throws, so
// effOpen only ever reaches a checked record.
AEffect* Subject::open() {
    step("calling the entry " + std::string(library_.entryName()));
    AEffect* effect = library_.entry()(hostCallback);
    if (effect == nullptr)
        fail(std::string("the entry ") + library_.entryName() + " answered no instance");
    if (effect->magic != kEffectMagic) {
        fail("the record's magic is '" + fourCharacters(effect->magic) + "', not 'VstP'");
    }
    if (effect->dispatcher == nullptr) fail("the record has no dispatcher");
    step("effOpen");
    dispatch(effect, effOpen);
    return effect;
}

void Subject::close(AEffect* effect) {
    step("effClose");
    dispatch(effect, effClose);
}

intptr_t Subject::dispatch(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                           void* ptr, float opt) {
    // Passes straight through and announces no step; callers announce their own.
    return effect->dispatcher(effect, opcode, index, value, ptr, opt);
}

// Host timing is set first, then sample rate, block size and effMainsChanged on, in that order;
// stop answers with effMainsChanged off.
void Subject::start(AEffect* effect, int32_t maxBlock, float rate) {
    setHostTiming(rate, maxBlock);
    step(format("effSetSampleRate %.0f", rate));
    dispatch(effect, effSetSampleRate, 0, 0, nullptr, rate);
    step(format("effSetBlockSize %d", maxBlock));
    dispatch(effect, effSetBlockSize, 0, maxBlock);
    step("effMainsChanged on");
    dispatch(effect, effMainsChanged, 0, 1);
}

void Subject::stop(AEffect* effect) {
    step("effMainsChanged off");
    dispatch(effect, effMainsChanged, 0, 0);
}

// Negative or too many channels fail; a record that is in range but has no outputs skips.
// processable gives the same answer as a bool and never throws.
void Subject::requireProcessable() {
    if (inputs_ > kMaxChannels || outputs_ > kMaxChannels || inputs_ < 0 || outputs_ < 0) {
        fail(
            format("the record declares %d inputs and %d outputs; orvane check processes 0 to "
                   "%d of each",
                   inputs_, outputs_, kMaxChannels));
    }
    if (outputs_ < 1) skip("the plug-in has no outputs");
}

bool Subject::processable() const {
    return outputs_ >= 1 && outputs_ <= kMaxChannels && inputs_ >= 0 && inputs_ <= kMaxChannels;
}

// At least one channel even when zero are asked for, so pointers() always has an element; each
// channel is frames plus kGuard samples, all kMarker.
Buffers::Buffers(int32_t channels, int32_t frames)
    : frames_(frames),
      storage_(static_cast<size_t>(std::max(channels, 1)),
               std::vector<float>(static_cast<size_t>(frames + kGuard), kMarker)) {
    for (auto& channel : storage_) pointers_.push_back(channel.data());
}

// Only the first frames_ samples are filled; the guard keeps its markers.
void Buffers::fill(float value) {
    for (auto& channel : storage_) std::fill(channel.begin(), channel.begin() + frames_, value);
}

// Copies frames samples from offset into each channel; the source must hold offset plus frames
// samples, and source channels beyond storage_ are ignored.
void Buffers::copyFrom(const Channels& source, size_t offset, int32_t frames) {
    for (size_t c = 0; c < source.size() && c < storage_.size(); ++c) {
        std::copy(source[c].begin() + static_cast<std::ptrdiff_t>(offset),
                  source[c].begin() + static_cast<std::ptrdiff_t>(offset + frames),
                  storage_[c].begin());
    }
}

// Everything from `from` to the end of each channel must still be kMarker. With a block of 512 and
// a last block of 76 frames, samples 76 to 511 count as well.
int32_t Buffers::damagedAfter(int32_t from) const {
    int32_t damaged = 0;
    for (const auto& channel : storage_) {
        for (size_t i = static_cast<size_t>(from); i < channel.size(); ++i) {
            // Bitwise, so that a NaN written there counts too.
            if (std::memcmp(&channel[i], &kMarker, sizeof(float)) != 0) ++damaged;
        }
    }
    return damaged;
}

Channels runThrough(AEffect* effect, const Channels& input, size_t length, int32_t block,
                    int32_t outputs, bool accumulate, const Channels* startingOutput) {
    // output must have `outputs` channels of `length` frames, and a startingOutput must have the
    // same shape, since the copies below index it directly.
    Channels output(static_cast<size_t>(outputs), std::vector<float>(length, 0.0f));
    if (startingOutput != nullptr) output = *startingOutput;
    Buffers in(static_cast<int32_t>(input.size()), block);
    Buffers out(outputs, block);
    // accumulate asks for process only; otherwise processReplacing, falling back to process fed
    // with zeros.
    ProcessProc process = accumulate ? effect->process : effect->processReplacing;
    // Without processReplacing, process onto outputs that start at zero.
    if (process == nullptr && !accumulate) process = effect->process;
    if (process == nullptr)
        fail(accumulate ? "the plug-in offers no process"
                        : "the plug-in offers no processing entry");
    // Blocks of `block` frames with a short last one: a length of 1100 and a block of 512 run 512,
    // 512 and 76.
    for (size_t done = 0; done < length;) {
        const auto count = static_cast<int32_t>(std::min<size_t>(block, length - done));
        in.copyFrom(input, done, count);
        // Marker beyond the block, the running output (or anything) within it.
        out.fill(kMarker);
        out.copyFrom(output, done, count);
        // sendBlock and sendProgress bracket each call, so the last thing sent shows whether a
        // hang happened inside process.
        sendBlock(count);
        process(effect, in.pointers(), out.pointers(), count);
        sendProgress();
        const int32_t damaged = out.damagedAfter(count);
        if (damaged > 0) {
            fail(format("%s wrote %d samples past the end of a %d-frame block",
                        accumulate ? "process" : "processReplacing", damaged, count));
        }
        for (int32_t c = 0; c < outputs; ++c) {
            std::copy(out.channel(c), out.channel(c) + count,
                      output[c].begin() + static_cast<std::ptrdiff_t>(done));
        }
        done += static_cast<size_t>(count);
    }
    return output;
}

Channels freshOutput(Subject& subject, const Channels& input, size_t frames, bool accumulate,
                     const Channels* startingOutput) {
    AEffect* effect = subject.open();
    Subject::start(effect);
    step(accumulate ? "process, one fresh instance" : "processReplacing, one fresh instance");
    Channels output =
        runThrough(effect, input, frames, kBlock, subject.outputs(), accumulate, startingOutput);
    Subject::stop(effect);
    Subject::close(effect);
    return output;
}

// Any difference at all between two fresh runs skips, because later comparisons require exact
// repeats.
Channels repeatableOutput(Subject& subject, const Channels& input, size_t frames) {
    Channels output = freshOutput(subject, input, frames);
    const double difference = largestDifference(output, freshOutput(subject, input, frames));
    if (difference != 0.0) {
        skip(
            format("two fresh instances give different output (by up to %g) for the same input: "
                   "the output is not repeatable, so it cannot be compared",
                   difference));
    }
    return output;
}

std::vector<float> noise(size_t length, uint32_t seed, float level) {
    Xorshift32 random(seed);
    std::vector<float> signal(length);
    for (float& sample : signal) {
        // The signed shift keeps 24 bits from -2^23 to 2^23-1; times 2^-23 that gives [-1, 1)
        // times level. For example 0xFFFFFFFF gives -1, which becomes -2^-23 times level.
        sample = level * static_cast<float>(static_cast<int32_t>(random.next()) >> 8) * 0x1p-23f;
    }
    return signal;
}

Channels noiseChannels(int32_t channels, size_t length, uint32_t seed, float level) {
    Channels signal;
    // Each channel gets its own seed, so channels differ from each other yet repeat for the same
    // seed.
    for (int32_t c = 0; c < channels; ++c) signal.push_back(noise(length, seed + 7919u * c, level));
    return signal;
}

// Scrambles the seed so that neighbouring seeds such as 5 and 6 start unrelated streams.
uint32_t mixedSeed(uint32_t seed) {
    uint32_t x = seed + 0x9E3779B9u;
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// The top 24 bits times 2^-24 give [0, 1); the largest value is (2^24-1)/2^24, never 1.
float unitValue(Xorshift32& random) { return static_cast<float>(random.next() >> 8) * 0x1p-24f; }

// n must be above 0, since the modulo by zero is undefined.
uint32_t below(Xorshift32& random, uint32_t n) { return random.next() % n; }

// Scans channel by channel, so the result is the first bad frame of the lowest channel that has
// one, not the earliest frame overall; "" when every sample is finite.
std::string firstNonFinite(const Channels& channels, size_t from) {
    for (size_t c = 0; c < channels.size(); ++c) {
        for (size_t i = from; i < channels[c].size(); ++i) {
            if (!std::isfinite(channels[c][i])) {
                return format("channel %zu, frame %zu (%g)", c, i,
                              static_cast<double>(channels[c][i]));
            }
        }
    }
    return "";
}

// Covers [from, to), clipped to each channel's length; 0 when nothing is in range.
double peak(const Channels& channels, size_t from, size_t to) {
    double largest = 0.0;
    for (const auto& channel : channels) {
        for (size_t i = from; i < to && i < channel.size(); ++i) {
            largest = std::max(largest, static_cast<double>(std::fabs(channel[i])));
        }
    }
    return largest;
}

// Only the channels and frames both sides have are compared. A NaN on both sides counts as equal,
// while a NaN difference otherwise returns infinity at once.
double largestDifference(const Channels& a, const Channels& b) {
    double largest = 0.0;
    for (size_t c = 0; c < a.size() && c < b.size(); ++c) {
        for (size_t i = 0; i < a[c].size() && i < b[c].size(); ++i) {
            if (std::isnan(a[c][i]) && std::isnan(b[c][i])) continue;
            const double difference = std::fabs(static_cast<double>(a[c][i]) - b[c][i]);
            if (std::isnan(difference)) return std::numeric_limits<double>::infinity();
            largest = std::max(largest, difference);
        }
    }
    return largest;
}

}  // namespace orvane::check
