// The portable variant of the sample loop: one sample at a time, in plain C++.
// It runs where no vector variant does, and the vector variants hand it the
// blocks whose settings they do not take.

#include "flanger/sample_loop.h"

namespace flanger {

LinePositions runScalar(const BlockSettings& settings, LinePositions start, std::int32_t count) {
    Cursor cursor(settings, start);
    float pos0[kSweepStretch];
    float dir[kSweepStretch];
    float lastPos0 = 0.0f;
    float lastDir = 1.0f;
    for (std::int32_t i = 0; i < count; i += kSweepStretch) {
        const std::int32_t length = count - i < kSweepStretch ? count - i : kSweepStretch;
        advanceSweep(settings, cursor, pos0, dir, length);
        for (std::int32_t k = 0; k < length; ++k) {
            runSample(settings, cursor.writePos, i + k, pos0[k],
                      placeLine1(settings, pos0[k], dir[k]));
            cursor.writePos = (cursor.writePos + 1) & kLineMask;
        }
        lastPos0 = pos0[length - 1];
        lastDir = dir[length - 1];
    }
    return {cursor.writePos, cursor.position, placeLine1(settings, lastPos0, lastDir),
            cursor.direction};
}

template <bool kAccumulate>
void runFewFramesScalar(LoopState& state, float* const* inputs, float* const* outputs,
                        std::int32_t count) {
    BlockSettings withChannels = state.settings;
    withChannels.inputs = inputs;
    withChannels.outputs = outputs;
    withChannels.accumulate = kAccumulate;
    state.positions = runScalar(withChannels, state.positions, count);
}

template void runFewFramesScalar<false>(LoopState&, float* const*, float* const*, std::int32_t);
template void runFewFramesScalar<true>(LoopState&, float* const*, float* const*, std::int32_t);

}  // namespace flanger
