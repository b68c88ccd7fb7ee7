// The framework's number-to-text helpers: every text is at most eight
// characters and the terminator, and digits are truncated, never rounded.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "framework/effect_base.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
const std::string kHuge = " Huge!  ";
const std::string kMinusText = "   -\xB0   ";

// The helpers belong to EffectBase: an effect with nothing of its own shows
// them as every effect inherits them.
class BareEffect : public EffectBase {
   public:
    BareEffect() : EffectBase(nullptr, 1, 0) {}
    void process(float**, float**, std::int32_t) override {}
};

// Runs `write` on a buffer pre-filled with a marker, checks that nothing
// beyond nine bytes was touched, and answers the text.
template <typename Write>
std::string written(Write write) {
    char buffer[32];
    std::memset(buffer, 0x7f, sizeof buffer);
    write(buffer);
    const std::size_t length = strnlen(buffer, sizeof buffer);
    EXPECT_LE(length, 8u) << "text too long";
    for (std::size_t i = 9; i < sizeof buffer; ++i) {
        EXPECT_EQ(buffer[i], 0x7f) << "byte " << i << " overwritten";
    }
    return std::string(buffer, length);
}

struct FloatCase {
    float value;
    const char* text;
};

// Checks every case of one of the helpers that show a float.
template <std::size_t kCount>
void expectTexts(const FloatCase (&cases)[kCount], void (EffectBase::*format)(float, char*)) {
    BareEffect effect;
    for (const FloatCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(written([&](char* text) { (effect.*format)(c.value, text); }), c.text);
    }
}

TEST(FormatFloat, WritesEightPlacesTruncated) {
    const FloatCase cases[] = {
        {0.0f, "0.000000"},
        {-0.0f, "0.000000"},  // minus zero counts as zero or greater
        {0.5f, "0.500000"},
        {-0.5f, "-0.50000"},
        {0.16f, "0.159999"},        // stored as 0.1599999964...: truncated, not rounded
        {0.99999994f, "0.999999"},  // the largest float below 1
        {0.05f, "0.050000"},
        {-0.001f, "-0.00100"},
        {1e-10f, "0.000000"},
        {-1e-10f, "-0.00000"},
        {1.0f, "1.000000"},
        {3.14159f, "3.141590"},
        {4.0f, "4.000000"},
        {12.345f, "12.34500"},
        {-12.5f, "-12.5000"},
        {100.0f, "100.0000"},
        {171.5f, "171.5000"},
        {180.0f, "180.0000"},
        {44100.0f, "44100.00"},
        {-44100.0f, "-44100.0"},
        {1234567.0f, "1234567."},
        {-123456.0f, "-123456."},
        {9999999.0f, "9999999."},
        {-999999.0f, "-999999."},  // the longest that keep the point
        // One integer digit more than leaves room for the point: shown whole.
        {10000000.0f, "10000000"},
        {12345678.0f, "12345678"},
        {99999992.0f, "99999992"},  // the largest float below the limit
        {-1000000.0f, "-1000000"},
        {-1234567.5f, "-1234567"},
        {-9999999.0f, "-9999999"},
        {100000000.0f, " Huge!  "},
        {-10000000.0f, " Huge!  "},
        {kInf, " Huge!  "},
        {-kInf, " Huge!  "},
        {std::numeric_limits<float>::max(), " Huge!  "},
        {kNaN, "-0.00000"},  // not "zero or greater", and its digits are 0
    };
    expectTexts(cases, &EffectBase::formatFloat);
}

TEST(FormatDecibels, WritesTheLevelOrTheMinusText) {
    const FloatCase cases[] = {
        {1.0f, "0.000000"},
        {2.0f, "6.020599"},
        {0.5f, "-6.02059"},
        {0.001f, "-60.0000"},
        {std::numeric_limits<float>::denorm_min(), "-897.069"},
        {kInf, " Huge!  "},
    };
    expectTexts(cases, &EffectBase::formatDecibels);
    // No level to show: exactly the eight bytes of the minus text, 0xB0 included.
    BareEffect effect;
    for (float silent : {0.0f, -0.0f, -1.0f, kNaN}) {
        SCOPED_TRACE(silent);
        EXPECT_EQ(written([&](char* text) { effect.formatDecibels(silent, text); }), kMinusText);
    }
}

TEST(FormatHertz, DividesTheSampleRateByThePeriod) {
    const FloatCase cases[] = {
        {0.0f, "0.000000"},     {-0.0f, "0.000000"},  {kNaN, "0.000000"},
        {1.0f, "44100.00"},     {100.0f, "441.0000"}, {257.0f, "171.5953"},
        {44100.0f, "1.000000"}, {-1.0f, "-44100.0"},  {1e-10f, " Huge!  "},
    };
    expectTexts(cases, &EffectBase::formatHertz);
}

TEST(FormatMilliseconds, ConvertsSamplesAtTheSampleRate) {
    const FloatCase cases[] = {
        {0.0f, "0.000000"},    {1.0f, "0.022675"},     {441.0f, "10.00000"},
        {1024.0f, "23.21995"}, {44100.0f, "1000.000"},
    };
    expectTexts(cases, &EffectBase::formatMilliseconds);
}

TEST(FormatUnits, FollowTheSampleRateUnguarded) {
    BareEffect effect;
    effect.setSampleRate(48000.0f);
    EXPECT_EQ(written([&](char* t) { effect.formatHertz(1.0f, t); }), "48000.00");
    EXPECT_EQ(written([&](char* t) { effect.formatMilliseconds(48.0f, t); }), "1.000000");
    // At a rate of zero: a division by zero shows as over range, 0/0 as NaN.
    effect.setSampleRate(0.0f);
    EXPECT_EQ(written([&](char* t) { effect.formatMilliseconds(5.0f, t); }), kHuge);
    EXPECT_EQ(written([&](char* t) { effect.formatMilliseconds(0.0f, t); }), "-0.00000");
    EXPECT_EQ(written([&](char* t) { effect.formatHertz(5.0f, t); }), "0.000000");
}

TEST(FormatInteger, RightAlignsInSevenCharacters) {
    struct Case {
        std::int32_t value;
        const char* text;
    };
    const Case cases[] = {
        {0, "      0"},
        {42, "     42"},
        {-7, "     -7"},
        {1234567, "1234567"},
        {99999999, "99999999"},
        {-9999999, "-9999999"},
        {100000000, " Huge!  "},
        {INT32_MAX, " Huge!  "},
        // Nine characters would not fit: over range as well.
        {-10000000, " Huge!  "},
        {INT32_MIN, " Huge!  "},
    };
    BareEffect effect;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(written([&](char* text) { effect.formatInteger(c.value, text); }), c.text);
    }
}

TEST(FormatHelpers, LeaveANullBufferAlone) {
    BareEffect effect;
    effect.formatFloat(1.0f, nullptr);
    effect.formatDecibels(1.0f, nullptr);
    effect.formatDecibels(0.0f, nullptr);
    effect.formatHertz(1.0f, nullptr);
    effect.formatMilliseconds(1.0f, nullptr);
    effect.formatInteger(1, nullptr);
}

// Every float a host could make us show, sampled across the whole range of
// bit patterns, stays within eight characters.
TEST(FormatFloat, NeverWritesMoreThanEightCharacters) {
    BareEffect effect;
    for (std::uint64_t bits = 0; bits <= 0xffffffffu; bits += 65537) {
        float value;
        const auto pattern = static_cast<std::uint32_t>(bits);
        std::memcpy(&value, &pattern, sizeof value);
        char buffer[32];
        std::memset(buffer, 0x7f, sizeof buffer);
        effect.formatFloat(value, buffer);
        ASSERT_LE(strnlen(buffer, sizeof buffer), 8u) << "bits " << pattern;
    }
}

}  // namespace
