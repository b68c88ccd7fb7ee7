// What the checks use inside their child process: verdicts thrown as
// exceptions, warnings and progress sent to the parent, the plug-in under
// test, and sample buffers that notice writes past their end.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/vst2_abi.h"
#include "host/check/report.h"
#include "host/common/xorshift.h"
#include "host/plugin/plugin.h"

namespace orvane::check {

// Thrown by a check body: the check fails, or does not apply, with this reason.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct Skip : std::runtime_error {
    using std::runtime_error::runtime_error;
};
[[noreturn]] void fail(const std::string& reason);
[[noreturn]] void skip(const std::string& reason);

// How the battery was asked to run. The checks read it in their child
// processes, deep inside helpers such as warnOrFailWhenStrict, so it is set
// once per round by the command, before the round's children are forked, and
// read-only everywhere else.
struct RunOptions {
    bool strict = false;  // what is a warning by default becomes a failure
    uint32_t seed = 1;    // of everything random in the checks
};
const RunOptions& runOptions();
// [main thread] In the parent, while no check runs.
void setRunOptions(const RunOptions& options);

// Sent to the parent as they happen, so they survive a crash.
void warn(const std::string& text);
// A warning, or under --strict a failure.
void warnOrFailWhenStrict(const std::string& text);
// What the check is doing now; named in the report if the child dies.
void step(const std::string& text);

// Collects cases of one kind of problem and words them as one line: the
// count, then the first few examples.
class Findings {
   public:
    explicit Findings(std::string what) : what_(std::move(what)) {}
    void add(const std::string& example);
    bool empty() const { return count_ == 0; }
    std::string line() const;

   private:
    static constexpr size_t kExamples = 4;
    std::string what_;
    std::string examples_;
    size_t count_ = 0;
};

constexpr float kSampleRate = 44100.0f;
constexpr int32_t kBlock = 512;
// More inputs or outputs than this and the processing checks refuse the
// plug-in (a failure): no host hands out more.
constexpr int32_t kMaxChannels = 256;

// The plug-in library under test, loaded in this child.
class Subject {
   public:
    explicit Subject(const std::string& path);
    const PluginLibrary& library() const { return library_; }

    // A new instance: entry, then effOpen. Fails on a null record or wrong magic.
    AEffect* open();
    static void close(AEffect* effect);
    static intptr_t dispatch(AEffect* effect, int32_t opcode, int32_t index = 0, intptr_t value = 0,
                             void* ptr = nullptr, float opt = 0.0f);
    // The sample rate, the block size, then mains on, as hosts start processing.
    static void start(AEffect* effect, int32_t maxBlock = kBlock, float rate = kSampleRate);
    static void stop(AEffect* effect);  // mains off

    // Skips the check when the plug-in has no outputs; fails it when the
    // record declares more than kMaxChannels inputs or outputs, or fewer than 0.
    void requireProcessable();
    // Whether requireProcessable would let the check go on.
    bool processable() const;
    int32_t inputs() const { return inputs_; }
    int32_t outputs() const { return outputs_; }
    // An instrument or generator: no inputs, or flagged as a synth.
    bool makesSound() const { return inputs_ == 0 || (flags_ & effFlagsIsSynth) != 0; }

   private:
    PluginLibrary library_;
    int32_t inputs_ = 0;
    int32_t outputs_ = 0;
    int32_t flags_ = 0;
};

// Channels of samples.
using Channels = std::vector<std::vector<float>>;

// Channel buffers with a guard zone after each channel, filled with a marker
// value, to catch a plug-in writing past the frames it was given.
class Buffers {
   public:
    Buffers(int32_t channels, int32_t frames);
    float** pointers() { return pointers_.data(); }
    float* channel(int32_t c) { return storage_[c].data(); }
    // Sets every sample (not the guards).
    void fill(float value);
    void copyFrom(const Channels& source, size_t offset, int32_t frames);
    // The number of guard samples, counted over all channels, that changed,
    // from `from` frames on (so a block shorter than the buffer also counts
    // what was written past it).
    int32_t damagedAfter(int32_t from) const;

   private:
    int32_t frames_;
    std::vector<std::vector<float>> storage_;
    std::vector<float*> pointers_;
};

// A guard value no plug-in computes by accident.
constexpr float kMarker = -12345.678f;

// Runs `frames` frames of `input` (inputs() channels; none for an
// instrument, which still gets blocks of the same length) through
// processReplacing (or, with `accumulate`, process onto the given starting
// output) in blocks of `block` frames; answers outputs() channels. Fails when
// the plug-in writes past a block.
Channels runThrough(AEffect* effect, const Channels& input, size_t frames, int32_t block,
                    int32_t outputs, bool accumulate = false,
                    const Channels* startingOutput = nullptr);

// The output a fresh instance gives for `input` from effOpen on: started at
// 44.1 kHz, processed in blocks of kBlock by processReplacing (or by process
// onto `startingOutput`), stopped and closed.
Channels freshOutput(Subject& subject, const Channels& input, size_t frames,
                     bool accumulate = false, const Channels* startingOutput = nullptr);
// freshOutput, made twice; skips the check when the two differ, since output
// that is not repeatable cannot be compared with anything.
Channels repeatableOutput(Subject& subject, const Channels& input, size_t frames);

// Deterministic signals.
std::vector<float> noise(size_t length, uint32_t seed, float level = 0.5f);
Channels noiseChannels(int32_t channels, size_t length, uint32_t seed, float level = 0.5f);

// `seed` with its bits mixed, to start a generator from: xorshift started
// from a small number gives small numbers for a while.
uint32_t mixedSeed(uint32_t seed);
// A uniform random value in [0, 1), 24 bits of `random`: the same on every
// standard library, so a seed repeats a run anywhere.
float unitValue(Xorshift32& random);
// A uniform random integer in [0, n), n > 0.
uint32_t below(Xorshift32& random, uint32_t n);

// The first sample that is not finite, as "channel C, frame F", or "".
std::string firstNonFinite(const Channels& channels, size_t from = 0);
// The largest magnitude in frames [from, to).
double peak(const Channels& channels, size_t from, size_t to);
// The largest difference between two sets of channels.
double largestDifference(const Channels& a, const Channels& b);

}  // namespace orvane::check
