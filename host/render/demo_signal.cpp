#include "host/render/demo_signal.h"

#include <cmath>
#include <cstdint>

#include "host/common/xorshift.h"

namespace orvane {

namespace {

constexpr double kSampleRate = 44100.0;
constexpr double kSeconds = 6.0;
constexpr int64_t kFrames = static_cast<int64_t>(kSampleRate * kSeconds);
// A2, E3, A3, C4, E4, B4: A minor with an added ninth.
constexpr double kChordHertz[] = {110.0, 164.81, 220.0, 261.63, 329.63, 493.88};
constexpr double kDetune = 0.003;     // the right channel's notes, 0.3 % sharp
constexpr double kChordLevel = 0.06;  // per note
constexpr double kNoiseLevel = 0.35;
constexpr double kBurstPeriod = 1.5;  // seconds from one burst's start to the next
constexpr double kBurstLength = 1.0;  // seconds
constexpr double kBurstFade = 0.02;   // seconds of fade in and out

constexpr double kPi = 3.14159265358979323846;

// A sawtooth in [-1, 1) with its jump smoothed (PolyBLEP), so the chord has no
// aliasing whistles of its own.
double sawtooth(double phase, double increment) {
    double value = 2.0 * phase - 1.0;
    if (phase < increment) {
        const double t = phase / increment;
        value -= t + t - t * t - 1.0;
    } else if (phase > 1.0 - increment) {
        const double t = (phase - 1.0) / increment;
        value -= t * t + t + t + 1.0;
    }
    return value;
}

double burstEnvelope(double seconds) {
    const double into = std::fmod(seconds, kBurstPeriod);
    if (into >= kBurstLength) return 0.0;
    const double edge = std::min(into, kBurstLength - into);
    return edge >= kBurstFade ? 1.0 : std::sin(0.5 * kPi * edge / kBurstFade);
}

class DemoSignal : public AudioSource {
   public:
    int channels() const override { return 2; }
    double sampleRate() const override { return kSampleRate; }
    int64_t frames() const override { return kFrames; }

    int64_t read(float* interleaved, int64_t count) override {
        const int64_t n = std::min(count, kFrames - position_);
        for (int64_t i = 0; i < n; ++i, ++position_) {
            const double seconds = static_cast<double>(position_) / kSampleRate;
            const double burst = kNoiseLevel * burstEnvelope(seconds);
            for (int channel = 0; channel < 2; ++channel) {
                double sample = 0.0;
                for (size_t note = 0; note < std::size(kChordHertz); ++note) {
                    const double hertz = kChordHertz[note] * (channel == 0 ? 1.0 : 1.0 + kDetune);
                    const double increment = hertz / kSampleRate;
                    double& phase = phases_[channel][note];
                    sample += kChordLevel * sawtooth(phase, increment);
                    phase += increment;
                    if (phase >= 1.0) phase -= 1.0;
                }
                sample += burst * noise();
                interleaved[2 * i + channel] = static_cast<float>(sample);
            }
        }
        return n;
    }

   private:
    // xorshift32 scaled to [-1, 1): the same noise on every platform.
    double noise() {
        return static_cast<double>(static_cast<int32_t>(random_.next())) / 2147483648.0;
    }

    int64_t position_ = 0;
    Xorshift32 random_{0x2545F491u};
    double phases_[2][std::size(kChordHertz)] = {};
};

}  // namespace

std::unique_ptr<AudioSource> makeDemoSignal() { return std::make_unique<DemoSignal>(); }

const std::vector<std::pair<std::string, float>>& demoSettings() {
    static const std::vector<std::pair<std::string, float>> kSettings = {
        {"rate", 0.1f},       // 0.4 sweeps per second at 44100 Hz
        {"max", 0.5f},        // 256 samples of delay at the slow end of the sweep
        {"min", 0.02f},       // about 10 samples at the fast end
        {"feedback", 0.7f},   // 70 %: deep, ringing notches
        {"l/r phase", 0.5f},  // 90 degrees between the channels' sweeps
    };
    return kSettings;
}

}  // namespace orvane
