// A libFuzzer target for the LV2 plug-in: control port values and run lengths
// as a host may hand them, any float bit pattern and any count. The plug-in's
// object is linked in, built with the fuzzer's coverage and the sanitizers,
// and reached through `lv2_descriptor` as a host reaches it.
//
// Two instances run side by side on the same input and the same values: one
// with its six controls side by side in one array of the host (the run's
// short path), one with each control in memory of its own (the general
// path). Their outputs must agree bit for bit.
//
// Input format, read front to back (past the end every byte reads as 0):
//   rate:u8 (the sample rate, one of a few a host offers)
// then operations, each one byte (taken modulo their number) and operands:
//   0 set       control:u8 (modulo 6) value:f32 (any bit pattern)
//   1 connect   control:u8 (modulo 6) how:u8 (0 the host's memory, 1 null,
//               2 the host's memory again)
//   2 run       frames:u16 (modulo 8193) buffers:u8 signal
//   3 activate  (deactivate, then activate: the lines empty, values kept)
// buffers: bit 0 in place, bit 1 input left unconnected, bit 2 output right
// unconnected. signal = form:u8, then 0 noise scaled by an f32, 1 a constant
// f32, 2 silence.
//
// The sample loop's variant is the input's length modulo their number, as in
// the VST 2 target.
//
// Invariants checked beside the sanitizers: both instances give the same
// bits; finite input at finite controls (a NaN is ignored, so only an
// infinity ever set counts) gives finite output on every connected output.

#include <lv2/core/lv2.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "flanger/flanger_parameter_index.h"
#include "flanger/sample_loop_dispatch.h"
#include "fuzz/fuzz_input.h"
#include "lv2/lv2_ports.h"
#include "tests/support/signals.h"

extern "C" const LV2_Descriptor* lv2_descriptor(std::uint32_t index);

namespace {

using fuzzinput::InputReader;
using fuzzinput::require;

constexpr std::uint32_t kMaxFrames = 8192;
constexpr double kRates[] = {44100.0, 48000.0, 96000.0, 22050.0, 8000.0, 192000.0, 1.0, 0.0};

enum Operation : std::uint8_t { kSet, kConnect, kRun, kActivate, kCount };

bool allFinite(const std::vector<float>& samples) {
    for (float sample : samples) {
        if (!std::isfinite(sample)) return false;
    }
    return true;
}

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

class Instance {
   public:
    explicit Instance(double rate) : descriptor_(lv2_descriptor(0)) {
        require(descriptor_ != nullptr && lv2_descriptor(1) == nullptr, "one plug-in");
        const LV2_Feature* const noFeatures[] = {nullptr};
        handle_ = descriptor_->instantiate(descriptor_, rate, "", noFeatures);
        require(handle_ != nullptr, "an instance is made");
        descriptor_->activate(handle_);
    }
    ~Instance() { descriptor_->cleanup(handle_); }
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    void connect(std::uint32_t port, void* data) { descriptor_->connect_port(handle_, port, data); }
    void run(std::uint32_t frames) { descriptor_->run(handle_, frames); }
    void restart() {
        if (descriptor_->deactivate != nullptr) descriptor_->deactivate(handle_);
        descriptor_->activate(handle_);
    }

   private:
    const LV2_Descriptor* descriptor_;
    LV2_Handle handle_ = nullptr;
};

struct Channels {
    std::vector<float> left, right;
};

class Session {
   public:
    explicit Session(InputReader& in) : Session(in, kRates[in.u8() % std::size(kRates)]) {}

   private:
    Session(InputReader& in, double rate) : in_(in), sideBySide_(rate), apart_(rate) {
        for (std::uint32_t i = 0; i < flanger::kNumParams; ++i) {
            array_[i] = flanger::kDefaultValues[i] * flanger::kParameters[i].lv2Scale;
            own_[i] = std::make_unique<float>(array_[i]);
            connectControl(i, true);
        }
    }

   public:
    void step() {
        switch (in_.u8() % kCount) {
            case kSet: {
                const std::uint32_t i = in_.u8() % flanger::kNumParams;
                const float value = in_.f32();
                array_[i] = value;
                *own_[i] = value;
                if (std::isinf(value)) infinite_ = true;
                break;
            }
            case kConnect: {
                const std::uint32_t i = in_.u8() % flanger::kNumParams;
                connectControl(i, in_.u8() % 3 != 1);
                break;
            }
            case kRun: run(); break;
            case kActivate:
                sideBySide_.restart();
                apart_.restart();
                break;
            default: break;
        }
    }

   private:
    void connectControl(std::uint32_t i, bool connected) {
        sideBySide_.connect(orvane_lv2::kFirstControl + i, connected ? &array_[i] : nullptr);
        apart_.connect(orvane_lv2::kFirstControl + i, connected ? own_[i].get() : nullptr);
    }

    void run() {
        const std::uint32_t frames = in_.u16() % (kMaxFrames + 1);
        const std::uint8_t buffers = in_.u8();
        const std::uint8_t form = in_.u8() % 3;
        const float operand = form == 2 ? 0.0f : in_.f32();
        const std::vector<float> noise = signals::noise(2 * std::size_t{frames}, 0x9e3779b9u);
        Channels input;
        for (std::vector<float>* channel : {&input.left, &input.right}) channel->resize(frames);
        for (std::size_t i = 0; i < frames; ++i) {
            input.left[i] = form == 0 ? noise[i] * operand : operand;
            input.right[i] = form == 0 ? noise[frames + i] * operand : operand;
        }
        const bool inputFinite = allFinite(input.left) && allFinite(input.right);
        Channels results[2];
        Instance* instances[2] = {&sideBySide_, &apart_};
        for (int k = 0; k < 2; ++k) {
            Channels in = input;
            Channels separate{std::vector<float>(frames, NAN), std::vector<float>(frames, NAN)};
            Channels& out = (buffers & 1) != 0 ? in : separate;
            // At least one element each, so that no pointer is null where
            // the input means it to be connected.
            for (Channels* c : {&in, &separate}) {
                c->left.reserve(1);
                c->right.reserve(1);
            }
            Instance& instance = *instances[k];
            instance.connect(orvane_lv2::kInputLeft, (buffers & 2) != 0 ? nullptr : in.left.data());
            instance.connect(orvane_lv2::kInputRight, in.right.data());
            instance.connect(orvane_lv2::kOutputLeft, out.left.data());
            instance.connect(orvane_lv2::kOutputRight,
                             (buffers & 4) != 0 ? nullptr : out.right.data());
            instance.run(frames);
            results[k] = out;
        }
        require(sameBits(results[0].left, results[1].left) &&
                    ((buffers & 4) != 0 || sameBits(results[0].right, results[1].right)),
                "controls side by side and apart give the same bits");
        if (inputFinite && !infinite_) {
            require(
                allFinite(results[0].left) && ((buffers & 4) != 0 || allFinite(results[0].right)),
                "finite input at finite controls gives finite output");
        }
    }

    InputReader& in_;
    Instance sideBySide_;
    Instance apart_;
    float array_[flanger::kNumParams];
    std::unique_ptr<float> own_[flanger::kNumParams];
    bool infinite_ = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kVariants = static_cast<std::size_t>(flanger::SimdLevel::kWidest) + 1;
    flanger::limitSimdLevel(static_cast<flanger::SimdLevel>(size % kVariants));
    InputReader in(data, size);
    Session session(in);
    while (!in.atEnd()) session.step();
    return 0;
}
