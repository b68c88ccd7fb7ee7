// A plain, obviously-correct transcription of the flanger's arithmetic, kept
// apart from the plug-in so that the plug-in's sample loop (however it is
// shaped for speed) can be compared with it bit for bit.
//
// Three lines copy choices of the plug-in's own rather than arithmetic that
// follows from the design: there a bit-for-bit match shows only that two
// copies agree. Each is marked "Project's choice" with the test that pins it
// without this file.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "flanger/flanger_parameter_index.h"

namespace reference {

struct Settings {
    float rate = flanger::kDefaultValues[flanger::kRate];
    float sweepMin = flanger::kDefaultValues[flanger::kMin];
    float sweepMax = flanger::kDefaultValues[flanger::kMax];
    float swap = flanger::kDefaultValues[flanger::kSwap];
    float phase = flanger::kDefaultValues[flanger::kPhase];
    float feedback = flanger::kDefaultValues[flanger::kFeedback];
};

class Flanger {
   public:
    static constexpr int kLength = 1024;
    Settings settings;
    std::vector<float> lines[2] = {std::vector<float>(kLength, 0.0f),
                                   std::vector<float>(kLength, 0.0f)};
    int writePos = 0;
    float lfoPos[2] = {settings.sweepMin, settings.sweepMin};  // both sweeps start at Min
    float lfoDir = 1.0f;

    // Applies a parameter as the plug-in stores it: Min never above Max,
    // values that are not numbers ignored.
    void set(int index, float value) {
        // Project's choice: a value that is not a number leaves the parameter
        // as it was (FlangerParameters.ValuesAreStoredUnclampedButNaNIsIgnored).
        if (std::isnan(value)) return;
        switch (index) {
            case flanger::kRate: settings.rate = value; break;
            case flanger::kMin:
                settings.sweepMin = value > settings.sweepMax ? settings.sweepMax : value;
                break;
            case flanger::kMax:
                settings.sweepMax = value;
                if (settings.sweepMin > value) settings.sweepMin = value;
                break;
            case flanger::kSwap: settings.swap = value; break;
            case flanger::kPhase: settings.phase = value; break;
            case flanger::kFeedback: settings.feedback = value; break;
        }
    }

    float read(int j, double x) const {
        // Project's choice: beyond 2^24 samples a position is reduced modulo
        // the line length, and one that is not a number then reads at the write
        // position (ExactRead.FarPositionsWrapModuloTheLineLength).
        if (!(std::fabs(x) <= 16777216.0)) {
            x = std::fmod(x, 1024.0);
            if (std::isnan(x)) x = writePos;
            if (x < 0.0) x += 1024.0;
        }
        const float xf = (float)x;
        int k0 = (int)std::floor(x);
        const float fraction = (float)((double)xf - (double)k0);
        int k1 = k0 + 1;
        while (k0 < 0) k0 += kLength;
        while (k0 >= kLength) k0 -= kLength;
        while (k1 < 0) k1 += kLength;
        while (k1 >= kLength) k1 -= kLength;
        // Checked against a ramp, which it must reproduce exactly, by
        // ExactRead.InterpolatingARampGivesTheRampAtTheReadPosition.
        return (float)((1.0 - (double)fraction) * (double)lines[j][k0] +
                       (double)fraction * (double)lines[j][k1]);
    }

    void run(const float* in0, const float* in1, float* out0, float* out1, int count,
             bool accumulate) {
        if (count <= 0) return;
        const Settings& s = settings;
        const float* in[2] = {in0, in1};
        int p = writePos;
        const float range = (float)((double)s.sweepMax - (double)s.sweepMin);
        const float increment = (float)((double)range * (double)s.rate / 5512.5);
        const float normaliser = (float)(1.0 / (1.0 + (double)s.feedback));
        for (int i = 0; i < count; ++i) {
            lfoPos[0] = (float)((double)lfoPos[0] + (double)increment * (double)lfoDir);
            if (lfoPos[0] >= s.sweepMax) {
                lfoDir = -1.0f;
            } else if (!(lfoPos[0] > s.sweepMin)) {
                lfoDir = 1.0f;
            }
            lfoPos[1] =
                (float)((double)range * (double)s.phase * (double)lfoDir + (double)lfoPos[0]);
            if (lfoPos[1] >= s.sweepMax) {
                lfoPos[1] = (float)(2.0 * (double)s.sweepMax - (double)lfoPos[1]);
            } else if (!(lfoPos[1] > s.sweepMin)) {
                lfoPos[1] = (float)(2.0 * (double)s.sweepMin - (double)lfoPos[1]);
            }
            float d[2];
            for (int j = 0; j < 2; ++j) {
                writePos = p;  // where a position that is not a number reads
                d[j] = read(j, (double)p - 512.0 * (double)lfoPos[j]);
                float v = (float)(((double)s.feedback * (double)d[j] + (double)in[j][i]) *
                                  (double)normaliser);
                // Project's choice: a value that is not finite is written as
                // silence (FlangerProcess.NonFiniteInputIsWrittenAsSilence).
                lines[j][p] = std::isfinite(v) ? v : 0.0f;
            }
            float mix0, mix1;
            if (s.swap > 0.5f) {
                mix0 = (float)(((double)d[0] + (double)lines[1][p]) * 0.5);
                mix1 = (float)(((double)d[1] + (double)lines[0][p]) * 0.5);
            } else {
                mix0 = (float)(((double)d[0] + (double)lines[0][p]) * 0.5);
                mix1 = (float)(((double)d[1] + (double)lines[1][p]) * 0.5);
            }
            if (accumulate) {
                out0[i] = (float)((double)out0[i] + (double)mix0);
                out1[i] = (float)((double)out1[i] + (double)mix1);
            } else {
                out0[i] = mix0;
                out1[i] = mix1;
            }
            p = p + 1;
            if (p == kLength) p = 0;
        }
        writePos = p;
    }
};

}  // namespace reference
