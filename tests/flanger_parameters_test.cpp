// The six parameters and the program name, through the record as a host
// reaches them: setParameter/getParameter and the dispatcher's text opcodes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "flanger/flanger_parameter_index.h"
#include "tests/support/plugin_host.h"

using flanger::kFeedback, flanger::kMax, flanger::kMin, flanger::kPhase, flanger::kRate,
    flanger::kSwap;
using flanger::kNumParams;
using testhost::Instance;

namespace {

// The expected names and labels keep their padding spaces, so the padding is part of the text a
// host receives and is compared exactly.
TEST(FlangerParameters, NamesAndLabelsAsHostsShowThem) {
    struct Case {
        std::int32_t index;
        const char* name;
        const char* label;
    };
    const Case cases[] = {
        {kRate, "  Rate  ", "   Hz   "},  {kMin, "  Min   ", "   Hz   "},
        {kMax, "  Max   ", "   Hz   "},   {kSwap, "Swap chan", " L   R "},
        {kPhase, "L/R Phase", "degrees"}, {kFeedback, "Feedback", "   %  "},
    };
    Instance instance;
    for (const Case& c : cases) {
        // SCOPED_TRACE tags any failure with the index, because one loop covers all six cases.
        SCOPED_TRACE(c.index);
        EXPECT_EQ(instance.text(effGetParamName, c.index), c.name);
        EXPECT_EQ(instance.text(effGetParamLabel, c.index), c.label);
    }
}

// A fresh instance holds these values before any set. Each value is compared exactly as a float,
// and then as the text that effGetParamDisplay writes.
TEST(FlangerParameters, DefaultsAndTheirTexts) {
    struct Case {
        std::int32_t index;
        float value;
        const char* display;
    };
    // Rate 0.04 shows 44100 × 0.04 / 11025 = 0.1599999964..., truncated.
    const Case cases[] = {
        {kRate, 0.04f, "0.159999"}, {kMin, 0.03f, "5080.645"},  {kMax, 0.22f, "769.3649"},
        {kSwap, 0.0f, " L   R "},   {kPhase, 0.0f, "0.000000"}, {kFeedback, 0.0f, "0.000000"},
    };
    Instance instance;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(instance.get(c.index), c.value);
        EXPECT_EQ(instance.text(effGetParamDisplay, c.index), c.display);
    }
}

// One value goes to every parameter, so each row gives all six display texts for that value. Rate
// shows four times the value, Phase 180 times it and Feedback 100 times it. Swap turns above one
// half. Min and Max share one text because they end up equal.
TEST(FlangerParameters, DisplayTextsAcrossTheRange) {
    struct Case {
        float value;
        const char* rate;
        const char* turningPoint;  // Min or Max
        const char* swap;
        const char* phase;
        const char* feedback;
    };
    const Case cases[] = {
        {0.0f, "0.000000", "44100.00", " L   R ", "0.000000", "0.000000"},
        {0.5f, "2.000000", "341.8604", " L   R ", "90.00000", "50.00000"},
        {1.0f, "4.000000", "171.5953", " R   L ", "180.0000", "100.0000"},
        {2.0f, "8.000000", "85.96491", " R   L ", "360.0000", "200.0000"},
        {-0.00390625f, "-0.01562", " Huge!  ", " L   R ", "-0.70312", "-0.39062"},  // -1/256
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Instance instance;
        // Max is first raised to at least the value (0.22 for the negative row). Otherwise Min,
        // set to the same value in the loop, would be cut to the default Max of 0.22. The loop
        // then sets Max to the value, and Min and Max end equal whichever index comes first. For
        // 0.5 both end at 0.5 and show 341.8604.
        instance.set(kMax, std::max(c.value, 0.22f));
        for (std::int32_t index = 0; index < kNumParams; ++index) instance.set(index, c.value);
        EXPECT_EQ(instance.text(effGetParamDisplay, kRate), c.rate);
        EXPECT_EQ(instance.text(effGetParamDisplay, kMin), c.turningPoint);
        EXPECT_EQ(instance.text(effGetParamDisplay, kMax), c.turningPoint);
        EXPECT_EQ(instance.text(effGetParamDisplay, kSwap), c.swap);
        EXPECT_EQ(instance.text(effGetParamDisplay, kPhase), c.phase);
        EXPECT_EQ(instance.text(effGetParamDisplay, kFeedback), c.feedback);
    }
}

// 0.5 itself still shows " L   R ". std::nextafter gives the next float above 0.5, the smallest
// value that flips the text, so the switch is a strict greater-than with no margin.
TEST(FlangerParameters, SwapTextSwitchesStrictlyAboveOneHalf) {
    Instance instance;
    instance.set(kSwap, 0.5f);
    EXPECT_EQ(instance.text(effGetParamDisplay, kSwap), " L   R ");
    instance.set(kSwap, std::nextafter(0.5f, 1.0f));
    EXPECT_EQ(instance.text(effGetParamDisplay, kSwap), " R   L ");
}

// effSetSampleRate reports 96 kHz, yet the default Rate still shows 0.159999, the text worked out
// with 44100 above.
TEST(FlangerParameters, DisplayIgnoresTheHostSampleRate) {
    Instance instance;
    instance.dispatch(effSetSampleRate, 0, 0, nullptr, 96000.0f);
    EXPECT_EQ(instance.text(effGetParamDisplay, kRate), "0.159999");
}

// Each case starts from Min 0.03 and Max 0.22. A Min set above Max is stored as Max, a Max set
// below Min lowers Min to it, and raising Max later leaves Min where it is. So Min 0.5 then Max
// 0.8 ends at 0.22 and 0.8, while the reverse order ends at 0.5 and 0.8. A Max of negative
// infinity drags Min down with it.
TEST(FlangerParameters, MinIsNeverStoredAboveMax) {
    struct Step {
        std::int32_t index;
        float value;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        float min, max;
    };
    const Case cases[] = {
        {"Min above Max is cut to Max", {{kMin, 0.5f}}, 0.22f, 0.22f},
        {"Max below Min pulls Min down", {{kMax, 0.01f}}, 0.01f, 0.01f},
        {"raising Max again leaves Min", {{kMax, 0.01f}, {kMax, 0.22f}}, 0.01f, 0.22f},
        {"Min equal to Max is stored", {{kMin, 0.22f}}, 0.22f, 0.22f},
        {"Max equal to Min leaves Min", {{kMax, 0.03f}}, 0.03f, 0.03f},
        // The order in which a host applies saved values matters.
        {"Min then Max", {{kMin, 0.5f}, {kMax, 0.8f}}, 0.22f, 0.8f},
        {"Max then Min", {{kMax, 0.8f}, {kMin, 0.5f}}, 0.5f, 0.8f},
        {"Max -inf",
         {{kMax, -std::numeric_limits<float>::infinity()}},
         -std::numeric_limits<float>::infinity(),
         -std::numeric_limits<float>::infinity()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instance instance;
        for (const Step& step : c.steps) instance.set(step.index, step.value);
        EXPECT_EQ(instance.get(kMin), c.min);
        EXPECT_EQ(instance.get(kMax), c.max);
    }
    // Min asked for 0.5 is stored as 0.22, so its text is the default Max text 769.3649 rather
    // than the text 0.5 would give.
    Instance instance;
    instance.set(kMin, 0.5f);
    EXPECT_EQ(instance.text(effGetParamDisplay, kMin), "769.3649");  // Min shows the Max it took
}

// Rate, Swap, Phase and Feedback keep any non-NaN value as sent, including out-of-range, infinite
// and denormal ones. Min and Max are left out of this part because each can move the other. A
// quiet NaN is dropped for every index, Min and Max included, and the earlier value stays.
TEST(FlangerParameters, ValuesAreStoredUnclampedButNaNIsIgnored) {
    const float inf = std::numeric_limits<float>::infinity();
    for (float value : {2.0f, -1.0f, 1e30f, inf, -inf, std::numeric_limits<float>::denorm_min()}) {
        SCOPED_TRACE(value);
        Instance instance;
        for (std::int32_t index : {kRate, kSwap, kPhase, kFeedback}) {
            instance.set(index, value);
            EXPECT_EQ(instance.get(index), value);
        }
    }
    Instance instance;
    for (std::int32_t index = 0; index < kNumParams; ++index) {
        const float before = instance.get(index);
        instance.set(index, std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ(instance.get(index), before) << "index " << index;
    }
}

// Any index outside 0 to kNumParams - 1, including both int32 extremes, reads back 0.0 after a
// set. The three text opcodes leave the caller's buffer exactly as it was.
TEST(FlangerParameters, IndicesOutOfRangeTouchNothing) {
    Instance instance;
    for (std::int32_t index : {kNumParams, -1, 100, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(index);
        instance.set(index, 0.9f);
        EXPECT_EQ(instance.get(index), 0.0f);
        for (std::int32_t opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
            char buffer[16] = "previous";
            instance.dispatch(opcode, index, 0, buffer);
            EXPECT_STREQ(buffer, "previous");
        }
    }
    // No real parameter holds 0.9 afterwards, so none of the out-of-range sets landed in a valid
    // slot; no default is 0.9.
    for (std::int32_t index = 0; index < kNumParams; ++index) {
        EXPECT_NE(instance.get(index), 0.9f) << "index " << index;
    }
}

// Whatever value a host sends, every text fits in the nine bytes hosts have
// always provided, and nothing past the terminator is touched.
TEST(FlangerParameters, EveryTextFitsInNineBytes) {
    const float inf = std::numeric_limits<float>::infinity();
    // The values reach both ends of formatting: signed zeros, -1/256, huge and infinite values,
    // denormals (1e-40 lies below the smallest normal float), the largest float under 1 and a
    // value near the float maximum.
    const float values[] = {0.0f,     -0.0f, 1.0f,  0.5f,    -1.0f / 256, 1e30f,
                            -1e30f,   inf,   -inf,  1e-40f,  -1e-40f,     123456.7f,
                            -4567.8f, 2e6f,  -3e5f, 3.4e38f, 0.99999994f, 7.0f};
    for (float value : values) {
        SCOPED_TRACE(value);
        Instance instance;
        for (std::int32_t index = 0; index < kNumParams; ++index) instance.set(index, value);
        for (std::int32_t index = 0; index < kNumParams; ++index) {
            for (std::int32_t opcode : {effGetParamName, effGetParamLabel, effGetParamDisplay}) {
                char buffer[32];
                // Filling all 32 bytes with 0x7f lets a write anywhere in the buffer be seen after
                // the call.
                std::memset(buffer, 0x7f, sizeof buffer);
                instance.dispatch(opcode, index, 0, buffer);
                // strnlen with the buffer size stops even when no terminator was written. At most
                // nine characters pass, and bytes from index 10 on must still be 0x7f, so only
                // indices 0 to 9 may change.
                EXPECT_LE(strnlen(buffer, sizeof buffer), 9u);
                for (std::size_t i = 10; i < sizeof buffer; ++i) ASSERT_EQ(buffer[i], 0x7f);
            }
        }
    }
}

// A fresh instance's program name is "Default". Each name is a mutable std::string copy so that
// data() yields a non-const char pointer for dispatch. 31 characters are kept whole, a
// 33-character name loses its last two, and an empty name is stored as empty.
TEST(FlangerProgram, NameIsKeptWithinThirtyOneCharacters) {
    Instance instance;
    EXPECT_EQ(instance.text(effGetProgramName), "Default");
    struct Case {
        std::string given, kept;
    };
    const std::string thirtyOne(31, 'x');
    const Case cases[] = {
        {"Lead", "Lead"},
        {thirtyOne, thirtyOne},
        {thirtyOne + "yz", thirtyOne},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        std::string given = c.given;
        instance.dispatch(effSetProgramName, 0, 0, given.data());
        EXPECT_EQ(instance.text(effGetProgramName), c.kept);
    }
    // The name belongs to the instance, not to a program number.
    instance.dispatch(effSetProgram, 0, 0);
    // After effSetProgram 0 the name is still the last one set, the empty string, rather than
    // "Default".
    EXPECT_EQ(instance.text(effGetProgramName), "");
}

}  // namespace
