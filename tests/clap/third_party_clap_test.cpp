// The tests' CLAP host on plug-ins built from the interface's official
// headers (Debian's zam-plugins): what it reads through our declarations
// must match what Qtractor's scanner, also built from those headers, reports
// for each of them. A plug-in of our own could not show a layout mistake, as
// it would share it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "tests/clap/clap_test_host.h"
#include "tests/support/signals.h"

namespace {

// As `qtractor_plugin_scan` (Qtractor 0.9.31) lists zam-plugins 4.1 on
// Debian 12: the channels of the main audio ports, and the parameters that
// a host may set and those it may only read.
struct Expected {
    const char* file;
    const char* name;
    std::uint32_t inputs, outputs;
    std::uint32_t settable, readOnly;
};

const Expected kZamPlugins[] = {
    {"ZaMaximX2", "ZaMaximX2", 2, 2, 3, 2},
    {"ZaMultiComp", "ZaMultiComp", 1, 1, 27, 7},
    {"ZaMultiCompX2", "ZaMultiCompX2", 2, 2, 28, 8},
    {"ZamAutoSat", "ZamAutoSat", 1, 1, 0, 0},
    {"ZamComp", "ZamComp", 1, 1, 8, 2},
    {"ZamCompX2", "ZamCompX2", 2, 2, 9, 2},
    {"ZamDelay", "ZamDelay", 1, 1, 8, 1},
    {"ZamDynamicEQ", "ZamDynamicEQ", 1, 1, 15, 1},
    {"ZamEQ2", "ZamEQ2", 1, 1, 12, 0},
    {"ZamGEQ31", "ZamGEQ31", 1, 1, 30, 0},
    {"ZamGate", "ZamGate", 1, 1, 7, 2},
    {"ZamGateX2", "ZamGateX2", 2, 2, 7, 2},
    {"ZamGrains", "ZamGrains", 1, 1, 6, 3},
    {"ZamHeadX2", "ZamHeadX2", 2, 2, 3, 0},
    {"ZamPhono", "ZamPhono", 1, 1, 2, 0},
    {"ZamTube", "ZamTube", 1, 1, 7, 0},
    {"ZamVerb", "ZamVerb", 2, 2, 3, 0},
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Expected& expected, std::ostream* out) { *out << expected.file; }

bool terminatedWithin(const char* text, std::size_t size) {
    return std::memchr(text, '\0', size) != nullptr;
}

// The ports of one direction, as the plug-in describes them.
std::vector<clap_audio_port_info> portsOf(const claphost::Instance& instance, bool isInput) {
    std::vector<clap_audio_port_info> ports;
    const auto* extension = instance.extension<clap_plugin_audio_ports>(CLAP_EXT_AUDIO_PORTS);
    if (extension == nullptr) return ports;
    const std::uint32_t count = extension->count(instance.plugin(), isInput);
    for (std::uint32_t i = 0; i < count; ++i) {
        clap_audio_port_info info;
        std::memset(&info, 0x5a, sizeof info);
        EXPECT_TRUE(extension->get(instance.plugin(), i, isInput, &info));
        EXPECT_TRUE(terminatedWithin(info.name, sizeof info.name));
        EXPECT_GE(info.channel_count, 1u);
        EXPECT_LE(info.channel_count, 8u);
        ports.push_back(info);
    }
    return ports;
}

std::uint32_t mainChannels(const std::vector<clap_audio_port_info>& ports) {
    std::uint32_t channels = 0;
    for (const auto& port : ports) {
        if (port.flags & CLAP_AUDIO_PORT_IS_MAIN) channels += port.channel_count;
    }
    return channels;
}

// Buffers for every port of one direction, one block long.
struct PortBuffers {
    PortBuffers(const std::vector<clap_audio_port_info>& ports, std::uint32_t frames,
                std::uint32_t seed) {
        for (const auto& port : ports) {
            for (std::uint32_t c = 0; c < port.channel_count; ++c) {
                samples.push_back(
                    signals::noise(frames, seed + static_cast<std::uint32_t>(samples.size())));
            }
        }
        for (auto& channel : samples) pointers.push_back(channel.data());
        std::size_t next = 0;
        for (const auto& port : ports) {
            buffers.push_back({pointers.data() + next, nullptr, port.channel_count, 0, 0});
            next += port.channel_count;
        }
    }
    std::vector<std::vector<float>> samples;
    std::vector<float*> pointers;
    std::vector<clap_audio_buffer> buffers;
};

class ZamPlugins : public testing::TestWithParam<Expected> {};

TEST_P(ZamPlugins, OurHostReadsWhatQtractorReads) {
    const Expected& expected = GetParam();
    const std::string path = std::string("/usr/lib/clap/") + expected.file + ".clap";
    if (!std::ifstream(path).good())
        GTEST_SKIP() << path << " is not installed (apt-get install zam-plugins)";
    claphost::Library* library = claphost::Library::open(path);
    ASSERT_NE(library, nullptr);
    const clap_plugin_factory* factory = library->factory();
    ASSERT_NE(factory, nullptr);
    ASSERT_EQ(factory->get_plugin_count(factory), 1u);
    const clap_plugin_descriptor* descriptor = factory->get_plugin_descriptor(factory, 0);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_GE(descriptor->clap_version.major, 1u);
    EXPECT_STREQ(descriptor->name, expected.name);
    ASSERT_NE(descriptor->id, nullptr);
    ASSERT_NE(descriptor->features, nullptr);
    EXPECT_NE(descriptor->features[0], nullptr);

    // These plug-ins call the host's latency extension in deactivate without
    // checking that the host has one (they crash without it).
    claphost::Host host(/*offerParams=*/false, /*offerLatency=*/true);
    claphost::Instance instance(*library, descriptor->id, host);
    ASSERT_NE(instance.plugin(), nullptr);
    EXPECT_EQ(instance.plugin()->desc, descriptor);
    const auto inputs = portsOf(instance, true);
    const auto outputs = portsOf(instance, false);
    EXPECT_EQ(mainChannels(inputs), expected.inputs);
    EXPECT_EQ(mainChannels(outputs), expected.outputs);

    // Every parameter's info, with its range, default, value and text.
    const clap_plugin_params* params = instance.params();
    const std::uint32_t count = params != nullptr ? params->count(instance.plugin()) : 0;
    std::uint32_t settable = 0;
    std::vector<clap_param_info> infos(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        clap_param_info& info = infos[i];
        std::memset(&info, 0x5a, sizeof info);
        ASSERT_TRUE(params->get_info(instance.plugin(), i, &info));
        SCOPED_TRACE(std::string("parameter ") + std::to_string(i));
        ASSERT_TRUE(terminatedWithin(info.name, sizeof info.name));
        ASSERT_TRUE(terminatedWithin(info.module, sizeof info.module));
        EXPECT_TRUE(std::isfinite(info.min_value) && std::isfinite(info.max_value));
        EXPECT_LE(info.min_value, info.default_value);
        EXPECT_LE(info.default_value, info.max_value);
        double value = std::nan("");
        ASSERT_TRUE(params->get_value(instance.plugin(), info.id, &value));
        EXPECT_GE(value, info.min_value);
        EXPECT_LE(value, info.max_value);
        char text[64];
        if (params->value_to_text(instance.plugin(), info.id, info.default_value, text,
                                  sizeof text)) {
            EXPECT_TRUE(terminatedWithin(text, sizeof text));
        }
        if (!(info.flags & CLAP_PARAM_IS_READONLY)) ++settable;
    }
    EXPECT_EQ(settable, expected.settable);
    EXPECT_EQ(count - settable, expected.readOnly);

    // A block with a value event in its middle, then the state to a fresh instance.
    constexpr std::uint32_t kFrames = 1024;
    ASSERT_TRUE(instance.start(44100.0, 1, kFrames));
    PortBuffers in(inputs, kFrames, 1);
    PortBuffers out(outputs, kFrames, 100);
    claphost::Events events;
    for (const auto& info : infos) {
        if (!(info.flags & CLAP_PARAM_IS_READONLY)) {
            events.add(kFrames / 2, info.id, (info.min_value + info.max_value) / 2);
            break;
        }
    }
    clap_process call;
    std::memset(&call, 0, sizeof call);
    call.steady_time = 0;
    call.frames_count = kFrames;
    call.audio_inputs = in.buffers.data();
    call.audio_outputs = out.buffers.data();
    call.audio_inputs_count = static_cast<std::uint32_t>(in.buffers.size());
    call.audio_outputs_count = static_cast<std::uint32_t>(out.buffers.size());
    call.in_events = events.list();
    call.out_events = events.output();
    EXPECT_NE(instance.plugin()->process(instance.plugin(), &call), CLAP_PROCESS_ERROR);
    for (const auto& channel : out.samples) {
        for (float sample : channel) ASSERT_TRUE(std::isfinite(sample));
    }
    instance.stop();

    if (instance.state() != nullptr) {
        const std::vector<std::uint8_t> saved = instance.save();
        ASSERT_FALSE(saved.empty());
        claphost::Instance fresh(*library, descriptor->id, host);
        ASSERT_TRUE(fresh.load(saved));
        EXPECT_EQ(fresh.save(), saved);
    }
}

INSTANTIATE_TEST_SUITE_P(Debian, ZamPlugins, testing::ValuesIn(kZamPlugins),
                         [](const testing::TestParamInfo<Expected>& info) {
                             return info.param.file;
                         });

}  // namespace
