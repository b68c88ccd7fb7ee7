// The flanger's sample loop, shared by its variants: a block's settings, the
// positions a block starts from and leaves, the sweep, and the one-sample
// step that every variant falls back to. Each variant has the shape
// `positions = variant(settings, positions, count)`. Internal to flanger/.
//
// Every formula is the engine's arithmetic: evaluated in double precision and
// rounded to a 32-bit float exactly where a value is stored, with one
// deliberate exception: a line value that is not finite once stored is
// replaced by silence (finiteOrSilence), where the plain arithmetic would keep
// it in the line for good. Where a step is
// computed differently (in 32-bit floats, or by a cheaper instruction), the
// comment beside it proves that the result is the same, bit for bit. The
// proofs assume IEEE 754 arithmetic in round-to-nearest-even with gradual
// underflow, which is what x86 SSE gives with the default MXCSR; nothing here
// sets flush-to-zero, and the build forbids contraction into fused
// multiply-adds.
//
// A fact used more than once below, "double rounding is innocuous": let a and
// b be 32-bit floats, |a| ≥ |b|, and s = a + b (or a − b) exactly. Rounding
// s to double and then to float gives the same float as rounding s to float
// once. Proof: if s is representable in double there is only one rounding.
// Otherwise the exponents of a and b differ by at least 29 (else s, a
// multiple of b's ulp and below 4 × 2^exponent(a), fits in 25 + 28 = 53
// bits), so |b| < 2^-5 ulp(a), with ulp taken in float. Every float other
// than a, and every midpoint between adjacent floats, lies at least
// ulp(a) / 4 from a (a quarter when a is a power of two, whose lower
// neighbour is half an ulp away). s lies within 2^-5 ulp(a) of a, and its
// rounding to double within a further 2^-52 |a| ≤ 2^-28 ulp(a): both are
// nearer to a than to anything else, so both round to a. Subnormals change
// nothing: the sum of two subnormals is a multiple of 2^-149 below 2^-125 in
// magnitude, which is a float, so it is exact; and the overflow threshold is
// a midpoint like any other. (This is the known result that rounding through
// p' ≥ 2p + 2 bits is innocuous for + − × ÷; here 53 ≥ 50.)
#pragma once

#include <cmath>
#include <cstdint>

#include "flanger/engine_constants.h"

namespace flanger {

constexpr std::int32_t kLineMask = kLineLength - 1;
constexpr double kSweepUnit = 512.0;          // samples of delay per unit of sweep position
constexpr double kIncrementDivisor = 5512.5;  // one full cycle takes 11025 / rate samples
// Beyond this distance a 32-bit float cannot hold a read position to within
// one sample, so the interpolation fraction would leave [0, 1].
constexpr double kExactReadLimit = 16777216.0;  // 2^24
// Samples whose sweep positions are computed in one go, ahead of the lines:
// vector loads of them then find the scalar stores long retired (a load that
// spans several pending stores cannot take its data from them and waits).
constexpr std::int32_t kSweepStretch = 64;

// The block's settings, read once per call. Read-only while the block runs.
struct BlockSettings {
    // The host's channel arrays, for the call. Kept as the host passed them:
    // copying the two pointers here would let the compiler move them as one
    // 16-byte load, which stalls when the host has just stored them one by
    // one, as hosts that build the arrays per call do.
    float* const* inputs;
    float* const* outputs;
    float* line[2];   // the delay lines, kLineLength entries each
    bool accumulate;  // process adds into the outputs; processReplacing overwrites

    float increment;  // sweep step per sample, stored
    float sweepMin;   // turning points, in units of 512 samples
    float sweepMax;
    double rangePhase;  // range × phase, exact in double (a product of two floats)
    double feedback;    // the parameter, a float held in double
    double normaliser;  // 1 / (1 + feedback), stored as a float
    bool swapped;       // the outputs take each other's newest line entry
    float twiceMax;     // 2 × sweepMax and 2 × sweepMin as floats (vector steps only)
    float twiceMin;
};

// Where the lines stand between blocks: what a variant starts from and what
// it hands back for the next block.
struct LinePositions {
    std::int32_t writePos;  // in [0, kLineLength): where the next sample is written
    float lfoPos0;          // line 0's sweep position, in units of 512 samples back
    float lfoPos1;          // line 1's (an output only: it follows from line 0's)
    float lfoDir;           // line 0's sweep direction: +1 rising, -1 falling
};

// The state that a block advances sample by sample, local to a loop variant
// (so that the compiler can keep it in registers across the sample stores).
struct Cursor {
    std::int32_t writePos;  // in [0, kLineLength] within a stretch, wrapped after it
    float position;         // line 0's sweep position
    float direction;        // +1 rising, -1 falling
    float step;             // increment × direction: exact, since direction is ±1

    Cursor(const BlockSettings& settings, const LinePositions& start)
        : writePos(start.writePos),
          position(start.lfoPos0),
          direction(start.lfoDir),
          step(settings.increment * start.lfoDir) {}
};

// Advances line 0's sweep by one sample; answers its new position.
inline float stepSweep(const BlockSettings& settings, Cursor& cursor) {
    // position + increment × direction in double, stored: increment ×
    // direction is exact (direction is ±1), and the sum of two floats rounded
    // through double is the float sum (double rounding is innocuous, see the
    // top). A position that is not a number stays one either way, and every
    // NaN reads at the write position, whatever its sign and payload. Adding
    // in float keeps the loop's one serial dependency down to one addition
    // per sample.
    const float position = cursor.position + cursor.step;
    // The turn decides the step of the next sample only; a branch rather than
    // a blend keeps the comparison off that dependency chain.
    const bool turnDown = position >= settings.sweepMax;
    const bool turnUp = !(position > settings.sweepMin);
    if (__builtin_expect(turnDown || turnUp, 0)) {
        cursor.direction = turnDown ? -1.0f : 1.0f;
        cursor.step = settings.increment * cursor.direction;
    }
    cursor.position = position;
    return position;
}

// Advances line 0's sweep by `count` samples, writing its position and its
// direction (as set on that sample) for each of them to pos0 and dir.
inline void advanceSweep(const BlockSettings& settings, Cursor& cursor, float* pos0, float* dir,
                         std::int32_t count) {
    float position = cursor.position;
    const float direction = cursor.direction;
    const float step = cursor.step;
    std::int32_t i = 0;
    // Four samples at a time while none of them turns. The sum of a float
    // and a non-negative step is never below it (rounding is monotonic), and
    // with a negative step never above it, so the four positions are ordered
    // and all four lie strictly between Min and Max exactly when the first
    // and the last do. A NaN anywhere makes the last one NaN and the test
    // false. Then no turn test fires and the direction stays as it is.
    for (; count - i >= 4; i += 4) {
        const float first = position + step;
        const float second = first + step;
        const float third = second + step;
        const float last = third + step;
        if (__builtin_expect(!(first > settings.sweepMin && first < settings.sweepMax &&
                               last > settings.sweepMin && last < settings.sweepMax),
                             0)) {
            break;
        }
        pos0[i] = first;
        pos0[i + 1] = second;
        pos0[i + 2] = third;
        pos0[i + 3] = last;
        dir[i] = direction;
        dir[i + 1] = direction;
        dir[i + 2] = direction;
        dir[i + 3] = direction;
        position = last;
    }
    cursor.position = position;
    for (; i < count; ++i) {
        pos0[i] = stepSweep(settings, cursor);
        dir[i] = cursor.direction;
    }
}

// Line 1's position on a sample where line 0 is at pos0 and moves in
// direction dir: the shift in that direction, then one reflection.
inline float placeLine1(const BlockSettings& settings, float pos0, float dir) {
    // Without a shift (phase 0, or Min equal to Max) the shifted position is
    // ±0 + pos0, which is pos0 up to the sign of a zero; no later step can see
    // that sign (x = p − 512 × ±0 is p either way).
    float shifted =
        settings.rangePhase == 0.0 ? pos0 : static_cast<float>(settings.rangePhase * dir + pos0);
    if (shifted >= settings.sweepMax) {
        shifted = static_cast<float>(2.0 * settings.sweepMax - shifted);
    } else if (!(shifted > settings.sweepMin)) {
        shifted = static_cast<float>(2.0 * settings.sweepMin - shifted);
    }
    return shifted;
}

// Reads `line` at `position` samples (fractional, possibly negative or past
// the end: it wraps around the line), interpolating linearly between the two
// entries that enclose it. `writePos` is where a position that is not a
// number reads.
inline float readLine(const float* line, double position, std::int32_t writePos) {
    if (!(std::fabs(position) <= kExactReadLimit)) {
        // Only reachable with parameter values far outside [0, 1]. Reducing
        // the position modulo the line length first keeps the fraction in
        // [0, 1]; a position that is not a number (or infinite) reads at the
        // write position.
        position = std::fmod(position, static_cast<double>(kLineLength));
        if (std::isnan(position)) position = writePos;
        if (position < 0.0) position += kLineLength;
    }
    const float positionStored = static_cast<float>(position);
    // Rounding down, from the double before its rounding to 32 bits: |position|
    // ≤ 2^24 here, so the conversion truncates toward zero without overflow,
    // and the truncation is one too high exactly when the position is below
    // it (a negative non-integer). Converting k0 back to double is exact.
    std::int32_t k0 = static_cast<std::int32_t>(position);
    if (static_cast<double>(k0) > position) --k0;
    const float fraction = static_cast<float>(static_cast<double>(positionStored) - k0);
    // Two's complement masking wraps negative indices as adding the length would.
    const float a = line[k0 & kLineMask];
    const float b = line[(k0 + 1) & kLineMask];
    return static_cast<float>((1.0 - fraction) * a + static_cast<double>(fraction) * b);
}

// A value that is not finite once stored as a 32-bit float would circulate in
// the line forever (0 × NaN is NaN), so the line takes silence instead.
inline float finiteOrSilence(float value) { return std::isfinite(value) ? value : 0.0f; }

// One sample, frame i of the block, written at index p of the lines, with
// line 0 read pos0 and line 1 pos1 units of 512 samples back.
inline void runSample(const BlockSettings& settings, std::int32_t p, std::int32_t i, float pos0,
                      float pos1) {
    // Both inputs are read before any output is written: the channels may
    // share memory.
    const float in0 = settings.inputs[0][i];
    const float in1 = settings.inputs[1][i];
    // The read comes before the write: an entry at p still holds what was
    // written kLineLength samples ago.
    const float d0 = readLine(settings.line[0], p - kSweepUnit * pos0, p);
    const float d1 = readLine(settings.line[1], p - kSweepUnit * pos1, p);
    const double feedback = settings.feedback;
    const double normaliser = settings.normaliser;
    const float v0 = finiteOrSilence(static_cast<float>((feedback * d0 + in0) * normaliser));
    const float v1 = finiteOrSilence(static_cast<float>((feedback * d1 + in1) * normaliser));
    settings.line[0][p] = v0;
    settings.line[1][p] = v1;
    // The delayed values keep their sides; Swap exchanges the newest entries.
    const float newest0 = settings.swapped ? v1 : v0;
    const float newest1 = settings.swapped ? v0 : v1;
    const float mix0 = static_cast<float>((static_cast<double>(d0) + newest0) * 0.5);
    const float mix1 = static_cast<float>((static_cast<double>(d1) + newest1) * 0.5);
    if (settings.accumulate) {
        settings.outputs[0][i] =
            static_cast<float>(static_cast<double>(settings.outputs[0][i]) + mix0);
        settings.outputs[1][i] =
            static_cast<float>(static_cast<double>(settings.outputs[1][i]) + mix1);
    } else {
        settings.outputs[0][i] = mix0;
        settings.outputs[1][i] = mix1;
    }
}

// The variants: each runs `count` > 0 samples from `start`, advancing the
// sweep, both lines, the write position and the outputs, and answers where
// the lines stand after them. Each gives the same bits.
LinePositions runScalar(const BlockSettings& settings, LinePositions start, std::int32_t count);
LinePositions runSse2(const BlockSettings& settings, LinePositions start, std::int32_t count);
LinePositions runAvx2(const BlockSettings& settings, LinePositions start, std::int32_t count);
LinePositions runAvx512(const BlockSettings& settings, LinePositions start, std::int32_t count);

// The block settings and where the lines stand, side by side, so that one
// pointer reaches both: what blocks of one to three frames read and advance.
struct LoopState {
    BlockSettings settings;  // its channel arrays and mode are not used
    LinePositions positions;
};

// Blocks of one to three frames (`count`), one sample at a time: they read
// the host's channel arrays as given and advance the positions in place;
// kAccumulate adds into the outputs as process does. One per instruction
// set, each giving the same bits: the SSE2 and AVX2 per-sample steps (both
// lines side by side) on x86, runScalar elsewhere.
template <bool kAccumulate>
void runFewFramesScalar(LoopState& state, float* const* inputs, float* const* outputs,
                        std::int32_t count);
template <bool kAccumulate>
void runFewFramesSse2(LoopState& state, float* const* inputs, float* const* outputs,
                      std::int32_t count);
template <bool kAccumulate>
void runFewFramesAvx2(LoopState& state, float* const* inputs, float* const* outputs,
                      std::int32_t count);

using LoopVariant = LinePositions (*)(const BlockSettings& settings, LinePositions start,
                                      std::int32_t count);
using FewFramesVariant = void (*)(LoopState& state, float* const* inputs, float* const* outputs,
                                  std::int32_t count);

}  // namespace flanger
