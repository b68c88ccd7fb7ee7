#include "host/render/dither.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <random>

namespace orvane {

Quantizer::Quantizer(int bits, bool dither, uint64_t seed)
    : scale_(std::ldexp(1.0, bits - 1)), dither_(dither), state_(seed) {}

double Quantizer::uniform() {
    // splitmix64: the same sequence on every platform and compiler.
    state_ += 0x9e3779b97f4a7c15u;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-53;  // 53 bits: exact in a double
}

void Quantizer::apply(float* samples, int64_t count) {
    const double low = -scale_;
    const double high = scale_ - 1.0;
    for (int64_t i = 0; i < count; ++i) {
        const float sample = samples[i];
        if (sample == 0.0f || !std::isfinite(sample)) continue;
        // Triangular over (-1, 1) steps.
        const double noise = dither_ ? uniform() - uniform() : 0.0;
        const double steps = std::floor(static_cast<double>(sample) * scale_ + noise + 0.5);
        // steps / scale_ is exact in a float: at most 24 significant bits
        // divided by a power of two.
        samples[i] = static_cast<float>(std::fmin(std::fmax(steps, low), high) / scale_);
    }
}

uint64_t freshSeed() {
    std::random_device device;
    const uint64_t time =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return (static_cast<uint64_t>(device()) << 32) ^ device() ^ time ^
           (static_cast<uint64_t>(getpid()) << 48);
}

}  // namespace orvane
