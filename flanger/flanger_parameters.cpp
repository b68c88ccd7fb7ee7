// The six parameters as the host sees them: names, unit labels and display
// texts (from the one parameter description), the Min/Max coupling, and the
// one program's name.

#include <cmath>
#include <cstring>

#include "flanger/flanger_effect.h"
#include "flanger/parameter_description.h"

// Min is judged against the Max stored at that moment, so the order in which
// a host applies saved values matters: Min arriving before a higher Max is cut
// down to the old Max.
//
// What holds between the two: a Min call stores at most the Max it loads, and
// a Max call stores Max, then lowers Min to it if Min is above. So calls made
// one after another (from one thread, or ordered by the host) leave Min ≤ Max
// stored; two calls overlapping on two threads can store Min above Max (a Min
// call may load a Max that a concurrent Max call lowers before the Min store).
//
// A block reads Max and Min once, as two separate relaxed loads, and can get a
// pair never stored together: the new Max with the old Min while a call that
// lowers Max below Min is between its two stores, or values from different
// calls made between its two loads. With Min above Max that block's range and
// increment are negative and the sweep turns the wrong way on every sample:
// line 0's position rises if it is at or above Max and falls if below, by
// |increment| = (Min − Max) × Rate / 5512.5 units per sample (at most
// 512 / 5512.5 units, about 48 samples of delay, over a block of 512 at Rate 1
// with values in [0, 1]), and line 1 follows through its shift and reflection.
// With finite values every position stays finite, and any position reads
// inside the line (readLine wraps it), so only that block's sound leaves the
// sweep; the next block, reading a consistent pair, turns the sweep back
// toward [Min, Max] at its own rate.
void FlangerEffect::setParameter(std::int32_t index, float value) {
    if (std::isnan(value)) return;
    constexpr auto relaxed = std::memory_order_relaxed;
    switch (index) {
        case kRate: rate.store(value, relaxed); break;
        case kMin: {
            const float max = sweepMax.load(relaxed);
            sweepMin.store(value > max ? max : value, relaxed);
            break;
        }
        case kMax:
            sweepMax.store(value, relaxed);
            if (sweepMin.load(relaxed) > value) sweepMin.store(value, relaxed);
            break;
        case kSwap: swap.store(value, relaxed); break;
        case kPhase: phase.store(value, relaxed); break;
        case kFeedback: feedback.store(value, relaxed); break;
        default: return;
    }
    // After the stores: a block that sees the new count prepares its settings
    // from these values (see parameterVersion).
    parameterVersion.fetch_add(1, std::memory_order_release);
}

float FlangerEffect::getParameter(std::int32_t index) {
    constexpr auto relaxed = std::memory_order_relaxed;
    switch (index) {
        case kRate: return rate.load(relaxed);
        case kMin: return sweepMin.load(relaxed);
        case kMax: return sweepMax.load(relaxed);
        case kSwap: return swap.load(relaxed);
        case kPhase: return phase.load(relaxed);
        case kFeedback: return feedback.load(relaxed);
        default: return 0.0f;
    }
}

void FlangerEffect::setProgramName(char* name) {
    if (name == nullptr) return;
    // Longer names keep their first 31 characters.
    std::strncpy(programName, name, kProgramNameSize - 1);
    programName[kProgramNameSize - 1] = '\0';
}

void FlangerEffect::getProgramName(char* name) {
    if (name != nullptr) std::strcpy(name, programName);
}

void FlangerEffect::getParameterLabel(std::int32_t index, char* label) {
    if (label != nullptr && flanger::isParameter(index)) {
        std::strcpy(label, flanger::kParameters[index].label);
    }
}

void FlangerEffect::getParameterName(std::int32_t index, char* text) {
    if (text != nullptr && flanger::isParameter(index)) {
        std::strcpy(text, flanger::kParameters[index].name);
    }
}

void FlangerEffect::getParameterDisplay(std::int32_t index, char* text) {
    if (text == nullptr || !flanger::isParameter(index)) return;
    flanger::displayText(static_cast<Parameter>(index), getParameter(index), text);
}
